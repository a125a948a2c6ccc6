#pragma once

#include <QSpinBox>

// A spin box for signed offsets: values that are not negative show a leading "+".
class QSSpinBox : public QSpinBox
{
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;

    QString textFromValue(int value) const override;
};
