#pragma once

#include <qwt_scale_draw.h>
#include <qwt_text.h>

// The value axis of the plots: its numbers as the C locale writes them ("25.5", "1,000"),
// whatever Qt's default locale is. That locale follows the interface language for Qt's own
// dialogs; Qwt's default labels would follow it too ("25,5" in Russian).
class ValueAxisDraw : public QwtScaleDraw
{
public:
    QwtText label(double value) const override;
};
