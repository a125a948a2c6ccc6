// The short page: what it shows for no logger, a running and a stopped logger, loggers
// with and without a comment and a snapshot, and the signals of its buttons.

#include "workspace/shortform.h"

#include "documents/tabletdevice_data.h"
#include "foundation/statestylesheet.h"
#include "tests/support/scriptedreader.h"
#include "tests/support/windowchecks.h"
#include "tests/support/windowgrab.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QtTest>

#include <memory>

namespace {

// The buttons that need a live logger: loggers() expects them all hidden for no logger and for a
// snapshot. The button for the full information is not among them, as it is always expected to
// show.
const char *const liveButtonNames[] = {"bt_realTime", "bt_start", "bt_stop", "bt_update"};

// Reads a field by its object name. The name must exist on the page, because the result of
// findChild() is used unchecked.
QString field(ShortForm &form, const char *name)
{
    return form.findChild<QLineEdit *>(QString::fromLatin1(name))->text();
}

// Asks isHidden(), which is the widget's own state, and not isVisible(), which is false for every
// child while the form itself is not shown. Tests that never show the form can therefore use it.
bool shown(ShortForm &form, const char *name)
{
    return !form.findChild<QWidget *>(QString::fromLatin1(name))->isHidden();
}

// Whether the field, at its present width, has room for its whole text.
bool textShownWhole(const QLineEdit *edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    // A field without a frame gets width 0, so the style does not take a border off the contents
    // that is not drawn.
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    const QMargins margins = edit->textMargins();
    // The line edit keeps two pixels on either side of its text.
    const int room = contents.width() - margins.left() - margins.right() - 2 * 2;
    // With contents 120 pixels wide and no text margins, room is 116: a text of 116 pixels still
    // counts as whole, one of 117 does not.
    return QFontMetrics(edit->font()).horizontalAdvance(edit->text()) <= room;
}

} // namespace

// Drives ShortForm with ScriptedReader objects, whose state, comment and clock are plain fields
// set by the test, so no bus is involved. Each test hands a logger to setDevice() or a text to
// showStatus(), then finds the widgets by object name and compares what they show. form() pins
// those names and the layout that the other tests rely on.
class TestShortForm : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void loggers_data();
    void loggers();
    void buttonsEmitTheirSignals_data();
    void buttonsEmitTheirSignals();
    void statusKeepsTheLoggersRows();
    void narrowPageKeepsTheStateWhole_data();
    void narrowPageKeepsTheStateWhole();
};

