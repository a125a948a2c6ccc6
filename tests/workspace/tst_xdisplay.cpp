// What only a real X display with a window manager shows, on an X server and openbox of the
// test's own: the busy box is on screen with its text before the work starts, and after a
// read the logger list takes the keys again. Skips where Xvfb or openbox is missing. And how
// the X server's processes are started.

#include "workspace/msgform.h"

#include "foundation/core/clock.h"

#include "tests/support/waituntil.h"
#include "tests/support/xserver.h"
#include "tests/workspace/busyboxscreen.h"
#include "tests/workspace/panelfixture.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QWindow>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <sys/wait.h>
#include <thread>

namespace {

QString g_noDisplay; // why there is no X display, when there is none

} // namespace

class TestXDisplay : public QObject
{
    Q_OBJECT

    static bool needsNoDisplay()
    {
        return qstrcmp(QTest::currentTestFunction(), "childrenStartWhileTheEnvironmentChanges") == 0;
    }

private slots:
    void init()
    {
        if (!g_noDisplay.isEmpty() && !needsNoDisplay())
            QSKIP(qPrintable(g_noDisplay));
    }

    // A child started while another thread changes the environment all the while: each runs
    // the program it was given, with the display it was given, and none stops before its exec
    // on the environment's lock, which the other thread may hold at the fork.
    void childrenStartWhileTheEnvironmentChanges()
    {
        QVector<pid_t> children;
        {
            const QByteArray variable = "VL_SPAWN_CHURN";
            QVERIFY(qputenv(variable, "a"));
            std::atomic<bool> stop{false};
            std::atomic<int> changes{0};
            std::thread churn([&] {
                for (int i = 0; !stop.load(); ++i) {
                    ::setenv(variable.constData(), i % 2 ? "a" : "b", 1);
                    ++changes;
                }
            });
            const auto end = qScopeGuard([&] {
                stop = true;
                churn.join();
                qunsetenv(variable.constData());
            });
            QVERIFY(waitUntil([&] { return changes.load() > 1000; }));
            // The rest of the environment comes along.
            for (int i = 0; i < 40; ++i)
                children.append(spawnChild(
                    "/bin/sh", {"-c", "test \"$DISPLAY\" = :97 && test -n \"$VL_SPAWN_CHURN\""}, -1, ":97"));
        }

        QVector<pid_t> running;
        for (pid_t pid : children) {
            if (pid > 0)
                running.append(pid);
        }
        int succeeded = 0;
        waitUntil([&] {
            for (int i = running.size() - 1; i >= 0; --i) {
                int status = 0;
                if (waitForExit(running.at(i), 0, &status)) {
                    succeeded += WIFEXITED(status) && WEXITSTATUS(status) == 0;
                    running.remove(i);
                }
            }
            return running.isEmpty();
        });
        for (pid_t pid : running) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        QCOMPARE(running.size(), 0);
        QCOMPARE(succeeded, children.size());
    }

    void busyBoxShowsItsTextBeforeTheWork_data()
    {
        QTest::addColumn<bool>("again");          // a second text while the box is shown
        QTest::addColumn<bool>("onVirtualClock"); // the program on a virtual clock, as in tests
        QTest::newRow("shown") << false << false;
        QTest::newRow("text changed while shown") << true << false;
        QTest::newRow("shown on a virtual clock") << false << true;
    }

    // What the screen holds where the box is, taken right after showMessage() with no event
    // processed in between, as the blocking call that follows finds it. The window manager
    // needs real time for the box also while the program's clock is a virtual one.
    void busyBoxShowsItsTextBeforeTheWork()
    {
        QFETCH(bool, again);
        QFETCH(bool, onVirtualClock);
        vl::VirtualClock clock;
        std::unique_ptr<vl::ClockScope> clockScope;
        if (onVirtualClock)
            clockScope = std::make_unique<vl::ClockScope>(&clock);
        QWidget behind;
        busyboxscreen::makeBehind(behind);
        behind.show();
        QVERIFY(QTest::qWaitForWindowExposed(&behind, kWaitBoundMs));

        MsgForm form;
        auto *label = form.findChild<QLabel *>(QStringLiteral("tx_msg"));
        if (again)
            form.showMessage(QStringLiteral("Запись комментария..."));
        form.showMessage(QStringLiteral("Запуск миссии. Пожалуйста, подождите..."));
        QImage screen;
        const QString fault = busyboxscreen::textNotShown(form, *label, &screen);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        const QString grabs = qEnvironmentVariable("VL_GRAB_DIR");
        if (!grabs.isEmpty() && QDir().mkpath(grabs))
            screen.save(QDir(grabs).filePath(QStringLiteral("MsgForm-on-screen.png")));
        form.hideMessage();
    }

    // A click on a logger reads it behind the progress window; when the window closes, the
    // list has the keys again, at once, not whenever the window manager gets round to it.
    void keysGoToTheListAfterARead()
    {
        panel::Fixture f;
        f.addIdChip();
        f.addDs1921(0x11);
        f.addDs1921(0x22);
        f.addDs1921(0x33);
        DeviceForm &panel = f.makePanel();
        int steps = 0;
        bool progressActive = false;
        LoadingForm *progress = panel.progressDialog();
        progress->setStepHook([&](int) {
            // A read of a real logger takes long enough for the window manager to give the
            // progress window the focus.
            if (steps++ == 0)
                progressActive = QTest::qWaitForWindowActive(progress, kWaitBoundMs);
        });
        panel.show();
        QVERIFY(QTest::qWaitForWindowActive(&panel, kWaitBoundMs));
        QListWidget *list = f.list();
        QCOMPARE(list->count(), 3);
        const QPoint row = list->viewport()->mapTo(&panel, list->visualItemRect(list->item(0)).center());
        QTest::mouseClick(panel.windowHandle(), Qt::LeftButton, {}, row);
        QVERIFY(steps > 0); // the progress window was shown
        QVERIFY(progressActive);
        QCOMPARE(panel.selectedDevice(), panel.tabletSession().devices.at(panel.listedDevices().at(0)));
        QCOMPARE(QApplication::activeWindow(), &panel);
        QCOMPARE(QApplication::focusWidget(), list);
        QTest::keyClick(panel.windowHandle(), Qt::Key_Down);
        QCOMPARE(list->currentRow(), 1);
        QTest::keyClick(panel.windowHandle(), Qt::Key_End);
        QCOMPARE(list->currentRow(), 2);
    }
};

int main(int argc, char **argv)
{
    XServer server;
    if (server.start(true, &g_noDisplay))
        server.useForQt();
    else
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TestXDisplay test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_xdisplay.moc"
