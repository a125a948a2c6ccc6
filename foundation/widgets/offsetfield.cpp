/*
 * Writes computed offset hours into a spin box, touching it only when the number differs.
 */
#include "foundation/widgets/offsetfield.h"

#include <QSignalBlocker>
#include <QSpinBox>

void showOffsetHours(QSpinBox *field, const vl::OffsetChoice &choice, qint64 instantMs)
{
    const int hours = choice.hours(instantMs);
    if (field->value() == hours)
        return;
    // The blocker restores the field's earlier signal state when it goes out of scope, after
    // setValue.
    const QSignalBlocker blocker(field);
    field->setValue(hours);
}

void refreshOffsetHours(QSpinBox *field, const vl::OffsetChoice &choice, qint64 instantMs)
{
    if (choice.followsComputer())
        showOffsetHours(field, choice, instantMs);
}
