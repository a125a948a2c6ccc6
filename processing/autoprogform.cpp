#include "processing/autoprogform.h"

AutoProgForm::AutoProgForm(QWidget *parent) : AutoProgPage(parent) {}

AutoProgForm::~AutoProgForm() = default;

bool AutoProgForm::isReady() const
{
    return currentDevice == nullptr;
}

void AutoProgForm::processDevice(TabletDevice *dev, bool ask)
{
    Q_UNUSED(dev)
    Q_UNUSED(ask)
}

void AutoProgForm::setSession(TabletSession *s)
{
    session = s;
}
