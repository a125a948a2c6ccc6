// The read-progress dialog with a scripted logger: result codes, when the window is shown,
// the progress bar, and Cancel by its button, by the title bar and by Escape, looked at
// between two steps.

#include "workspace/loadingform.h"

#include "tests/support/scriptedreader.h"
#include "tests/support/windowchecks.h"
#include "tests/support/windowgrab.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QtTest>

// Runs LoadingForm::load() against a ScriptedReader whose failures and step count are set
// beforehand, then compares the returned code with the call counts the reader kept. load() returns
// only when the read has ended, so a step hook, installed before the call, is how the tests look
// at the window or cancel it midway. Its argument is the progress in percent. Each test builds its
// own form and reader, so neither cancel requests nor counters pass from one data row to the next.
class TestLoadingForm : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void results_data();
    void results();
    void progressAndModality();
    void cancel_data();
    void cancel();
    void cancelBeforeAReadIsForgotten();
};

// Items are fetched by index, so their order from top to bottom is part of what is checked:
// spacer, caption, bar, button row, spacer.
void TestLoadingForm::form()
{
    LoadingForm form;
    checkSecondaryWindow(&form, QStringLiteral("LoadingForm"), QStringLiteral("Загрузка"));
    auto *layout = qobject_cast<QVBoxLayout *>(form.layout());
    // A failed QVERIFY leaves the function, so a null from the cast above is never dereferenced
    // below. The same pattern guards the later casts.
    QVERIFY(layout);
    QCOMPARE(layout->objectName(), QStringLiteral("verticalLayout"));
    QCOMPARE(layout->count(), 5);
    QVERIFY(layout->itemAt(0)->spacerItem());
    QVERIFY(layout->itemAt(0)->expandingDirections() & Qt::Vertical);
    auto *label = qobject_cast<QLabel *>(layout->itemAt(1)->widget());
    QVERIFY(label);
    QCOMPARE(label->objectName(), QStringLiteral("lb_caption_0"));
    QCOMPARE(label->text(), QStringLiteral("Идёт загрузка данных подключенного регистратора:"));
    QCOMPARE(label->alignment(), Qt::AlignCenter);
    auto *bar = qobject_cast<QProgressBar *>(layout->itemAt(2)->widget());
    QVERIFY(bar);
    QCOMPARE(bar->objectName(), QStringLiteral("progressBar"));
    // With a range of 0 to 100 a percentage can be put on the bar unscaled, which
    // progressAndModality() relies on when it compares the two.
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    auto *row = qobject_cast<QHBoxLayout *>(layout->itemAt(3)->layout());
    QVERIFY(row);
    QCOMPARE(row->objectName(), QStringLiteral("hLay_down"));
    QCOMPARE(row->count(), 2);
    QVERIFY(row->itemAt(0)->spacerItem());
    QVERIFY(row->itemAt(0)->expandingDirections() & Qt::Horizontal);
    auto *cancel = qobject_cast<QPushButton *>(row->itemAt(1)->widget());
    QVERIFY(cancel);
    QCOMPARE(cancel->objectName(), QStringLiteral("bt_cancel"));
    QCOMPARE(cancel->text(), QStringLiteral("Отмена"));
    QVERIFY(layout->itemAt(4)->spacerItem());
}

// The outcome columns hold what load() returns and how often the reader was called. failAtStep
// counts from 1, and 0 means that no step fails.
void TestLoadingForm::results_data()
{
    QTest::addColumn<bool>("nullLogger");
    QTest::addColumn<int>("failIdentifies");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<int>("failAtStep");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("clears");
    QTest::addColumn<int>("decodes");
    QTest::addColumn<bool>("shown");
    QTest::newRow("no logger") << true << 0 << false << 0 << 4 << 0 << 0 << 0 << false;
    QTest::newRow("not identified") << false << 1 << false << 0 << 0 << 0 << 0 << 0 << false;
    // A reader that is already complete gives the same code 4 as a finished read, but without
    // steps, decoding or a window.
    QTest::newRow("already complete") << false << 0 << true << 0 << 4 << 0 << 0 << 0 << false;
    // The row sets no step count, so the ten steps are the reader's own default.
    QTest::newRow("read and decoded") << false << 0 << false << 0 << 4 << 10 << 0 << 1 << true;
    QTest::newRow("first step fails") << false << 0 << false << 1 << 1 << 1 << 1 << 0 << true;
    // The failing call is counted too: with failAtStep 6 five steps succeed, the sixth fails, and
    // steps is 6. The data is then cleared once and not decoded.
    QTest::newRow("step in the middle fails") << false << 0 << false << 6 << 1 << 6 << 1 << 0 << true;
    QTest::newRow("last step fails") << false << 0 << false << 10 << 1 << 10 << 1 << 0 << true;
}

