// The busy box under a window manager that puts each window into a frame and maps the frame
// only a while after the window itself: what the program draws before the frame is on screen
// goes nowhere, so the box must wait for the X server's own request to be drawn; and when the
// frame comes later than the box waits for it (a loaded machine), its text must still reach
// the screen soon after the frame, while the work that follows blocks the program. The window
// manager here is the test's own, on a private X server, so that the frame comes as late as
// each case asks, every time. Skips where Xvfb is missing.

#include "workspace/msgform.h"

#include "foundation/core/clock.h"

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

// The longest after its frame appears that the box's text may take to reach the screen.
constexpr int kTextAfterFrameMs = 300;

// A reparenting window manager of the simplest kind, on a connection and a thread of its own:
// it frames every window mapped at the top level, maps the window in its frame at once (or,
// as a window manager that is itself late does, with the frame) and the frame frameLateMs
// later, and grants every configure request.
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

    using Clock = std::chrono::steady_clock;

    // How long after a window is mapped its frame is, from the next window on; and whether the
    // window inside is mapped only with its frame.
    void setFrameLateMs(int ms, bool windowWithFrame)
    {
        m_frameLateMs = ms;
        m_windowWithFrame = windowWithFrame;
    }
    int framesMapped() const { return m_framesMapped.load(); }
    // When the last frame was mapped.
    Clock::time_point lastFrameMappedAt() const
    {
        return Clock::time_point(Clock::duration(m_lastMappedAt.load()));
    }

private:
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
            xcb_window_t window; // mapped with the frame, or none
            Clock::time_point due;
        };
        std::vector<Pending> pending;
        pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        while (!m_stop) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                const int type = event->response_type & 0x7f;
                if (type == XCB_MAP_REQUEST) {
                    const auto *request = reinterpret_cast<xcb_map_request_event_t *>(event);
                    const bool withFrame = m_windowWithFrame;
                    pending.push_back({frame(request->window, !withFrame),
                                       withFrame ? request->window : xcb_window_t(XCB_WINDOW_NONE),
                                       Clock::now() + std::chrono::milliseconds(m_frameLateMs.load())});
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
                m_lastMappedAt = Clock::now().time_since_epoch().count();
                ++m_framesMapped;
                if (it->window != XCB_WINDOW_NONE)
                    xcb_map_window(m_connection, it->window);
                xcb_map_window(m_connection, it->frame);
                xcb_flush(m_connection);
                it = pending.erase(it);
            }
            fd.revents = 0;
            ::poll(&fd, 1, 5);
        }
    }

    // Puts window into a new frame of its size where it stands, and maps the window when asked.
    xcb_window_t frame(xcb_window_t window, bool map)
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
        if (map)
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
    std::atomic<int> m_frameLateMs{0};
    std::atomic<bool> m_windowWithFrame{false};
    std::atomic<int> m_framesMapped{0};
    std::atomic<Clock::rep> m_lastMappedAt{0};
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

    void busyBoxWaitsForItsFrame_data()
    {
        QTest::addColumn<int>("frameLateMs");
        QTest::addColumn<bool>("windowWithFrame");
        QTest::newRow("frame 300 ms late") << 300 << false; // within the box's wait for the window manager
        QTest::newRow("frame 1.5 s late") << 1500 << false;
        QTest::newRow("frame 3 s late") << 3000 << false;
        QTest::newRow("window and frame 1.5 s late") << 1500 << true;
    }

    // What the screen holds where the box is while the work that follows showMessage() blocks
    // the program, as a logger operation does: it handles no event and waits on the program's
    // clock between its steps; here it looks at the screen at each step, from the frame on, until
    // the box's text is there or kTextAfterFrameMs have passed since the frame appeared.
    void busyBoxWaitsForItsFrame()
    {
        QFETCH(int, frameLateMs);
        QFETCH(bool, windowWithFrame);
        // A red window behind the box, on screen before the box is shown; framed at once.
        g_manager->setFrameLateMs(0, false);
        QWidget behind;
        busyboxscreen::makeBehind(behind);
        behind.show();
        QVERIFY(waitUntil([] {
            QCoreApplication::processEvents();
            const QImage all = QApplication::primaryScreen()->grabWindow(0).toImage();
            return !all.isNull() && all.pixelColor(all.rect().center()) == busyboxscreen::kBehind;
        }));

        g_manager->setFrameLateMs(frameLateMs, windowWithFrame);
        const int framesBefore = g_manager->framesMapped();
        MsgForm form;
        auto *label = form.findChild<QLabel *>(QStringLiteral("tx_msg"));
        const auto shown = LateFrameManager::Clock::now();
        form.showMessage(QStringLiteral("Запуск миссии. Пожалуйста, подождите..."));
        // A frame that comes within the box's wait is waited for.
        if (frameLateMs < kWindowManagerWithinMs)
            QCOMPARE(g_manager->framesMapped(), framesBefore + 1);

        QString fault = QStringLiteral("the frame never appeared");
        QImage screen;
        for (;;) {
            const auto now = LateFrameManager::Clock::now();
            if (g_manager->framesMapped() > framesBefore) {
                const auto sinceFrame = now - g_manager->lastFrameMappedAt();
                fault = busyboxscreen::textNotShown(form, *label, &screen);
                if (fault.isEmpty())
                    break;
                if (sinceFrame >= std::chrono::milliseconds(kTextAfterFrameMs)) {
                    fault += QStringLiteral(" %1 ms after the frame appeared")
                                 .arg(std::chrono::duration_cast<std::chrono::milliseconds>(sinceFrame).count());
                    break;
                }
            } else if (now - shown > std::chrono::milliseconds(frameLateMs + kWaitBoundMs)) {
                break;
            }
            vl::Clock::instance().waitMs(10);
        }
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