// Looks at the page before any logger is set. Each cast is verified before its result is used, so
// a changed layout fails the test instead of crashing it.
void TestShortForm::form()
{
    ShortForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Form"));
    auto *outer = qobject_cast<QVBoxLayout *>(form.layout());
    QVERIFY(outer);
    QCOMPARE(outer->objectName(), QStringLiteral("verticalLayout"));
    QCOMPARE(outer->contentsMargins(), QMargins(0, 0, 0, 0));
    auto *scroll = qobject_cast<QScrollArea *>(outer->itemAt(0)->widget());
    QVERIFY(scroll);
    QCOMPARE(scroll->objectName(), QStringLiteral("scrollArea"));
    QVERIFY(scroll->widgetResizable());
    QCOMPARE(scroll->widget()->objectName(), QStringLiteral("scrollAreaWidgetContents"));
    auto *column = qobject_cast<QVBoxLayout *>(scroll->widget()->layout());
    QVERIFY(column);
    QCOMPARE(column->objectName(), QStringLiteral("verticalLayout_2"));
    // The seven items are the button for the full information, the grid of fields, four command
    // buttons and a closing spacer.
    QCOMPARE(column->count(), 7);
    // The empty entry stands for the grid at index 1; it keeps the list indices equal to the
    // layout positions, and the loop skips it.
    const QStringList buttons{"bt_showState", "", "bt_realTime", "bt_start", "bt_stop", "bt_update"};
    const QStringList texts{"Показать полную информацию", "", "Показать текущее время",
                            "Запуск миссии", "Останов миссии", "Повторное чтение данных регистратора"};
    for (int i = 0; i < buttons.size(); ++i) {
        if (buttons.at(i).isEmpty())
            continue;
        auto *button = qobject_cast<QPushButton *>(column->itemAt(i)->widget());
        QVERIFY(button);
        QCOMPARE(button->objectName(), buttons.at(i));
        QCOMPARE(button->text(), texts.at(i));
    }
    // The spacer comes last and can grow vertically, so spare height collects below the buttons.
    QVERIFY(column->itemAt(6)->spacerItem());
    QVERIFY(column->itemAt(6)->expandingDirections() & Qt::Vertical);
    auto *grid = qobject_cast<QGridLayout *>(column->itemAt(1)->layout());
    QVERIFY(grid);
    QCOMPARE(grid->objectName(), QStringLiteral("gLay"));
    // Expected label name, label text and field name, in the order of the grid's rows; labels sit
    // in column 0 and fields in column 1.
    const struct
    {
        const char *label, *text, *field;
    } rows[] = {{"lb_state", "Состояние:", "ed_state"},
                {"lb_dtDevice", "Время регистратора:", "ed_dtDevice"},
                {"lb_comment", "Комментарий:", "ed_comment"}};
    for (int r = 0; r < 3; ++r) {
        auto *label = qobject_cast<QLabel *>(grid->itemAtPosition(r, 0)->widget());
        auto *edit = qobject_cast<QLineEdit *>(grid->itemAtPosition(r, 1)->widget());
        QVERIFY(label && edit);
        QCOMPARE(label->objectName(), QString::fromLatin1(rows[r].label));
        QCOMPARE(label->text(), QString::fromUtf8(rows[r].text));
        QCOMPARE(edit->objectName(), QString::fromLatin1(rows[r].field));
        QVERIFY(edit->isReadOnly());
        QCOMPARE(edit->contextMenuPolicy(), Qt::NoContextMenu);
    }
}

void TestShortForm::loggers_data()
{
    QTest::addColumn<int>("kind"); // 0 none, 1 live logger, 2 snapshot of it
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("commentKept");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("state");
    // The number handed to stateStyleSheet() for the state field: 1 for a running logger, 2 for a
    // stopped one and also for none.
    QTest::addColumn<int>("colour");
    QTest::addColumn<QString>("time");
    QTest::addColumn<bool>("commentRow");
    QTest::addColumn<bool>("liveButtons");
    // The page shows minutes only: the logger's clock is set to 13:05:42 and the seconds are
    // dropped.
    const QString t = QStringLiteral("2024-02-27 13:05");
    QTest::newRow("none") << 0 << false << false << "" << "Регистратор не выбран" << 2 << "" << false << false;
    QTest::newRow("running") << 1 << true << true << "Склад 7" << "Регистратор запущен" << 1 << t << true << true;
    QTest::newRow("stopped") << 1 << false << true << "Склад 7" << "Регистратор остановлен" << 2 << t << true << true;
    // This row and the next separate two cases that both have no text: a logger that keeps no
    // comment hides the row, while one with an empty comment shows the row empty.
    QTest::newRow("no comment kept") << 1 << true << false << "" << "Регистратор запущен" << 1 << t << false << true;
    QTest::newRow("empty comment") << 1 << false << true << "" << "Регистратор остановлен" << 2 << t << true << true;
    QTest::newRow("snapshot, running") << 2 << true << true << "Склад 7" << "Регистратор запущен" << 1 << t << true << false;
    QTest::newRow("snapshot, stopped, no comment") << 2 << false << false << "" << "Регистратор остановлен" << 2 << t << false << false;
}

