// The logger panel on the emulated bus: the poll with every adapter state, the list and its
// family filter as loggers come and go, the selection kept or lost, the hand-over to
// automatic processing, and reading a logger through the progress dialog.

#include "panelfixture.h"

#include "devices/tabletdevicefactory.h"
#include "foundation/statestylesheet.h"
#include "tests/support/windowchecks.h"
#include "tests/support/windowgrab.h"
#include "workspace/realtimeform.h"
#include "workspace/sequenceform.h"
#include "workspace/stateform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using namespace panel;

// Drives the logger panel from outside, through clicks, page changes and direct calls of poll(),
// and compares what the user would see with what the emulated bus holds. A test attaches its chips
// and sets its faults first, because makePanel() already runs one scan; later changes on the bus
// show after the next poll(). Message boxes are recorded in the fixture's dialogs, and loggers
// given to automatic processing in its page, so both can be counted. Reading a logger runs to its
// end inside clickRow(), which is why hooks into the progress dialog or a message box must be set
// before the click.
class TestDeviceForm : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this pair around each test function and around each row of a data-driven one,
    // so a fault armed or a chip attached in one row cannot reach the next.
    void init();
    void cleanup();

    // Qt Test runs the slots in the order declared here. A slot ending in _data is no test itself:
    // it fills the table for the slot of the same name.
    void form();
    void adapterStates_data();
    void adapterStates();
    void listFollowsTheBus();
    void familyFilter();
    void selectedLoggerLeaves_data();
    void selectedLoggerLeaves();
    void pollThatChangesNothing();
    void handOverOnAutomaticPage();
    void noHandOverAfterAScanThatToldNothing_data();
    void noHandOverAfterAScanThatToldNothing();
    void brokenScanKeepsOnlyAStateItBearsOut_data();
    void brokenScanKeepsOnlyAStateItBearsOut();
    void loggersAttachedOnAnotherPageAreNeverHandedOver();
    void filePageFreezesThePoll();
    void pollDoesNotRunInsideItself();
    void processingThatEmptiesTheSelectedLoggerDeselectsIt_data();
    void processingThatEmptiesTheSelectedLoggerDeselectsIt();

    void readAndShow();
    void alreadyCompleteShownWithoutTheDialog();
    void cancelDuringTheRead_data();
    void cancelDuringTheRead();
    void loggerPulledDuringTheRead();
    void identificationFails_data();
    void identificationFails();
    void loadAndPollIdleDuringARead();
    void enterOnARowActsLikeAClick();
    void destructionHandsPagesNoLogger();

private:
    // Owns the bus, the panel and the recorders of the running test. It is null between cleanup()
    // and the next init().
    std::unique_ptr<Fixture> f;
};

void TestDeviceForm::init()
{
    f = std::make_unique<Fixture>();
}

void TestDeviceForm::cleanup()
{
    // Runs after a failed check too, since QCOMPARE and QVERIFY merely return from the test
    // function.
    f.reset();
}

void TestDeviceForm::form()
{
    DeviceForm &panel = f->makePanel();
    QCOMPARE(panel.windowTitle(), QStringLiteral("Form"));
    auto *outer = qobject_cast<QHBoxLayout *>(panel.layout());
    QVERIFY(outer);
    QCOMPARE(outer->objectName(), QStringLiteral("horizontalLayout"));
    QCOMPARE(outer->contentsMargins(), QMargins(0, 0, 0, 0));
    auto *column = qobject_cast<QVBoxLayout *>(outer->itemAt(0)->layout());
    QVERIFY(column);
    QCOMPARE(column->objectName(), QStringLiteral("vLay_deviceList"));
    // In the order they stand in the column. They are compared by position, so two swapped widgets
    // fail as well as a missing one; the size check before the loop keeps at(i) in range.
    const QStringList names{"ed_adapterState", "line_1", "tx_adapterSn", "ed_adapterSn",
                            "line_2", "tx_adapterSn_2", "cb_nameFilter", "list_deviceList"};
    const QList<QWidget *> widgets = layoutWidgets(column);
    QCOMPARE(widgets.size(), names.size());
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(widgets.at(i)->objectName(), names.at(i));
    QCOMPARE(outer->itemAt(1)->widget()->objectName(), QStringLiteral("stackedWidget"));
    QCOMPARE(namedChild<QLabel>(&panel, "tx_adapterSn")->text(), QStringLiteral("Серийный номер комплекса:"));
    QCOMPARE(namedChild<QLabel>(&panel, "tx_adapterSn_2")->text(), QStringLiteral("Список подключённых регистраторов:"));
    QVERIFY(namedChild<QLineEdit>(&panel, "ed_adapterState")->isReadOnly());
    QVERIFY(namedChild<QLineEdit>(&panel, "ed_adapterSn")->isReadOnly());
    QVERIFY(!f->filter()->isEditable());
    QCOMPARE(f->list()->maximumWidth(), 220);
    QCOMPARE(f->list()->selectionMode(), QAbstractItemView::SingleSelection);

    // The stack's own index and the panel's page number are two different things: the short page
    // is widget 0 of the stack, while currentPage() calls it 2. showPage() takes the panel's
    // number.
    auto *stack = namedChild<QStackedWidget>(&panel, "stackedWidget");
    QCOMPARE(stack->count(), 6);
    QCOMPARE(stack->widget(0), panel.shortPage());
    QCOMPARE(stack->widget(5), panel.autoProgPage());
    QCOMPARE(stack->currentWidget(), panel.shortPage());
    QCOMPARE(panel.currentPage(), 2);
    // The first poll asked the page, which got the session.
    QVERIFY(f->page->readyAsked > 0);
    QCOMPARE(f->page->session, &panel.tabletSession());
    checkSecondaryWindow(panel.progressDialog(), QStringLiteral("LoadingForm"), QStringLiteral("Загрузка"));
    // Without a parent these two are windows of their own, and Qt's parent ownership does not
    // delete them along with the panel.
    QVERIFY(!panel.wizard()->parentWidget());
    QVERIFY(!panel.clockViewer()->parentWidget());
}

