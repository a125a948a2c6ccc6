// What only a real X display with a window manager shows of the main window, on an X server
// and openbox of the test's own: the windows it opens apart from itself (the mission wizard,
// the settings of automatic processing) open over it and whole on the screen, wherever the
// main window stands, whether Qt or the window manager moved it there, and each time they
// open. Skips where Xvfb or openbox is missing.

#include "tests/app/appfixture.h"

#include "processing/autoprogform.h"
#include "processing/tabletprogsettingsform.h"
#include "processing/tabletsavesettingsform.h"
#include "tests/support/waituntil.h"
#include "tests/support/xserver.h"
#include "workspace/sequenceform.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace {

QString g_noDisplay;             // why there is no X display, when there is none
xcb_connection_t *g_x = nullptr; // a connection of the test's own to that display

QString describe(const QRect &r)
{
    return QStringLiteral("%1x%2%3%4%5%6")
        .arg(r.width())
        .arg(r.height())
        .arg(r.x() < 0 ? "" : "+")
        .arg(r.x())
        .arg(r.y() < 0 ? "" : "+")
        .arg(r.y());
}

// Where the X server has the frame the window manager put around window, on the screen;
// empty while the frame is not viewable (not yet placed and mapped). Asked of the X server
// itself: Qt learns of a frame and its moves from events of its own, at its own pace.
QRect frameOnScreen(const QWidget *window)
{
    xcb_window_t w = xcb_window_t(window->winId());
    for (;;) {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(g_x, xcb_query_tree(g_x, w), nullptr), &std::free);
        if (!tree)
            return QRect();
        if (tree->parent == tree->root)
            break;
        w = tree->parent;
    }
    if (w == xcb_window_t(window->winId()))
        return QRect(); // not framed
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(g_x, xcb_get_window_attributes(g_x, w), nullptr), &std::free);
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(g_x, xcb_get_geometry(g_x, w), nullptr), &std::free);
    if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return QRect();
    const int border = geometry->border_width;
    return QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
}

// Asks the window manager to move window so that its frame's top-left corner is at place, as
// `xdotool windowmove` does: a request to the X server to move the window itself, which the
// window manager carries out by moving the frame, and then tells the window where it is.
void moveThroughWindowManager(const QWidget *window, const QPoint &place)
{
    const QRect frame = frameOnScreen(window);
    const auto client = xcb_window_t(window->winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(g_x)).data->root;
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> at(
        xcb_translate_coordinates_reply(g_x, xcb_translate_coordinates(g_x, client, root, 0, 0), nullptr),
        &std::free);
    if (!at || frame.isEmpty())
        return;
    const QPoint offset = QPoint(at->dst_x, at->dst_y) - frame.topLeft();
    const uint32_t position[] = {uint32_t(place.x() + offset.x()), uint32_t(place.y() + offset.y())};
    xcb_configure_window(g_x, client, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
    xcb_flush(g_x);
}

// Which window Qt takes for active, to say so when it is not the one expected.
QString activeWindowName()
{
    const QWidget *active = QApplication::activeWindow();
    return QStringLiteral("active: ")
           + (active ? QString::fromLatin1(active->metaObject()->className()) : QStringLiteral("none"));
}

} // namespace

class TestAppXDisplay : public QObject
{
    Q_OBJECT

    std::unique_ptr<app::Fixture> f;

    // Opens the window named as the user does, from the main window; answers it.
    QWidget *open(const QString &which)
    {
        MainForm &w = *f->window;
        auto *autoProg = w.findChild<AutoProgForm *>();
        if (which == QLatin1String("wizard")) {
            f->action("a_device_short")->trigger();
            w.devicePanel()->sl_startSequenceNewMission();
            return w.devicePanel()->wizard();
        }
        f->action("a_device_autoProg")->trigger();
        if (which == QLatin1String("save settings")) {
            w.findChild<QPushButton *>(QStringLiteral("bt_saveSettings"))->click();
            return autoProg->saveSettingsWindow();
        }
        w.findChild<QPushButton *>(QStringLiteral("bt_progSettings"))->click();
        return autoProg->progSettingsWindow();
    }

private slots:
    void init()
    {
        if (!g_noDisplay.isEmpty())
            QSKIP(qPrintable(g_noDisplay));
        f = std::make_unique<app::Fixture>();
        QVERIFY(f->bus);
    }
    void cleanup() { f.reset(); }

