#pragma once

#include "devices/tabletdevice.h"
#include "workspace/autoprogpage.h"

#include <QVector>

#include <functional>

class TabletSession;

// The automatic-processing page of the panel tests: records what the panel hands it and
// can be made busy.
class FakeAutoProgPage : public AutoProgPage
{
public:
    struct Handed
    {
        QVector<short> rom; // the logger's ROM, taken while the object was alive
        bool ask;
    };

    bool isReady() const override
    {
        ++readyAsked;
        return ready;
    }
    void processDevice(TabletDevice *device, bool ask) override
    {
        handed.append(Handed{device ? device->rom : QVector<short>(), ask});
        if (onProcess)
            onProcess(device);
    }
    void setSession(TabletSession *s) override
    {
        session = s;
        ++sessionsSet;
    }

    bool ready = true;
    mutable int readyAsked = 0;
    int sessionsSet = 0;
    TabletSession *session = nullptr;
    QVector<Handed> handed;
    std::function<void(TabletDevice *)> onProcess; // runs inside processDevice
};
