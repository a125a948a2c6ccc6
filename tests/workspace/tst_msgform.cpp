// The busy box: shown and painted before the blocking call that follows it, modal against
// every other window, hidden again, and a pass over pending events in both calls.

#include "workspace/msgform.h"

#include "tests/support/windowchecks.h"
#include "tests/support/windowgrab.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Counts the paint events of a widget.
class PaintCounter : public QObject
{
public:
    // The widget is not owned. Qt drops the filter when the counter is destroyed, which in these
    // tests happens before the form goes, as the counter is declared after it.
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on, so the watched widget still paints itself.
        return false;
    }
};

} // namespace

// The tests run no event loop between a call to MsgForm and the checks after it. Whatever is
// visible, painted or delivered by then was therefore done inside showMessage() or hideMessage(),
// which is what a caller about to block depends on.
class TestMsgForm : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void showMessageShowsAndPaintsBeforeReturning();
    void secondShowOnlyChangesTheText();
    void bothCallsProcessPendingEvents_data();
    void bothCallsProcessPendingEvents();
    void clicksElsewhereDoNotArriveWhileShown();
    void titleBarCloseOnlyHides();
};

void TestMsgForm::form()
{
    MsgForm form;
    checkSecondaryWindow(&form, QStringLiteral("MsgForm"), QStringLiteral("Информация"));
    auto *label = namedChild<QLabel>(&form, "tx_msg");
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Сообщение"));
    QCOMPARE(label->alignment(), Qt::AlignCenter);
    checkColumnLayout(&form, {label});
    // The box keeps its frame, so the user can close it from the title bar;
    // titleBarCloseOnlyHides() covers that case.
    QVERIFY(!(form.windowFlags() & Qt::FramelessWindowHint));
}

void TestMsgForm::showMessageShowsAndPaintsBeforeReturning()
{
    MsgForm form;
    auto *label = form.findChild<QLabel *>(QStringLiteral("tx_msg"));
    // Installed before the first show, so the very first paint is counted.
    PaintCounter counter(label);
    const QString text = QStringLiteral("Запуск миссии. Пожалуйста, подождите...");
    form.showMessage(text);
    // What a blocking call made right now finds: no further event is processed here.
    QVERIFY(form.isVisible());
    QCOMPARE(label->text(), text);
    QVERIFY(counter.paints > 0);
    QCOMPARE(QApplication::activeModalWidget(), &form);
    // Taken after the paint count is checked, so drawing done for the picture cannot make that
    // check pass.
    QVERIFY(saveWindowGrab(&form, QStringLiteral("text")));
    form.hideMessage();
    QVERIFY(!form.isVisible());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestMsgForm::secondShowOnlyChangesTheText()
{
    MsgForm form;
    auto *label = form.findChild<QLabel *>(QStringLiteral("tx_msg"));
    form.showMessage(QStringLiteral("Запись комментария..."));
    // Installed after the first show, so only paints caused by the second call count. A changed
    // text that waited for a later event pass would leave it at 0.
    PaintCounter counter(label);
    form.showMessage(QStringLiteral("Остановка часов..."));
    QVERIFY(form.isVisible());
    QCOMPARE(label->text(), QStringLiteral("Остановка часов..."));
    QVERIFY(counter.paints > 0);
    form.hideMessage();
}

// shown is the state before the call, show picks showMessage() or hideMessage(), and visibleAfter
// is the state expected afterwards.
void TestMsgForm::bothCallsProcessPendingEvents_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("show");
    QTest::addColumn<bool>("visibleAfter");
    QTest::newRow("showMessage") << false << true << true;
    QTest::newRow("showMessage while shown") << true << true << true;
    QTest::newRow("hideMessage while shown") << true << false << false;
    // Nothing has to be hidden here, yet the call must still make its pass over the events.
    QTest::newRow("hideMessage on a hidden box") << false << false << false;
}

void TestMsgForm::bothCallsProcessPendingEvents()
{
    QFETCH(bool, shown);
    QFETCH(bool, show);
    QFETCH(bool, visibleAfter);
    MsgForm form;
    if (shown)
        form.showMessage(QStringLiteral("Чтение..."));
    int ran = 0;
    // Two kinds of pending work are queued, a posted call and a zero timer, because a pass could
    // serve one and not the other. Both use the form as context, so they are dropped if it is
    // destroyed.
    QMetaObject::invokeMethod(&form, [&ran] { ++ran; }, Qt::QueuedConnection);
    QTimer::singleShot(0, &form, [&ran] { ++ran; });
    QCOMPARE(ran, 0);
    if (show)
        form.showMessage(QStringLiteral("Программирование..."));
    else
        form.hideMessage();
    // One from the posted call and one from the timer: both ran, and neither ran twice.
    QCOMPARE(ran, 2);
    QCOMPARE(form.isVisible(), visibleAfter);
}

void TestMsgForm::clicksElsewhereDoNotArriveWhileShown()
{
    QPushButton other(QStringLiteral("Другое окно"));
    other.resize(200, 60);
    int clicks = 0;
    connect(&other, &QPushButton::clicked, [&clicks] { ++clicks; });
    other.show();
    // The native window must be on screen before a click can be sent to its handle.
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    const auto clickOther = [&other] {
        // Sent to the window handle, not the widget, so that the click enters by the window-system
        // path, where modal blocking applies.
        QTest::mouseClick(other.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          other.rect().center());
    };
    clickOther();
    QCOMPARE(clicks, 1); // the click arrives while no box is shown

    MsgForm form;
    form.showMessage(QStringLiteral("Остановка миссии..."));
    clickOther();
    // Gives a click that was merely delayed the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    QCOMPARE(clicks, 1);

    form.hideMessage();
    clickOther();
    // Two and not three: the click made while the box was up was dropped, not kept for later.
    QCOMPARE(clicks, 2);
}

void TestMsgForm::titleBarCloseOnlyHides()
{
    // QPointer turns null if the form is destroyed, so the check after close() can tell a hidden
    // form from a deleted one.
    QPointer<MsgForm> form = new MsgForm;
    form->showMessage(QStringLiteral("Чтение..."));
    QVERIFY(form->close());
    QVERIFY(form);
    QVERIFY(!form->isVisible());
    form->showMessage(QStringLiteral("Снова"));
    QVERIFY(form->isVisible());
    // The form has no parent, so the test has to delete it.
    delete form;
}

QTEST_MAIN(TestMsgForm)
#include "tst_msgform.moc"
