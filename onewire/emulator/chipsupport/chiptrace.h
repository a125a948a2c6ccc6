#pragma once

#include <QString>
#include <QStringList>

namespace onewire {
namespace emu {

// The lines an emulated chip keeps of what it did, bounded: past 20000 lines the oldest
// 1000 go.
class ChipTrace
{
public:
    // Answers whether the line names an assumption (an "ASSUMED(" tag).
    bool add(const QString &line);
    const QStringList &lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
};

} // namespace emu
} // namespace onewire
