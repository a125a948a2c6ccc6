#pragma once

#include <QDateTime>
#include <QtGlobal>

namespace vl {

// The UTC offset a field of whole hours stands for: the computer's own, taken at every
// instant it is asked for (summer time and minutes included), or a fixed one. The field shows
// the offset's whole hours. A field the user sets to the computer's own hours follows the
// computer, however it came back to them; any other value is that fixed whole-hour offset.
class OffsetChoice
{
public:
    // Follows the computer.
    OffsetChoice() = default;
    // A fixed offset in seconds, minutes included (one a stored record holds).
    static OffsetChoice fixed(int offsetSeconds);

    bool followsComputer() const { return m_followsComputer; }
    // The fixed offset in seconds; it means nothing while the choice follows the computer.
    int fixedSeconds() const { return m_fixedSeconds; }
    // The offset at an instant, in seconds.
    int offsetSeconds(qint64 instantMs) const;
    // The whole hours the field shows at an instant: following the computer, its hours also
    // after a change of summer time.
    int hours(qint64 instantMs) const;
    // The wall time at the offset at an instant, as fields in a Qt::UTC date-time.
    QDateTime wallTime(qint64 instantMs) const;

    // The user set the field to hours at an instant.
    void setHours(int hours, qint64 instantMs);

private:
    bool m_followsComputer = true;
    int m_fixedSeconds = 0;
};

} // namespace vl