void TestDeviceForm::adapterStates_data()
{
    QTest::addColumn<int>("setup"); // 0 no adapter, 1 silent, 2 no ID chip, 3 found
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("colour");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<int>("rows");
    QTest::newRow("no adapter") << 0 << "Адаптер не найден" << 3 << "Не определено" << 0;
    QTest::newRow("silent line") << 1 << "Замыкание линии" << 2 << "Не определено" << 0;
    // Two loggers are attached in this row and none is listed: without the ID chip the panel
    // leaves its list empty. The serial number is then blank, unlike the two rows above.
    QTest::newRow("loggers without the ID chip") << 2 << "Неизвестный адаптер" << 3 << "" << 0;
    // Fourteen of the sixteen digits. The two in front are the CRC byte, so the test checks the
    // length and the end of the text.
    QTest::newRow("adapter found") << 3 << "Адаптер найден" << 1 << "0000A1B2C3D481" << 2;
}

void TestDeviceForm::adapterStates()
{
    QFETCH(int, setup);
    QFETCH(QString, text);
    QFETCH(int, colour);
    QFETCH(QString, serial);
    QFETCH(int, rows);
    if (setup == 0)
        f->bus->bus->setAdapterFault(onewire::emu::Bus::AdapterFault::NoSession);
    if (setup == 3)
        f->addIdChip();
    // The setups build on each other: 2 attaches the loggers alone, 3 attaches them beside the ID
    // chip added above. Setups 0 and 1 leave the bus empty.
    if (setup >= 2) {
        f->addDs1921(0x11);
        f->addDs1921(0x22);
    }
    if (setup == 1)
        f->bus->bus->setSilent(true);
    // Comes after the whole setup, since the first scan happens in here and its result is what the
    // checks below read.
    f->makePanel();
    QCOMPARE(f->adapterText(), text);
    QCOMPARE(f->adapterStyle(), stateStyleSheet(colour));
    if (setup == 3) {
        // The ID chip's ROM, CRC byte first, 16 upper-case digits.
        QCOMPARE(f->serialText().size(), 16);
        QVERIFY(f->serialText().endsWith(serial));
    } else {
        QCOMPARE(f->serialText(), serial);
    }
    QCOMPARE(f->list()->count(), rows);
    QCOMPARE(f->families().first(), QStringLiteral("Все семейства"));
    // Both loggers are of one family, so a filled list gives two entries, "all families" and that
    // one; an empty list leaves the first entry alone.
    QCOMPARE(f->families().size(), rows ? 2 : 1);
    // An adapter state is told in the panel's own fields. A message box here would come back with
    // each poll.
    QCOMPARE(f->dialogs->asked.size(), 0);
    QCOMPARE(f->shortState(), QStringLiteral("Регистратор не выбран"));
}

void TestDeviceForm::listFollowsTheBus()
{
    f->addIdChip();
    auto a = f->addDs1921(0x11);
    DeviceForm &panel = f->makePanel();
    QCOMPARE(f->rows(), QStringList{Fixture::rowOf(f->deviceOf(a->rom()))});
    // Rows are the ROM code, a blank and the model name.
    QVERIFY(f->rows().first().contains(QRegularExpression("^[0-9A-F]{16} \\S")));
    auto b = f->addDs1921(0x22, Ds1921Chip::Variant::H);
    auto c = f->addDs1921(0x33, Ds1921Chip::Variant::Z);
    panel.poll();
    // Newly found loggers go to the end, in the order the search met them; a logger keeps
    // its place while it stays.
    QCOMPARE(f->rows().size(), 3);
    QCOMPARE(f->rows().first(), Fixture::rowOf(f->deviceOf(a->rom())));
    // listedDevices() holds, for each row, the index of its logger in the session's device list.
    // With no filter set and nothing removed the two orders agree.
    QCOMPARE(panel.listedDevices(), (QVector<int>{0, 1, 2}));
    // The bus lets go of the chip, but the test's shared pointer keeps it alive, so the same chip
    // with the same ROM can be attached again below.
    f->bus->bus->detach(a.get());
    panel.poll();
    QCOMPARE(f->rows().size(), 2);
    // The logger's object has left the session along with its row. The one found after attaching
    // again comes from a new scan, so it is looked up anew instead of being kept in a variable.
    QVERIFY(!f->deviceOf(a->rom()));
    QVERIFY(f->rows().contains(Fixture::rowOf(f->deviceOf(b->rom()))));
    QVERIFY(f->rows().contains(Fixture::rowOf(f->deviceOf(c->rom()))));
    f->bus->bus->attach(a);
    panel.poll();
    // The chip had the first row before it left. Coming back it counts as newly found and takes
    // the last one.
    QCOMPARE(f->rows().last(), Fixture::rowOf(f->deviceOf(a->rom())));
    QCOMPARE(f->dialogs->asked.size(), 0);
}

void TestDeviceForm::familyFilter()
{
    f->addIdChip();
    auto g1 = f->addDs1921(0x11);
    auto g2 = f->addDs1921(0x12);
    auto h = f->addDs1922(0x22);
    DeviceForm &panel = f->makePanel();
    const QString familyG = f->deviceOf(g1->rom())->familyName();
    const QString familyH = f->deviceOf(h->rom())->familyName();
    // The rest of the test rests on this: with equal family names the filter would have nothing to
    // tell apart.
    QVERIFY(familyG != familyH);
    // Two loggers of one family make one entry.
    QCOMPARE(f->families().size(), 3);
    QCOMPARE(f->families().count(familyG), 1);

    // Select one logger of family G, then filter on family H: no row is current, and the
    // logger the list no longer shows is deselected, so that no command acts on it.
    f->clickRow(panel.listedDevices().indexOf(panel.tabletSession().indexOfRom(testbus::toEntries(g1->rom()))));
    // The row clicked above came from two steps: the ROM gives the index in the session, and the
    // place of that index in listedDevices() gives the row.
    QCOMPARE(panel.selectedDevice(), f->deviceOf(g1->rom()));
    const int hIndex = f->filter()->findText(familyH);
    f->filter()->setCurrentIndex(hIndex);
    // A combo box emits activated() when the user picks an entry, not on setCurrentIndex(), so the
    // slot is called by name to stand in for the user's choice.
    QMetaObject::invokeMethod(&panel, "on_cb_nameFilter_activated", Q_ARG(int, hIndex));
    QCOMPARE(f->rows(), QStringList{Fixture::rowOf(f->deviceOf(h->rom()))});
    QCOMPARE(f->list()->currentRow(), -1);
    QVERIFY(!panel.selectedDevice());
    QCOMPARE(f->shortState(), QStringLiteral("Регистратор не выбран"));
    QVERIFY(saveWindowGrab(&panel, QStringLiteral("filtered")));

    // The filter survives a poll that changes the list, and falls back when its family's
    // last logger leaves.
    f->bus->bus->detach(g2.get());
    // One logger of family G is still there, so its entry stays and the filter on the other family
    // has no reason to move.
    panel.poll();
    QCOMPARE(f->filter()->currentText(), familyH);
    QCOMPARE(f->rows().size(), 1);
    f->bus->bus->detach(h.get());
    panel.poll();
    // Entry 0 is "all families". The fallback is needed because a filter on a family that has gone
    // would hide the loggers that remain.
    QCOMPARE(f->filter()->currentIndex(), 0);
    QCOMPARE(f->rows(), QStringList{Fixture::rowOf(f->deviceOf(g1->rom()))});
    // The logger deselected by the filter is visible again but not selected again: showing a row
    // does not bring back a selection once dropped.
    QCOMPARE(f->list()->currentRow(), -1);
    // Selected again, it stays selected through a filter on its own family.
    f->clickRow(0);
    // Looked up after the poll, because the entries changed when the other family left and an
    // index taken earlier may point elsewhere.
    const int gIndex = f->filter()->findText(familyG);
    f->filter()->setCurrentIndex(gIndex);
    QMetaObject::invokeMethod(&panel, "on_cb_nameFilter_activated", Q_ARG(int, gIndex));
    QCOMPARE(panel.selectedDevice(), f->deviceOf(g1->rom()));
    QCOMPARE(f->list()->currentRow(), 0);
}