void TestShortForm::loggers()
{
    QFETCH(int, kind);
    QFETCH(bool, running);
    QFETCH(bool, commentKept);
    QFETCH(QString, comment);
    QFETCH(QString, state);
    QFETCH(int, colour);
    QFETCH(QString, time);
    QFETCH(bool, commentRow);
    QFETCH(bool, liveButtons);

    ScriptedReader logger;
    logger.running = running;
    logger.commentKept = commentKept;
    logger.text = comment;
    logger.clock = QDateTime(QDate(2024, 2, 27), QTime(13, 5, 42), Qt::UTC);
    // Declared before the form, as the logger is, so both outlive it.
    std::unique_ptr<TabletDevice_Data> snapshot;
    TabletDevice *shownLogger = nullptr;
    if (kind == 1)
        shownLogger = &logger;
    if (kind == 2) {
        // Built from the logger after its fields are set, so the snapshot carries the values of
        // the row; the unique_ptr owns the result.
        snapshot.reset(TabletDevice_Data::create(&logger));
        QVERIFY(snapshot);
        shownLogger = snapshot.get();
    }

    ShortForm form;
    form.resize(420, 320);
    form.show();
    // A page that showed another logger before keeps nothing of it.
    ScriptedReader earlier(0x99);
    earlier.text = QStringLiteral("прежний");
    // The opposite running state, another comment and another clock make any value left over from
    // the first logger differ from the expected one.
    earlier.running = !running;
    earlier.clock = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    form.setDevice(&earlier);
    // The form must end on this logger or on null: the earlier one is declared after the form and
    // so is destroyed before it.
    form.setDevice(shownLogger);

    QCOMPARE(field(form, "ed_state"), state);
    QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("ed_state"))->styleSheet(), stateStyleSheet(colour));
    QCOMPARE(field(form, "ed_dtDevice"), time);
    QCOMPARE(field(form, "ed_comment"), commentRow ? comment : QString());
    QCOMPARE(shown(form, "ed_comment"), commentRow);
    QCOMPARE(shown(form, "lb_comment"), commentRow);
    for (const char *button : liveButtonNames)
        QCOMPARE(shown(form, button), liveButtons);
    QVERIFY(shown(form, "bt_showState"));
    // Turns the row name into a file name: "snapshot, stopped, no comment" becomes
    // "snapshot_stopped_no_comment".
    QVERIFY(saveWindowGrab(&form, QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char(','))));
}

void TestShortForm::buttonsEmitTheirSignals_data()
{
    QTest::addColumn<QString>("button");
    // SIGNAL() produces the signature as a string, so the entry can be compared directly with the
    // list of all signals in the test.
    QTest::addColumn<QByteArray>("signal");
    QTest::newRow("state") << "bt_showState" << QByteArray(SIGNAL(sg_showStateForm(bool)));
    QTest::newRow("clock") << "bt_realTime" << QByteArray(SIGNAL(sg_showRealTime()));
    QTest::newRow("start") << "bt_start" << QByteArray(SIGNAL(sg_startSequenceNewMission()));
    QTest::newRow("stop") << "bt_stop" << QByteArray(SIGNAL(sg_stopCurrentDevice()));
    QTest::newRow("read again") << "bt_update" << QByteArray(SIGNAL(sg_updateDevice()));
}

void TestShortForm::buttonsEmitTheirSignals()
{
    QFETCH(QString, button);
    QFETCH(QByteArray, signal);
    ShortForm form;
    ScriptedReader logger;
    form.setDevice(&logger);
    form.show();
    // Every signal is watched, not only the expected one, so a button that also triggers another
    // command fails.
    const QList<QByteArray> all{SIGNAL(sg_showStateForm(bool)), SIGNAL(sg_showRealTime()),
                                SIGNAL(sg_startSequenceNewMission()), SIGNAL(sg_stopCurrentDevice()),
                                SIGNAL(sg_updateDevice())};
    // QSignalSpy cannot be copied, so the vector holds pointers to the spies.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const QByteArray &s : all)
        spies.push_back(std::make_unique<QSignalSpy>(&form, s.constData()));
    QTest::mouseClick(form.findChild<QPushButton *>(button), Qt::LeftButton);
    // Exactly one emission of the row's signal and none of the others; a button connected twice
    // would count 2.
    for (int i = 0; i < all.size(); ++i)
        QCOMPARE(spies.at(size_t(i))->count(), all.at(i) == signal ? 1 : 0);
    // front() is the spy on sg_showStateForm because that signal is first in the list; its
    // argument is expected to be false.
    if (button == QLatin1String("bt_showState"))
        QCOMPARE(spies.front()->first().first().toBool(), false);
}

