// The busy box under a window manager that puts each window into a frame and maps the frame
// only a while after the window itself: what the program draws before the frame is on screen
// goes nowhere, so the box must wait for the X server's own request to be drawn. The window
// manager here is the test's own, on a private X server, so that the frame comes late every
// time. Skips where Xvfb is missing.

#include "workspace/msgform.h"

#include "tests/support/waituntil.h"
#include "tests/support/xserver.h"
#include "tests/workspace/busyboxscreen.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QtTest>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <poll.h>
#include <thread>

namespace {

QString g_noDisplay; // why there is no X display, when there is none

// How long after the window the frame is mapped: well inside the box's bound.
constexpr int kFrameLateMs = 300;

// A reparenting window manager of the simplest kind, on a connection and a thread of its own:
// it frames every window mapped at the top level, maps the window in its frame at once and
// the frame kFrameLateMs later, and grants every configure request.
class LateFrameManager
{
public:
    ~LateFrameManager() { stop(); }

    bool start(const QByteArray &display, QString *why)
    {
        m_connection = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(m_connection)) {
            *why = QStringLiteral("cannot connect to the X server");
            return false;
        }
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t *error = xcb_request_check(
            m_connection,
            xcb_change_window_attributes_checked(m_connection, m_screen->root, XCB_CW_EVENT_MASK, &mask));
        if (error) {
            free(error);
            *why = QStringLiteral("another window manager runs");
            return false;
        }
        m_thread = std::thread([this] { run(); });
        return true;
    }

    int framesMapped() const { return m_framesMapped.load(); }

private:
    using Clock = std::chrono::steady_clock;

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_connection)
            xcb_disconnect(m_connection);
        m_connection = nullptr;
    }

    void run()
    {
        struct Pending
        {
            xcb_window_t frame;
            Clock::time_point due;
        };
        std::vector<Pending> pending;
        pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        while (!m_stop) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                const int type = event->response_type & 0x7f;
                if (type == XCB_MAP_REQUEST) {
                    const auto *request = reinterpret_cast<xcb_map_request_event_t *>(event);
                    pending.push_back(
                        {frame(request->window), Clock::now() + std::chrono::milliseconds(kFrameLateMs)});
                } else if (type == XCB_CONFIGURE_REQUEST) {
                    grant(reinterpret_cast<xcb_configure_request_event_t *>(event));
                }
                free(event);
            }
            for (auto it = pending.begin(); it != pending.end();) {
                if (Clock::now() < it->due) {
                    ++it;
                    continue;
                }
                // Counted first: the program may see the frame before this thread runs again.
                ++m_framesMapped;
                xcb_map_window(m_connection, it->frame);
                xcb_flush(m_connection);
                it = pending.erase(it);
            }
            fd.revents = 0;
            ::poll(&fd, 1, 5);
        }
    }

    // Puts window into a new frame of its size where it stands, and maps the window.
    xcb_window_t frame(xcb_window_t window)
    {
        xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(
            m_connection, xcb_get_geometry(m_connection, window), nullptr);
        const int16_t x = geometry ? geometry->x : 0;
        const int16_t y = geometry ? geometry->y : 0;
        const uint16_t width = geometry ? geometry->width : 100;
        const uint16_t height = geometry ? geometry->height : 100;
        free(geometry);
        const xcb_window_t frame = xcb_generate_id(m_connection);
        const uint32_t background = m_screen->black_pixel;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, frame, m_screen->root, x, y, width, height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, XCB_CW_BACK_PIXEL, &background);
        xcb_reparent_window(m_connection, window, frame, 0, 0);
        xcb_map_window(m_connection, window);
        xcb_flush(m_connection);
        return frame;
    }

    void grant(const xcb_configure_request_event_t *request)
    {
        uint32_t values[7];
        int n = 0;
        const uint16_t mask = request->value_mask
                              & (XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                                 | XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_BORDER_WIDTH);
        if (mask & XCB_CONFIG_WINDOW_X)
            values[n++] = static_cast<uint32_t>(request->x);
        if (mask & XCB_CONFIG_WINDOW_Y)
            values[n++] = static_cast<uint32_t>(request->y);
        if (mask & XCB_CONFIG_WINDOW_WIDTH)
            values[n++] = request->width;
        if (mask & XCB_CONFIG_WINDOW_HEIGHT)
            values[n++] = request->height;
        if (mask & XCB_CONFIG_WINDOW_BORDER_WIDTH)
            values[n++] = request->border_width;
        xcb_configure_window(m_connection, request->window, mask, values);
        xcb_flush(m_connection);
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_screen_t *m_screen = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_framesMapped{0};
};

LateFrameManager *g_manager = nullptr;

} // namespace

class TestLateFrame : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        if (!g_noDisplay.isEmpty())
            QSKIP(qPrintable(g_noDisplay));
    }

    // What the screen holds where the box is, taken right after showMessage() with no event
    // processed in between, as the blocking call that follows finds it.
    void busyBoxWaitsForItsFrame()
    {
        // A red window behind the box, on screen before the box is shown.
        QWidget behind;
        busyboxscreen::makeBehind(behind);
        behind.show();
        QVERIFY(waitUntil([] {
            QCoreApplication::processEvents();
            const QImage all = QApplication::primaryScreen()->grabWindow(0).toImage();
            return !all.isNull() && all.pixelColor(all.rect().center()) == busyboxscreen::kBehind;
        }));

        const int framesBefore = g_manager->framesMapped();
        MsgForm form;
        auto *label = form.findChild<QLabel *>(QStringLiteral("tx_msg"));
        form.showMessage(QStringLiteral("Запуск миссии. Пожалуйста, подождите..."));
        QCOMPARE(g_manager->framesMapped(), framesBefore + 1);
        QImage screen;
        const QString fault = busyboxscreen::textNotShown(form, *label, &screen);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        form.hideMessage();
    }
};

int main(int argc, char **argv)
{
    XServer server;
    std::unique_ptr<LateFrameManager> manager;
    if (server.start(false, &g_noDisplay)) {
        manager = std::make_unique<LateFrameManager>();
        if (manager->start(server.display().toLocal8Bit(), &g_noDisplay)) {
            g_manager = manager.get();
            server.useForQt();
        }
    }
    if (!g_manager)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TestLateFrame test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lateframe.moc"