void TestDeviceForm::selectedLoggerLeaves_data()
{
    QTest::addColumn<int>("page");
    // Whether losing the selected logger opens a message box. On the automatic page it must not;
    // the selection is dropped there all the same.
    QTest::addColumn<bool>("message");
    QTest::newRow("short page") << 2 << true;
    QTest::newRow("state page") << 3 << true;
    QTest::newRow("curve") << 4 << true;
    QTest::newRow("automatic processing") << 7 << false;
}

void TestDeviceForm::selectedLoggerLeaves()
{
    QFETCH(int, page);
    QFETCH(bool, message);
    f->addIdChip();
    auto a = f->addDs1921(0x11);
    auto b = f->addDs1921(0x22);
    DeviceForm &panel = f->makePanel();
    f->clickRow(0);
    TabletDevice *selected = panel.selectedDevice();
    QVERIFY(selected && selected->isReadComplete());
    // Which chip stands in row 0 depends on the search, so the test asks the selection.
    // toEntries() turns the chip's ROM into the form the session's devices hold, which makes the
    // two comparable.
    const Rom gone = selected->rom == testbus::toEntries(a->rom()) ? a->rom() : b->rom();
    // Opened so that there is a clock window to close: the poll that loses the logger must hide
    // it, since it shows the time of that logger.
    panel.sl_showRealTime();
    QVERIFY(panel.clockViewer()->isVisible());
    panel.showPage(page);
    f->bus->bus->detach(f->bus->bus->find(gone).get());
    // Cleared right before the poll, so that the messages counted below come from it alone.
    f->dialogs->asked.clear();
    panel.poll();
    QVERIFY(!panel.selectedDevice());
    QVERIFY(!panel.clockViewer()->isVisible());
    QVERIFY(panel.wizard()->isHidden());
    QCOMPARE(f->list()->count(), 1);
    // One logger remains, and the selection must not slide over to its row.
    QCOMPARE(f->list()->currentRow(), -1);
    if (message) {
        QCOMPARE(f->askedTexts(), QStringList{"Выбранный регистратор был отключен"});
        QCOMPARE(f->dialogs->asked.first().title, QStringLiteral("Информация"));
    } else {
        QCOMPARE(f->dialogs->asked.size(), 0);
    }
    // Returns to the short page, so that the same text can be checked whichever page the row was
    // using.
    panel.showPage(2);
    QCOMPARE(f->shortState(), QStringLiteral("Регистратор не выбран"));
}

void TestDeviceForm::pollThatChangesNothing()
{
    f->addIdChip();
    f->addDs1921(0x11);
    f->addDs1921(0x22);
    DeviceForm &panel = f->makePanel();
    f->clickRow(1);
    TabletDevice *selected = panel.selectedDevice();
    // Kept as a pointer: if the list were emptied and filled again, row 0 would be held by another
    // item, even with the same text.
    QListWidgetItem *item = f->list()->item(0);
    // A text no state has. It must be overwritten by the next poll, which shows that the adapter
    // state is written each time while the list is left alone.
    f->child<QLineEdit>("ed_adapterState")->setText(QStringLiteral("x"));
    panel.poll();
    QCOMPARE(f->adapterText(), QStringLiteral("Адаптер найден"));
    QCOMPARE(f->list()->item(0), item); // not rebuilt
    QCOMPARE(f->list()->currentRow(), 1);
    QCOMPARE(panel.selectedDevice(), selected);
    QVERIFY(selected->isReadComplete());
}

void TestDeviceForm::handOverOnAutomaticPage()
{
    f->addIdChip();
    DeviceForm &panel = f->makePanel();
    // Must come before the loggers are attached. Those a scan meets on another page count as
    // handed out and would never reach the page here.
    panel.showPage(7);
    QVector<Rom> attached;
    for (quint64 serial : {0x11, 0x22, 0x33})
        attached.append(f->addDs1921(serial)->rom());
    panel.poll();
    // Three loggers arrived in one scan and one was handed over; the others wait for later polls.
    QCOMPARE(f->page->handed.size(), 1);
    // A page still at work. The two polls that follow must hand over nothing and must not lose the
    // loggers that wait.
    f->page->ready = false;
    panel.poll();
    panel.poll();
    QCOMPARE(f->page->handed.size(), 1);
    f->page->ready = true;
    // Three polls for the two loggers left: the third has nothing to hand over and shows that no
    // logger is given twice.
    panel.poll();
    panel.poll();
    panel.poll();
    QCOMPARE(f->page->handed.size(), 3);
    // In the device list's order, one per poll, never asking.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(f->page->handed.at(i).rom, panel.tabletSession().devices.at(i)->rom);
        QVERIFY(!f->page->handed.at(i).ask);
    }
}

