#pragma once

#include "workspace/autoprogpage.h"

// The automatic processing page of the logger panel: every logger the panel hands it is
// read, saved into the autosave folder and programmed.
class AutoProgForm : public AutoProgPage
{
    Q_OBJECT

public:
    explicit AutoProgForm(QWidget *parent = nullptr);
    ~AutoProgForm() override;

    bool isReady() const override;
    void processDevice(TabletDevice *dev, bool ask) override;
    void setSession(TabletSession *session) override;

private:
    TabletDevice *currentDevice = nullptr;
    TabletSession *session = nullptr;
};
