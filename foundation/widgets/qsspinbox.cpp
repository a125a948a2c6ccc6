/*
 * Adds the plus sign on display only: 0 reads "+0", while -3 keeps its own minus.
 */
#include "foundation/widgets/qsspinbox.h"

QString QSSpinBox::textFromValue(int value) const
{
    const QString text = QSpinBox::textFromValue(value);
    return value >= 0 ? QLatin1Char('+') + text : text;
}