// A scan whose search broke off before the adapter's ID chip (its first step failing while a
// logger answers the reset, or the search broken after a thermometer, found before any ID
// chip) tells nothing about the adapter, but the adapter answered and devices gave their
// presence. The panel keeps a state it showed that says no more (the adapter found, an unknown
// adapter); one the scan disproves (a silent line, no adapter), like the first poll, gives way
// to the form's own text, however many such scans follow. The next scan shows the adapter.
void TestDeviceForm::brokenScanKeepsOnlyAStateItBearsOut_data()
{
    QTest::addColumn<int>("before"); // 0 no scan, 1 adapter found, 2 unknown, 3 silent, 4 none
    QTest::addColumn<int>("afterSlots");
    QTest::addColumn<int>("how");
    QTest::addColumn<int>("brokenScans"); // in a row
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("colour"); // -1: the form's own, no style
    // The table holds plain int for the kind of failure, and breakSearch in the test turns it back
    // into the enum.
    const int noAnswer = int(onewire::emu::Bus::SearchFailure::NoAnswer);
    const int link = int(onewire::emu::Bus::SearchFailure::LinkError);
    // A 1-Wire search pass takes three slots for each of the 64 ROM bits, two read and one
    // written, so 192 in all. A break after 10 slots falls into the first pass, before any device
    // is known; one after 222 falls 30 slots into the second, when one device has been found.
    const int first = 10, second = 192 + 30;
    const QString found = QStringLiteral("Адаптер найден"), unknown = QStringLiteral("Неизвестный адаптер");
    const QString search = QStringLiteral("Идёт поиск адаптера...");
    QTest::newRow("after a good scan, the first step fails") << 1 << first << link << 1 << found << int(GoodState);
    QTest::newRow("after a good scan, broken before the ID chip")
        << 1 << second << noAnswer << 1 << found << int(GoodState);
    QTest::newRow("after a good scan, two broken") << 1 << second << noAnswer << 2 << found << int(GoodState);
    // With before at 0 the broken scan is the panel's very first, so there is no earlier state to
    // keep and the form still says that it is searching.
    QTest::newRow("first scan, the first step fails") << 0 << first << link << 1 << search << -1;
    QTest::newRow("first scan, broken before the ID chip") << 0 << second << noAnswer << 1 << search << -1;
    QTest::newRow("first scan, then two more broken") << 0 << second << noAnswer << 3 << search << -1;
    QTest::newRow("unknown adapter, broken before the ID chip")
        << 2 << second << noAnswer << 1 << unknown << int(ErrorState);
    QTest::newRow("unknown adapter, the first step fails twice")
        << 2 << first << link << 2 << unknown << int(ErrorState);
    // A silent line and a missing adapter are both disproved by a bus that answers, so from here
    // on the expected text is the search text, without a colour.
    QTest::newRow("silent line, the first step fails") << 3 << first << link << 1 << search << -1;
    QTest::newRow("silent line, broken before the ID chip") << 3 << second << noAnswer << 1 << search << -1;
    QTest::newRow("silent line, broken twice") << 3 << second << noAnswer << 2 << search << -1;
    QTest::newRow("silent line, broken three times") << 3 << second << noAnswer << 3 << search << -1;
    QTest::newRow("no adapter, the first step fails") << 4 << first << link << 1 << search << -1;
    QTest::newRow("no adapter, broken before the ID chip") << 4 << second << noAnswer << 1 << search << -1;
    QTest::newRow("no adapter, the first step fails three times") << 4 << first << link << 3 << search << -1;
}

void TestDeviceForm::brokenScanKeepsOnlyAStateItBearsOut()
{
    QFETCH(int, before);
    QFETCH(int, afterSlots);
    QFETCH(int, how);
    QFETCH(int, brokenScans);
    QFETCH(QString, shown);
    QFETCH(int, colour);
    // Whatever is not on the bus for the state before is put on after it: three loggers, the
    // ID chip, and a thermometer, found before them.
    const auto putOn = [&](bool idChip, bool others) {
        if (idChip)
            f->addIdChip();
        if (others) {
            // A usual search follows the 0 branch first and reads the low bit of the family code
            // first. That bit is 0 in 0x28 and 1 in the ID chip's 0x81, so the thermometer comes
            // out ahead of it, whatever the order of attaching.
            f->bus->bus->addRomDevice(testbus::makeRom(0x28, 7));
            for (quint64 serial : {0x11, 0x22, 0x33})
                f->addDs1921(serial);
        }
    };
    // Arms the failure for one scan. It has to be called before each scan meant to break; the last
    // poll of the test runs without it and succeeds.
    const auto breakSearch = [&] { f->bus->bus->failSearch(afterSlots, onewire::emu::Bus::SearchFailure(how)); };
    // States 0 and 1 start with everything on the bus, and state 2 with everything but the ID
    // chip. States 3 and 4 start empty; for 3 that is enough, since a bus where nothing answers is
    // shown as a silent line.
    if (before <= 2)
        putOn(before <= 1, true);
    if (before == 4)
        f->bus->bus->setAdapterFault(onewire::emu::Bus::AdapterFault::NoSession);
    // Armed before the panel exists, because for state 0 the scan inside makePanel() is the first
    // of the broken ones.
    if (before == 0)
        breakSearch();
    DeviceForm &panel = f->makePanel();
    int rows = 0;
    // Stays empty unless the adapter was found before. That holds after a silent line or a missing
    // adapter too: their "not determined" goes away together with the state text.
    QString serial;
    if (before > 0) {
        const QStringList texts{QString(), QStringLiteral("Адаптер найден"), QStringLiteral("Неизвестный адаптер"),
                                QStringLiteral("Замыкание линии"), QStringLiteral("Адаптер не найден")};
        QCOMPARE(f->adapterText(), texts.at(before));
        rows = f->list()->count();
        QCOMPARE(rows, before == 1 ? 3 : 0);
        if (before == 1)
            serial = f->serialText();
        // Takes back the fault of state 4 and changes nothing for the others. The next line adds
        // what was missing: the ID chip alone for state 2, everything for 3 and 4, nothing for 1.
        f->bus->bus->setAdapterFault(onewire::emu::Bus::AdapterFault::None);
        putOn(before >= 2, before >= 3);
    }
    // For state 0 one broken scan is already done, so counting starts at 2: with brokenScans at 3
    // the loop runs twice, with 1 not at all. For the other states it runs brokenScans times.
    for (int scan = before > 0 ? 1 : 2; scan <= brokenScans; ++scan) {
        breakSearch();
        panel.poll();
    }
    // Tells these scans apart from a missing adapter: the session has an open handle although the
    // search gave no usable result.
    QVERIFY(panel.tabletSession().handle > 0); // the adapter answered
    QCOMPARE(f->adapterText(), shown);
    QCOMPARE(f->adapterStyle(), colour < 0 ? QString() : stateStyleSheet(colour));
    QCOMPARE(f->serialText(), serial);
    // The rows are kept as they were: a broken scan is no proof that a logger has left.
    QCOMPARE(f->list()->count(), rows);
    QVERIFY(saveWindowGrab(&panel, QStringLiteral("broken-scan-") + QString::fromLatin1(QTest::currentDataTag())));

    panel.poll();
    QCOMPARE(f->adapterText(), QStringLiteral("Адаптер найден"));
    QCOMPARE(f->adapterStyle(), stateStyleSheet(GoodState));
    QCOMPARE(f->serialText().size(), 16);
    QCOMPARE(f->list()->count(), 3);
}

