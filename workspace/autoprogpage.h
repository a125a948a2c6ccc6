#pragma once

#include <QWidget>

class TabletDevice;
class TabletSession;

// The automatic-processing page as the logger panel sees it. The page itself lives in a
// layer above the workspace; the panel holds it through this interface only.
class AutoProgPage : public QWidget
{
    Q_OBJECT

public:
    explicit AutoProgPage(QWidget *parent = nullptr) : QWidget(parent) {}
    ~AutoProgPage() override = default;

    // True when no logger is in work and none of the page's settings windows is shown.
    virtual bool isReady() const = 0;
    // Processes one logger. ask: a logger already processed is offered again with a
    // question instead of being skipped silently.
    virtual void processDevice(TabletDevice *device, bool ask) = 0;
    // The session whose device list holds the loggers, so that the page can find a logger
    // again by its ROM code after a nested event loop of its own.
    virtual void setSession(TabletSession *session) = 0;
};