void TestLoadingForm::results()
{
    QFETCH(bool, nullLogger);
    QFETCH(int, failIdentifies);
    QFETCH(bool, complete);
    QFETCH(int, failAtStep);
    QFETCH(int, result);
    QFETCH(int, steps);
    QFETCH(int, clears);
    QFETCH(int, decodes);
    QFETCH(bool, shown);
    LoadingForm form;
    ScriptedReader logger;
    logger.failIdentifies = failIdentifies;
    logger.complete = complete;
    logger.failAtStep = failAtStep;
    bool seen = false;
    // seen keeps the first true, so one visible pass is enough. It stays false if the hook is
    // never called.
    form.setStepHook([&](int) { seen = seen || form.isVisible(); });
    QCOMPARE(form.load(nullLogger ? nullptr : &logger), result);
    QCOMPARE(logger.stepCalls, steps);
    QCOMPARE(logger.clears, clears);
    QCOMPARE(logger.decodes, decodes);
    QCOMPARE(seen, shown);
    QVERIFY(!form.isVisible());
    // With a null argument the local reader is never handed over, so its count must stay 0.
    // Otherwise one identification is made, even when it fails.
    QCOMPARE(logger.identifies, nullLogger ? 0 : 1);
}

void TestLoadingForm::progressAndModality()
{
    LoadingForm form;
    ScriptedReader logger;
    logger.steps = 4;
    auto *bar = form.findChild<QProgressBar *>(QStringLiteral("progressBar"));
    // A leftover value that no pass of a four-step read produces, so the 0 seen at the first pass
    // proves that load() resets the bar.
    bar->setValue(55);
    QVector<int> values;
    QVector<int> percents;
    form.setStepHook([&](int percent) {
        values.append(bar->value());
        percents.append(percent);
        // Inside the lambda a failed check returns only from the lambda. The failure is recorded
        // and load() goes on.
        QCOMPARE(QApplication::activeModalWidget(), &form);
        // At the third pass two of the four steps are done, so the picture shows 50 percent.
        if (values.size() == 3)
            QVERIFY(saveWindowGrab(&form, QStringLiteral("half")));
    });
    QCOMPARE(form.load(&logger), int(LoadingForm::Done));
    // The bar starts at 0 and shows each step's percentage before the next step.
    QCOMPARE(values, (QVector<int>{0, 25, 50, 75}));
    QCOMPARE(percents, values);
    QVERIFY(!QApplication::activeModalWidget());
}

// atPass is the hook call, counted from 1, at which the cancelling happens. Pass 1 comes before
// step 1, so pass 4 means after three steps.
void TestLoadingForm::cancel_data()
{
    QTest::addColumn<int>("how"); // 0 button, 1 title bar, 2 Escape
    QTest::addColumn<int>("atPass");
    QTest::newRow("button before the first step") << 0 << 1;
    QTest::newRow("button after three steps") << 0 << 4;
    QTest::newRow("title bar after three steps") << 1 << 4;
    QTest::newRow("Escape after three steps") << 2 << 4;
    QTest::newRow("Escape before the last step") << 2 << 10;
}

void TestLoadingForm::cancel()
{
    QFETCH(int, how);
    QFETCH(int, atPass);
    LoadingForm form;
    ScriptedReader logger;
    int passes = 0;
    form.setStepHook([&](int) {
        // Acts at one pass only; the other passes just count.
        if (++passes != atPass)
            return;
        if (how == 0)
            QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("bt_cancel")), Qt::LeftButton);
        else if (how == 1)
            QVERIFY(form.close());
        else
            QTest::keyClick(&form, Qt::Key_Escape);
    });
    QCOMPARE(form.load(&logger), int(LoadingForm::Cancelled));
    // Looked at once per step, before the next step starts.
    QCOMPARE(logger.stepCalls, atPass - 1);
    // No pass follows the cancelled one. With atPass 10 nine steps have run, and the tenth is not
    // started although it would have completed the read.
    QCOMPARE(passes, atPass);
    // What was read before the cancel is thrown away, not decoded.
    QCOMPARE(logger.clears, 1);
    QCOMPARE(logger.decodes, 0);
    QVERIFY(!logger.complete);
    QVERIFY(!form.isVisible());
}

// Closing the window outside a read must not leave a cancel request behind that would end the next
// load() at its first pass.
void TestLoadingForm::cancelBeforeAReadIsForgotten()
{
    LoadingForm form;
    ScriptedReader logger;
    form.show();
    QVERIFY(form.close());
    QCOMPARE(form.load(&logger), int(LoadingForm::Done));
    QCOMPARE(logger.stepsRun, 10);
}

QTEST_MAIN(TestLoadingForm)
#include "tst_loadingform.moc"