// A scan that has not met the adapter's ID chip (a silent bus, a search broken off before it,
// also after a silent bus, where the panel shows the search again) hands the automatic
// processing no logger; the scan after it does. A search broken off after the ID chip met the
// adapter: the hand-over goes ahead, from the list as it was.
void TestDeviceForm::noHandOverAfterAScanThatToldNothing_data()
{
    QTest::addColumn<bool>("silent");
    // There is no thermometer on the bus in this test, so the first pass finds the ID chip. A
    // break after 10 slots comes before it, and one after 222 comes once it is known.
    QTest::addColumn<int>("breakAfterSlots"); // 0: the search is not broken
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("handed"); // after that scan
    QTest::newRow("silent bus") << true << 0 << QStringLiteral("Замыкание линии") << 1;
    QTest::newRow("search broken off") << false << 10 << QStringLiteral("Адаптер найден") << 1;
    QTest::newRow("silent bus, then a search broken off")
        << true << 10 << QStringLiteral("Идёт поиск адаптера...") << 1;
    // Two instead of one: the ID chip was met before the break, so this scan still hands over the
    // logger that was waiting.
    QTest::newRow("search broken off after the ID chip")
        << false << 192 + 30 << QStringLiteral("Адаптер найден") << 2;
}

void TestDeviceForm::noHandOverAfterAScanThatToldNothing()
{
    QFETCH(bool, silent);
    QFETCH(int, breakAfterSlots);
    QFETCH(QString, shown);
    QFETCH(int, handed);
    f->addIdChip();
    DeviceForm &panel = f->makePanel();
    panel.showPage(7);
    f->addDs1921(0x11);
    f->addDs1921(0x22);
    panel.poll();
    // One logger handed over, one waiting. The waiting one is what the bad scan must hold back or
    // let through.
    QCOMPARE(f->page->handed.size(), 1);
    if (silent) {
        f->bus->bus->setSilent(true);
        panel.poll();
        QCOMPARE(f->adapterText(), QStringLiteral("Замыкание линии"));
        // Stays silent when the row has no broken search. Otherwise the bus answers again, as the
        // next search has to begin before it can break.
        f->bus->bus->setSilent(breakAfterSlots == 0);
    }
    if (breakAfterSlots > 0) {
        // The ID chip is found first, then the loggers.
        f->bus->bus->failSearch(breakAfterSlots, onewire::emu::Bus::SearchFailure::LinkError);
        panel.poll();
    }
    QCOMPARE(f->adapterText(), shown);
    QCOMPARE(f->list()->count(), 2); // kept
    QCOMPARE(f->page->handed.size(), handed);
    f->bus->bus->setSilent(false);
    panel.poll();
    // Two in each row. Where the second logger was held back it goes now; where it had gone
    // already, this good scan must not hand it over again.
    QCOMPARE(f->page->handed.size(), 2);
}

void TestDeviceForm::loggersAttachedOnAnotherPageAreNeverHandedOver()
{
    f->addIdChip();
    auto early = f->addDs1921(0x11);
    DeviceForm &panel = f->makePanel();
    // Met by the next poll while the short page is shown, so together with the first logger it
    // counts as handed out before the automatic page opens.
    f->addDs1921(0x22);
    panel.poll();
    panel.showPage(7);
    panel.poll();
    QCOMPARE(f->page->handed.size(), 0);
    auto late = f->addDs1921(0x33);
    panel.poll();
    // One, not three: the logger attached while the page is open goes, and the two older ones stay
    // where they are.
    QCOMPARE(f->page->handed.size(), 1);
    QCOMPARE(f->page->handed.first().rom, testbus::toEntries(late->rom()));
    // A click on the automatic page asks the page, with the question allowed.
    f->clickRow(0);
    // A click does hand over a logger the polls pass by, here the one in row 0 that was there from
    // the start.
    QCOMPARE(f->page->handed.size(), 2);
    QCOMPARE(f->page->handed.last().rom, testbus::toEntries(early->rom()));
    QVERIFY(f->page->handed.last().ask);
    // On this page a click gives the logger to processing and does not select it.
    QVERIFY(!panel.selectedDevice());
    // With the page at work a click is dropped as well, and is not kept for later: the count does
    // not change.
    f->page->ready = false;
    f->clickRow(1);
    QCOMPARE(f->page->handed.size(), 2);
}

void TestDeviceForm::filePageFreezesThePoll()
{
    f->addIdChip();
    DeviceForm &panel = f->makePanel();
    panel.showPage(1);
    f->addDs1921(0x11);
    // Two changes that a running poll would show at once, a new logger and a silent line. Neither
    // may appear while the file page is open.
    f->bus->bus->setSilent(true);
    panel.poll();
    QCOMPARE(f->adapterText(), QStringLiteral("Адаптер найден"));
    QCOMPARE(f->list()->count(), 0);
    f->bus->bus->setSilent(false);
    panel.showPage(2);
    // Leaving the file page does not scan by itself; the new logger appears with the next poll.
    QCOMPARE(f->list()->count(), 0);
    panel.poll();
    QCOMPARE(f->list()->count(), 1);
    // Loggers met while the file page was shown count as handed out.
    panel.showPage(7);
    panel.poll();
    QCOMPARE(f->page->handed.size(), 0);
}

