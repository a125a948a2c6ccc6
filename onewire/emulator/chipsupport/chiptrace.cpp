/*
 * Trims before appending, so the list holds at most 20000 lines when add() returns.
 */
#include "onewire/emulator/chipsupport/chiptrace.h"

namespace onewire {
namespace emu {

bool ChipTrace::add(const QString &line)
{
    if (m_lines.size() >= 20000)
        m_lines.erase(m_lines.begin(), m_lines.begin() + 1000);
    m_lines.append(line);
    return line.contains(QLatin1String("ASSUMED("));
}

} // namespace emu
} // namespace onewire