    void windowOpensOverTheMainWindow_data()
    {
        QTest::addColumn<QString>("which");
        // The main window moved through Qt, or by the window manager (a drag on its title bar).
        QTest::addColumn<bool>("byWindowManager");
        const QString rows[][2] = {{"mission wizard", "wizard"},
                                   {"autosave settings", "save settings"},
                                   {"programming settings", "programming settings"}};
        for (const auto &row : rows) {
            QTest::newRow(qPrintable(row[0] + QStringLiteral(", main window moved by Qt"))) << row[1] << false;
            QTest::newRow(qPrintable(row[0] + QStringLiteral(", main window moved by the window manager")))
                << row[1] << true;
        }
    }

    // The window's frame is centred on the main window's where it fits on the screen there,
    // else lies whole on the screen over the main window; each time it opens, also after
    // the main window has moved.
    void windowOpensOverTheMainWindow()
    {
        QFETCH(QString, which);
        QFETCH(bool, byWindowManager);
        MainForm &w = f->makeWindow();
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w, kWaitBoundMs));
        QVERIFY(waitUntil([&] { return !frameOnScreen(&w).isEmpty(); }));
        if (which == QLatin1String("wizard"))
            QVERIFY(f->readLogger(QStringLiteral("DS1923")));
        const QRect area = w.screen()->availableGeometry();
        const QSize mainSize = frameOnScreen(&w).size();
        // The main window in the middle of the screen, then near its upper left corner (the
        // window opens a second time, centred again), then in its lower right corner, partly
        // below the screen.
        const QPoint places[] = {area.center() - QPoint(mainSize.width() / 2, mainSize.height() / 2),
                                 area.topLeft() + QPoint(40, 30),
                                 area.bottomRight() - QPoint(mainSize.width() - 1, mainSize.height() / 2)};
        for (const QPoint &place : places) {
            if (byWindowManager)
                moveThroughWindowManager(&w, place);
            else
                w.move(place);
            QVERIFY2(waitUntil([&] {
                         return frameOnScreen(&w).topLeft() == place && w.frameGeometry().topLeft() == place;
                     }),
                     qPrintable(describe(frameOnScreen(&w)) + QStringLiteral(" seen by Qt at ")
                                + describe(w.frameGeometry())));
            QWidget *window = open(which);
            QVERIFY(window->isVisible());
            QVERIFY(QTest::qWaitForWindowActive(window, kWaitBoundMs));
            QVERIFY(waitUntil([&] { return !frameOnScreen(window).isEmpty(); }));
            const QRect frame = frameOnScreen(window);
            const QRect main = frameOnScreen(&w);
            const QString where =
                QStringLiteral("%1 over %2 on %3").arg(describe(frame), describe(main), describe(area));
            QVERIFY2(area.contains(frame), qPrintable(where));
            QVERIFY2(main.intersects(frame), qPrintable(where));
            QRect centred(QPoint(), frame.size());
            centred.moveCenter(main.center());
            if (area.contains(centred)) {
                const QPoint off = frame.center() - main.center();
                QVERIFY2(qAbs(off.x()) <= 2 && qAbs(off.y()) <= 2, qPrintable(where));
            }
            window->hide();
            QVERIFY2(QTest::qWaitForWindowActive(&w, kWaitBoundMs), qPrintable(activeWindowName()));
        }
    }
};

int main(int argc, char **argv)
{
    XServer server;
    if (server.start(true, &g_noDisplay)) {
        server.useForQt();
        g_x = xcb_connect(qPrintable(server.display()), nullptr);
        if (xcb_connection_has_error(g_x))
            g_noDisplay = QStringLiteral("cannot connect to %1").arg(server.display());
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int result = 0;
    {
        QApplication application(argc, argv);
        TestAppXDisplay test;
        result = QTest::qExec(&test, argc, argv);
    }
    if (g_x)
        xcb_disconnect(g_x);
    return result;
}

#include "tst_xdisplay.moc"