void TestDeviceForm::pollDoesNotRunInsideItself()
{
    f->addIdChip();
    auto a = f->addDs1921(0x11);
    DeviceForm &panel = f->makePanel();
    f->clickRow(0);
    // One logger leaves and another arrives before the same poll, so the poll opens the box about
    // the lost selection while it is still running.
    f->bus->bus->detach(a.get());
    auto b = f->addDs1921(0x22);
    // Stays -1 if the box never opens, so the check below also proves that the code inside it ran.
    int nestedRows = -1;
    f->dialogs->during(QStringLiteral("Выбранный регистратор был отключен"), [&] {
        f->addDs1921(0x33);
        panel.poll(); // the timer firing inside the box
        nestedRows = f->list()->count();
    });
    panel.poll();
    // One row: the logger attached inside the box was not taken in, so the inner poll returned
    // without a scan.
    QCOMPARE(nestedRows, 1);
    // The outer poll does not list it either, as its own scan was over when the box opened. The
    // next poll finds it.
    QCOMPARE(f->list()->count(), 1);
    panel.poll();
    QCOMPARE(f->list()->count(), 2);
}

void TestDeviceForm::readAndShow()
{
    f->addIdChip();
    auto chip = f->addDs1921(0x11);
    DeviceForm &panel = f->makePanel();
    TabletDevice *device = f->deviceOf(chip->rom());
    f->startMission(device);
    // Moves the fixture's clock and not real time, so the mission has three hours behind it when
    // it is read.
    f->clock->advanceMs(3 * 3600 * 1000);
    bool shownDuringRead = false;
    int steps = 0;
    // Called with the percentage at each step of the read. It is set before the click, since the
    // read is over when clickRow() returns.
    panel.progressDialog()->setStepHook([&](int) {
        shownDuringRead = shownDuringRead || panel.progressDialog()->isVisible();
        if (++steps == 3)
            QVERIFY(saveWindowGrab(panel.progressDialog(), QStringLiteral("reading")));
    });
    f->clickRow(0);
    QVERIFY(shownDuringRead);
    QVERIFY(steps > 1);
    QVERIFY(!panel.progressDialog()->isVisible());
    QCOMPARE(panel.selectedDevice(), device);
    QVERIFY(device->isReadComplete());
    QCOMPARE(f->dialogs->asked.size(), 0);
    QCOMPARE(f->list()->currentRow(), 0);
    QCOMPARE(f->shortState(), QStringLiteral("Регистратор запущен"));
    // The page shows the time to the minute, so the expected text is cut to the same format.
    QCOMPARE(panel.shortPage()->findChild<QLineEdit *>(QStringLiteral("ed_dtDevice"))->text(),
             device->deviceTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    QVERIFY(!panel.isBusy());
    panel.show();
    // The row geometry measured below is final once the window is on the screen and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // A row wider than the list wraps at its spaces and shows whole, serial number and name.
    {
        QListWidget *list = f->list();
        QListWidgetItem *row = list->item(0);
        const QRect shown = list->visualItemRect(row);
        // Item views leave the focus frame margin plus one pixel at each side of the text; both
        // sides are taken off the width left for it.
        const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        // Makes the check below mean something: on one line the text would not fit, so it has to
        // wrap.
        QVERIFY(list->fontMetrics().horizontalAdvance(row->text()) + margin > list->viewport()->width());
        const int room = list->viewport()->width();
        // The height of 10000 is just a bound that is never reached, so that the width alone
        // decides where the text wraps and the result tells how high it has to be.
        const QRect needed = list->fontMetrics().boundingRect(QRect(0, 0, room - margin, 10000),
                                                              Qt::TextWordWrap, row->text());
        QVERIFY2(needed.height() <= shown.height() && shown.right() < room,
                 qPrintable(QStringLiteral("%1 high, shown %2x%3 in %4").arg(needed.height())
                                .arg(shown.width()).arg(shown.height()).arg(room)));
    }
    QVERIFY(saveWindowGrab(&panel, QStringLiteral("read")));
}

void TestDeviceForm::alreadyCompleteShownWithoutTheDialog()
{
    f->addIdChip();
    f->addDs1921(0x11);
    DeviceForm &panel = f->makePanel();
    f->clickRow(0);
    int steps = 0;
    panel.progressDialog()->setStepHook([&](int) { ++steps; });
    // Emptied after the first read, so that an empty trace after the second click means that not a
    // single exchange took place on the bus.
    f->bus->bus->clearTrace();
    f->clickRow(0);
    QCOMPARE(steps, 0);
    QCOMPARE(f->bus->bus->trace().size(), 0);
    QVERIFY(panel.selectedDevice());
    QCOMPARE(f->dialogs->asked.size(), 0);
    // Read again: from the start, through the dialog.
    panel.sl_reloadDevice();
    // A reload steps through the dialog although the logger was complete, so the data held was not
    // simply shown again.
    QVERIFY(steps > 1);
    QVERIFY(panel.selectedDevice()->isReadComplete());
}

void TestDeviceForm::cancelDuringTheRead_data()
{
    QTest::addColumn<int>("how"); // 0 the button, 1 the title bar, 2 Escape
    QTest::newRow("button") << 0;
    QTest::newRow("title bar") << 1;
    QTest::newRow("Escape") << 2;
}

void TestDeviceForm::cancelDuringTheRead()
{
    QFETCH(int, how);
    f->addIdChip();
    f->addDs1921(0x11);
    DeviceForm &panel = f->makePanel();
    LoadingForm *dialog = panel.progressDialog();
    int steps = 0;
    dialog->setStepHook([&](int) {
        // Acts once, at the fourth step, when the read is under way and far from its end.
        if (++steps != 4)
            return;
        if (how == 0) {
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("bt_cancel")), Qt::LeftButton);
        } else if (how == 1) {
            dialog->close();
        } else {
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
    });
    f->clickRow(0);
    // Still four: the cancelled read took no further step.
    QCOMPARE(steps, 4);
    QVERIFY(!dialog->isVisible());
    QVERIFY(!panel.selectedDevice());
    QCOMPARE(f->list()->currentRow(), -1);
    // Cancelling is the user's own wish, so it must not be reported as a failed read.
    QCOMPARE(f->dialogs->asked.size(), 0);
    QCOMPARE(f->shortState(), QStringLiteral("Регистратор не выбран"));
    // The logger stays in the session after a cancel, with its data incomplete; that is what lets
    // the next click read it again.
    TabletDevice *device = panel.tabletSession().devices.first();
    QVERIFY(!device->isReadComplete());
    // Chosen again, it is read from the start.
    steps = 0;
    dialog->setStepHook([&](int percent) {
        if (++steps == 1)
            QCOMPARE(percent, 0);
    });
    f->clickRow(0);
    // Went past the step where the first attempt stopped.
    QVERIFY(steps > 4);
    QCOMPARE(panel.selectedDevice(), device);
    QVERIFY(device->isReadComplete());
}

