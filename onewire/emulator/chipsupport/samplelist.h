#pragma once

#include <QVector>
#include <QtGlobal>
#include <algorithm>

namespace onewire {
namespace emu {

// The samples an emulated logger keeps of its mission for inspection, oldest first and
// bounded: once kLimit are held, the oldest half goes before the next one is added, so a
// mission of any length keeps at most kLimit.
template <typename Sample>
class SampleList
{
public:
    static constexpr qint64 kLimit = qint64(1) << 17;

    const QVector<Sample> &list() const { return m_list; }
    void clear() { m_list.clear(); }

    void append(const Sample &sample)
    {
        if (m_list.size() >= kLimit)
            m_list.erase(m_list.begin(), m_list.begin() + int(kLimit / 2));
        m_list.append(sample);
    }

    // count samples are about to be added one after the other: drops what they would push
    // out and answers how many of them, the last ones, are to be added (with add()); the
    // list then holds what count calls of append() would have left.
    qint64 prepare(qint64 count)
    {
        const qint64 total = m_list.size() + count;
        qint64 size = total;
        if (total > kLimit)
            size = kLimit / 2 + (total - kLimit - 1) % (kLimit / 2) + 1;
        const qint64 added = std::min(count, size);
        const qint64 keptOld = size - added;
        m_list.erase(m_list.begin(), m_list.end() - int(keptOld));
        m_list.reserve(int(size));
        return added;
    }
    void add(const Sample &sample) { m_list.append(sample); }

private:
    QVector<Sample> m_list;
};

} // namespace emu
} // namespace onewire
