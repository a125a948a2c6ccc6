#pragma once

#include "foundation/core/offsetchoice.h"

#include <QtGlobal>

class QSpinBox;

// Shows the whole hours of choice at an instant in a field of hours. The change fires none
// of the field's signals: the form does not take it for the user's.
void showOffsetHours(QSpinBox *field, const vl::OffsetChoice &choice, qint64 instantMs);

// The refresh of a field of hours beside a running clock: following the computer, the field
// shows the computer's hours also after a change of summer time; a fixed offset stays.
void refreshOffsetHours(QSpinBox *field, const vl::OffsetChoice &choice, qint64 instantMs);