void TestDeviceForm::loggerPulledDuringTheRead()
{
    f->addIdChip();
    auto chip = f->addDs1921(0x11);
    DeviceForm &panel = f->makePanel();
    TabletDevice *device = f->deviceOf(chip->rom());
    // Armed before the click: the chip leaves the bus by itself in the middle of the read, where
    // the test has no chance to act.
    f->bus->bus->leaveAfterBytes(chip.get(), 400);
    f->clickRow(0);
    QCOMPARE(f->askedTexts(), QStringList{"Ошибка при чтении данных с регистратора!"});
    QCOMPARE(f->dialogs->asked.first().title, QStringLiteral("Ошибка"));
    QVERIFY(!panel.selectedDevice());
    QVERIFY(!device->isReadComplete());
    QVERIFY(!panel.progressDialog()->isVisible());
    // The object stays until the next poll; then it goes, with no further message.
    QCOMPARE(f->deviceOf(chip->rom()), device);
    panel.poll();
    QVERIFY(!f->deviceOf(chip->rom()));
    QCOMPARE(f->dialogs->asked.size(), 1);
}

void TestDeviceForm::identificationFails_data()
{
    QTest::addColumn<bool>("protectedDs1922");
    QTest::addColumn<QString>("text");
    QTest::newRow("DS1921 that does not answer") << false << "Ошибка! Не удаётся прочитать регистратор.";
    QTest::newRow("DS1922 with a read password")
        << true << "Не удаётся прочитать регистратор. Возможно, он защищён паролем.";
}

void TestDeviceForm::identificationFails()
{
    QFETCH(bool, protectedDs1922);
    QFETCH(QString, text);
    f->addIdChip();
    DeviceForm &panel = f->makePanel();
    TabletDevice *device = nullptr;
    std::shared_ptr<onewire::emu::RomDevice> chip;
    if (protectedDs1922) {
        auto ds1922 = f->addDs1922(0x44);
        // Set before the poll below makes the logger's object, so the panel meets a chip that is
        // already protected.
        ds1922->setPasswords(QByteArray("secret12"), QByteArray("secret34"), true);
        chip = ds1922;
        panel.poll();
        device = f->deviceOf(chip->rom());
    } else {
        // A DS1921 that gave no presence when its object was made knows no model, and
        // identifies itself again when it is chosen.
        chip = f->addDs1921(0x11);
        f->bus->bus->failPresence(1000);
        device = TabletDeviceFactory::instance().create(testbus::toEntries(chip->rom()),
                                                        &panel.tabletSession());
        panel.tabletSession().devices.append(device);
        QVERIFY(device->modelName().isEmpty());
        // Presence fails while the object is made, so it learns no model. It has to work again for
        // the poll, which would otherwise find nobody on the bus, and it fails once more before
        // the click.
        f->bus->bus->clearFaults();
        // A second logger changes the list. A poll that changes nothing leaves the rows as they
        // are, and the object appended by hand above needs a row to be clicked.
        f->addDs1921(0x12);
        panel.poll();
        f->bus->bus->failPresence(1000);
    }
    QVERIFY(device);
    const int row = panel.listedDevices().indexOf(panel.tabletSession().indexOf(device));
    // Checked before the click, as indexOf() gives -1 for a logger that is not listed.
    QVERIFY(row >= 0);
    f->clickRow(row);
    QCOMPARE(f->askedTexts(), QStringList{text});
    QCOMPARE(f->dialogs->asked.first().title, QStringLiteral("Ошибка"));
    QVERIFY(!panel.selectedDevice());
    QVERIFY(!panel.progressDialog()->isVisible());
    QVERIFY(!panel.isBusy());
    QCOMPARE(f->list()->currentRow(), -1);
    // The object stays and can be chosen again.
    QCOMPARE(f->deviceOf(chip->rom()), device);
    f->bus->bus->clearFaults();
    // The protected chip keeps its passwords, so choosing it again would fail again. The other one
    // answers once the faults are cleared.
    if (!protectedDs1922) {
        f->clickRow(row);
        QCOMPARE(panel.selectedDevice(), device);
        QVERIFY(device->isReadComplete());
        // Still the one message from the first attempt; the second added none.
        QCOMPARE(f->dialogs->asked.size(), 1);
    }
}

