#include "workspace/windowmanagerwait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <unistd.h>

namespace {
// The longest a pass over the events blocks while no event comes.
constexpr int kWakeEveryMs = 5;
// The longest the picture's thread waits for the X server before it looks whether to end.
constexpr int kPictureWakeEveryMs = 10;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T *answer)
{
    return Reply<T>(answer, &std::free);
}

// Whether window, on connection, is one of this process's (Qt names the process of each).
bool ownWindow(xcb_connection_t *connection, xcb_window_t window)
{
    static const char name[] = "_NET_WM_PID";
    const auto atom = reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, true, sizeof name - 1, name), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const auto pid = reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, false, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    return pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) == 4
           && *static_cast<const uint32_t *>(xcb_get_property_value(pid.get())) == uint32_t(::getpid());
}

// Whether pixels of depth in window's visual are 32-bit words of 8-bit red, green and blue
// in this machine's byte order, as QImage::Format_RGB32 and Format_ARGB32_Premultiplied hold them.
bool plainPixels(const xcb_setup_t *setup, xcb_visualid_t visual, uint8_t depth)
{
    const uint8_t hostOrder = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? XCB_IMAGE_ORDER_LSB_FIRST
                                                              : XCB_IMAGE_ORDER_MSB_FIRST;
    if ((depth != 24 && depth != 32) || setup->image_byte_order != hostOrder)
        return false;
    bool wordPixels = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        wordPixels = wordPixels || (f.data->depth == depth && f.data->bits_per_pixel == 32);
    if (!wordPixels)
        return false;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s)) {
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d)) {
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                if (v.data->visual_id == visual)
                    return (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR
                            || v.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR)
                           && v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00
                           && v.data->blue_mask == 0xff;
            }
        }
    }
    return false;
}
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

ScreenPicture::ScreenPicture(QWidget *window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !window->internalWinId())
        return;
    m_picture = window->grab().toImage();
    m_display = qgetenv("DISPLAY");
    m_window = unsigned(window->internalWinId());
    if (!m_picture.isNull())
        m_thread = std::thread([this] { run(); });
}

ScreenPicture::~ScreenPicture()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void ScreenPicture::run()
{
    xcb_connection_t *connection = xcb_connect(m_display.isEmpty() ? nullptr : m_display.constData(), nullptr);
    const auto disconnect = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>(connection,
                                                                                         &xcb_disconnect);
    if (xcb_connection_has_error(connection) || !ownWindow(connection, m_window))
        return;
    // Told of each request to draw the window from now on, and then looks whether it is on
    // screen already, so that no request is missed in between.
    const uint32_t events = XCB_EVENT_MASK_EXPOSURE;
    if (auto *error = xcb_request_check(
            connection, xcb_change_window_attributes_checked(connection, m_window, XCB_CW_EVENT_MASK, &events))) {
        std::free(error);
        return;
    }
    const auto attributes = reply(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, m_window), nullptr));
    const auto geometry = reply(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, m_window), nullptr));
    if (!attributes || !geometry || !plainPixels(xcb_get_setup(connection), attributes->visual, geometry->depth))
        return;
    const QImage picture = m_picture
                               .convertToFormat(geometry->depth == 32 ? QImage::Format_ARGB32_Premultiplied
                                                                      : QImage::Format_RGB32)
                               .copy(0, 0, std::min<int>(m_picture.width(), geometry->width),
                                     std::min<int>(m_picture.height(), geometry->height));
    const int stride = picture.bytesPerLine();
    // As many rows in one request as the X server takes (its bound counts 4-byte units, the
    // request's own fields among them).
    const int64_t requestBytes = int64_t(std::min<uint32_t>(xcb_get_maximum_request_length(connection), 1u << 20))
                                 * 4;
    const int rowsAtOnce = std::max(1, int((requestBytes - 64) / stride));
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, m_window, 0, nullptr);
    const auto put = [&] {
        for (int y = 0; y < picture.height(); y += rowsAtOnce) {
            const int rows = std::min(rowsAtOnce, picture.height() - y);
            xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, gc, uint16_t(picture.width()),
                          uint16_t(rows), 0, int16_t(y), 0, geometry->depth, uint32_t(rows * stride),
                          picture.constScanLine(y));
        }
        xcb_flush(connection);
    };
    if (attributes->map_state == XCB_MAP_STATE_VIEWABLE)
        put();
    pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (!m_stop && !xcb_connection_has_error(connection)) {
        bool exposed = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_EXPOSE) {
                const auto *expose = reinterpret_cast<const xcb_expose_event_t *>(event);
                // The last of a series of requests that together cover what is to be drawn.
                exposed = exposed || (expose->window == m_window && expose->count == 0);
            }
            std::free(event);
        }
        if (exposed)
            put();
        fd.revents = 0;
        ::poll(&fd, 1, kPictureWakeEveryMs);
    }
    xcb_free_gc(connection, gc);
    xcb_flush(connection);
}
