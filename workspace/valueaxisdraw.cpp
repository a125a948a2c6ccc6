#include "workspace/valueaxisdraw.h"

#include <QLocale>

QwtText ValueAxisDraw::label(double value) const
{
    // The C locale with group separators: Qwt's labels as they read under a C system locale.
    static const QLocale numbers = [] {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::DefaultNumberOptions);
        return c;
    }();
    return QwtText(numbers.toString(value));
}