void TestDeviceForm::loadAndPollIdleDuringARead()
{
    f->addIdChip();
    auto a = f->addDs1921(0x11);
    auto b = f->addDs1921(0x22);
    DeviceForm &panel = f->makePanel();
    TabletDevice *first = f->deviceOf(a->rom());
    TabletDevice *second = f->deviceOf(b->rom());
    int steps = 0;
    bool busyInside = false;
    panel.progressDialog()->setStepHook([&](int) {
        // Acts once, in the middle of the read, and lets the other steps pass.
        if (++steps != 2)
            return;
        busyInside = panel.isBusy();
        panel.loadDevice(second); // nothing happens
        // A logger leaves and another comes while the read runs. If the poll in here worked, the
        // object of the one that left would be gone afterwards.
        f->bus->bus->detach(b.get());
        f->addDs1921(0x33);
        panel.poll(); // idle while the read runs
    });
    f->clickRow(panel.listedDevices().indexOf(panel.tabletSession().indexOf(first)));
    QVERIFY(busyInside);
    QCOMPARE(f->askedTexts(), QStringList());
    QCOMPARE(panel.selectedDevice(), first);
    QVERIFY(first->isReadComplete());
    QVERIFY(!second->isReadComplete());
    // Still the two loggers of the beginning. The count cannot tell them from the new pair, so the
    // next check looks up the one that was detached.
    QCOMPARE(f->list()->count(), 2);
    QCOMPARE(f->deviceOf(b->rom()), second);
    QCOMPARE(f->dialogs->asked.size(), 0);
    panel.poll();
    // Again two, after one row went and one came.
    QCOMPARE(f->list()->count(), 2);
    QVERIFY(!f->deviceOf(b->rom()));
    QCOMPARE(panel.selectedDevice(), first);

    // The result message of a failed read is shown while busy too: a poll there is idle.
    auto c = f->bus->bus->devices().back();
    const int cRow = panel.listedDevices().indexOf(panel.tabletSession().indexOfRom(testbus::toEntries(c->rom())));
    panel.progressDialog()->setStepHook(nullptr);
    // The chip leaves during its own read, so the click below ends in the error box, where the
    // nested poll is tried.
    f->bus->bus->leaveAfterBytes(c.get(), 200);
    f->dialogs->during(QStringLiteral("Ошибка при чтении данных с регистратора!"), [&] {
        QVERIFY(panel.isBusy());
        panel.poll();
    });
    f->clickRow(cRow);
    // The chip is off the bus but its row is still there, which shows that the poll inside the box
    // did nothing. The poll after it takes the row away.
    QCOMPARE(f->list()->count(), 2);
    // Choosing another logger gave up the earlier selection, and a failed read does not bring it
    // back.
    QVERIFY(!panel.selectedDevice());
    panel.poll();
    QCOMPARE(f->list()->count(), 1);
}

void TestDeviceForm::enterOnARowActsLikeAClick()
{
    f->addIdChip();
    f->addDs1921(0x11);
    f->addDs1921(0x22);
    DeviceForm &panel = f->makePanel();
    panel.show();
    int reads = 0;
    int last = -1;
    panel.progressDialog()->setStepHook([&](int percent) {
        // Counts the starts of reads: a step at 0 counts unless the step before was 0 too. From
        // last = -1, the steps 0, 0, 50, 100, 0 give two reads.
        reads += percent == 0 && last != 0;
        last = percent;
    });
    f->list()->setFocus();
    f->list()->setCurrentRow(1);
    QTest::keyClick(f->list(), Qt::Key_Return);
    QCOMPARE(reads, 1);
    QCOMPARE(panel.selectedDevice(), panel.tabletSession().devices.at(1));
    // One mouse click reads once.
    const QRect rect = f->list()->visualItemRect(f->list()->item(0));
    // Sent to the viewport, because that is the widget of an item view that receives the mouse;
    // the row's rectangle is in its coordinates as well.
    QTest::mouseClick(f->list()->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(reads, 2);
    QCOMPARE(panel.selectedDevice(), panel.tabletSession().devices.at(0));
}

void TestDeviceForm::destructionHandsPagesNoLogger()
{
    f->addIdChip();
    f->addDs1921(0x11);
    DeviceForm &panel = f->makePanel();
    f->clickRow(0);
    QVERIFY(panel.selectedDevice());
    ShortForm *shortPage = panel.shortPage();
    QLineEdit *state = shortPage->findChild<QLineEdit *>(QStringLiteral("ed_state"));
    QString stateAtEnd;
    // A widget emits destroyed() before it deletes its children, so the line edit can still be
    // read here. After reset() it is gone, hence the copy of its text.
    QObject::connect(shortPage, &QObject::destroyed, [&] { stateAtEnd = state->text(); });
    f->panel.reset();
    // Shows that the page was told of the loss before it was destroyed, so it did not go down
    // still holding a logger. The string would be empty had the signal not come.
    QCOMPARE(stateAtEnd, QStringLiteral("Регистратор не выбран"));
}

void TestDeviceForm::processingThatEmptiesTheSelectedLoggerDeselectsIt_data()
{
    QTest::addColumn<QString>("emptied"); // when processing empties the image
    QTest::newRow("while processed") << "during";
    QTest::newRow("when processing ends later") << "after";
    QTest::newRow("not at all") << "";
}

void TestDeviceForm::processingThatEmptiesTheSelectedLoggerDeselectsIt()
{
    QFETCH(QString, emptied);
    f->addIdChip();
    f->addDs1921(0x11);
    DeviceForm &panel = f->makePanel();
    // A click on this page selects and reads the logger. On the automatic page it would hand it
    // over instead, so the selection has to be made first.
    panel.showPage(DeviceForm::StatePage);
    f->clickRow(0);
    TabletDevice *device = panel.selectedDevice();
    QVERIFY(device && device->isReadComplete());
    // Called when the panel hands over a logger, inside the click below, so what it does to the
    // data is done before the click returns.
    f->page->onProcess = [&](TabletDevice *processed) {
        if (emptied == QLatin1String("during"))
            processed->clearData();
        // Processing that ends later keeps the logger in work meanwhile.
        f->page->ready = emptied != QLatin1String("after");
    };
    panel.showPage(DeviceForm::AutoProcessingPage);
    f->clickRow(0);
    QCOMPARE(f->page->handed.size(), 1);
    // Emptied during processing, the logger is deselected as soon as the click is over. In the
    // other two rows it is still selected at this point.
    QCOMPARE(panel.selectedDevice() == device, emptied != QLatin1String("during"));
    if (emptied == QLatin1String("after")) {
        device->clearData(); // as processing does when its comment prompt is answered
        f->page->ready = true;
    }
    // No poll runs in between: changing the page is itself enough for the panel to notice that the
    // selected logger has lost its data.
    panel.showPage(DeviceForm::StatePage);
    auto *link = panel.statePage()->findChild<QLineEdit *>(QStringLiteral("ed_state_link"));
    if (emptied.isEmpty()) {
        QCOMPARE(panel.selectedDevice(), device);
        QCOMPARE(link->text(), QStringLiteral("Успешно"));
        return;
    }
    QVERIFY(!panel.selectedDevice());
    QCOMPARE(link->text(), QStringLiteral("Регистратор не выбран"));
    QCOMPARE(f->list()->currentRow(), -1);
    f->dialogs->asked.clear();
    // A command given now must find no logger: it answers with the message and does not act on the
    // emptied one.
    panel.sl_saveCurrentDevice();
    QCOMPARE(f->dialogs->askedTexts(), QStringList{QStringLiteral("Регистратор не выбран")});
}

// Builds the application object that widgets need and runs the slots. The moc file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestDeviceForm)
#include "tst_deviceform.moc"