// A status text replaces the state and empties the time and comment fields, but the rows and
// buttons of the current logger stay. Only setDevice(nullptr) takes them away.
void TestShortForm::statusKeepsTheLoggersRows()
{
    ShortForm form;
    ScriptedReader logger;
    // A comment that is not empty, so the empty field after showStatus() proves that it was
    // cleared.
    logger.text = QStringLiteral("x");
    form.setDevice(&logger);
    form.showStatus(QStringLiteral("Идёт чтение"), 3);
    QCOMPARE(field(form, "ed_state"), QStringLiteral("Идёт чтение"));
    QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("ed_state"))->styleSheet(), stateStyleSheet(3));
    QCOMPARE(field(form, "ed_dtDevice"), QString());
    QCOMPARE(field(form, "ed_comment"), QString());
    QVERIFY(shown(form, "ed_comment"));
    QVERIFY(shown(form, "bt_stop"));
    form.setDevice(nullptr);
    QVERIFY(!shown(form, "ed_comment"));
    QVERIFY(!shown(form, "bt_stop"));
}

void TestShortForm::narrowPageKeepsTheStateWhole_data()
{
    QTest::addColumn<int>("kind"); // 0 none, 1 running, 2 stopped, 3 a status text
    QTest::newRow("none") << 0;
    QTest::newRow("running") << 1;
    QTest::newRow("stopped") << 2;
    QTest::newRow("a long status text") << 3;
}

// Squeezes the page to 60 pixels and checks that the texts still fit and that the contents need no
// sideways scrolling.
void TestShortForm::narrowPageKeepsTheStateWhole()
{
    QFETCH(int, kind);
    ScriptedReader logger;
    // Only kind 1 runs. Kind 3 starts from a stopped logger, whose state the status text then
    // replaces; kind 0 never hands the logger to the form.
    logger.running = kind == 1;
    logger.clock = QDateTime(QDate(2024, 12, 28), QTime(23, 58), Qt::UTC);
    ShortForm form;
    form.show();
    form.setDevice(kind == 0 ? nullptr : &logger);
    if (kind == 3)
        form.showStatus(QStringLiteral("Идёт чтение данных регистратора, подождите"), 3);
    // Narrower than anything the page holds: the page keeps the width its fields need.
    form.resize(60, 320);
    // Layout changes arrive as posted events. They are delivered first, then the outer and the
    // inner layout are activated, so the widths measured below are final.
    QCoreApplication::sendPostedEvents();
    form.layout()->activate();
    form.findChild<QWidget *>(QStringLiteral("scrollAreaWidgetContents"))->layout()->activate();
    auto *state = form.findChild<QLineEdit *>(QStringLiteral("ed_state"));
    // An empty text fits any width, so without this check the next one could pass for nothing.
    QVERIFY(!state->text().isEmpty());
    QVERIFY2(textShownWhole(state), qPrintable(state->text()));
    QVERIFY(textShownWhole(form.findChild<QLineEdit *>(QStringLiteral("ed_dtDevice"))));
    auto *scroll = form.findChild<QScrollArea *>(QStringLiteral("scrollArea"));
    // The viewport is at least as wide as the contents can shrink to, so nothing is cut off at the
    // side.
    QVERIFY(scroll->viewport()->width() >= scroll->widget()->minimumSizeHint().width());
    QVERIFY(saveWindowGrab(&form, QStringLiteral("narrow-%1").arg(kind)));
}

QTEST_MAIN(TestShortForm)
#include "tst_shortform.moc"
