#include "workspace/windowmanagerwait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

namespace {
// The longest a pass over the events blocks while no event comes.
constexpr int kWakeEveryMs = 5;
} // namespace

bool waitForWindowManager(const std::function<bool()> &done, int withinMs)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (done())
        return true;
    const QDeadlineTimer deadline(withinMs);
    // Wakes the passes below when no event comes, so that the bound holds.
    QTimer wake;
    wake.start(kWakeEveryMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

ScreenExposure::ScreenExposure(QWidget *window)
    : m_window(window)
    , m_x11(QGuiApplication::platformName() == QLatin1String("xcb"))
{
    window->installEventFilter(this);
    watchWindowHandle();
    if (m_x11)
        QCoreApplication::instance()->installNativeEventFilter(this);
}

ScreenExposure::~ScreenExposure()
{
    if (m_x11 && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool ScreenExposure::onScreen() const
{
    if (!m_handle || !m_handle->isExposed())
        return false;
    return !m_x11 || m_onScreen;
}

void ScreenExposure::watchWindowHandle()
{
    if (m_handle || !m_window || !m_window->windowHandle())
        return;
    m_handle = m_window->windowHandle();
    m_handle->installEventFilter(this);
}

bool ScreenExposure::nativeEventFilter(const QByteArray &eventType, void *message, long *)
{
    if (eventType != "xcb_generic_event_t" || !m_window)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The high bit marks an event another client sent; an Expose counts either way.
    if ((event->response_type & 0x7f) == XCB_EXPOSE) {
        const auto *expose = static_cast<const xcb_expose_event_t *>(message);
        if (expose->window == m_window->internalWinId())
            m_serverExposed = true;
    }
    return false;
}

bool ScreenExposure::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Show) {
        // The native window exists from the first show on.
        watchWindowHandle();
    } else if (watched == m_handle && event->type() == QEvent::Expose) {
        if (!m_handle->isExposed()) {
            // Unmapped: the next showing waits for the server's Expose again.
            m_serverExposed = false;
            m_onScreen = false;
        } else if (m_serverExposed) {
            // Handled as soon as this filter returns, before the wait looks again.
            m_onScreen = true;
        }
    }
    return QObject::eventFilter(watched, event);
}
