// The main window walked through every menu entry on the demo bus: pages and their check
// marks, the logger commands, the file side, the preferences and the information windows.

#include "tests/app/appfixture.h"

#include "devices/chartdata.h"
#include "devices/tabletdevice.h"
#include "documents/tabletdevice_data.h"
#include "foundation/humidityformat.h"
#include "foundation/temperatureformat.h"
#include "processing/fileform.h"
#include "tests/support/testtime.h"
#include "tests/support/windowgrab.h"
#include "workspace/deviceform.h"
#include "workspace/stateform.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>

#include <algorithm>

namespace {

// Drives the main window only through its named actions, then compares what they change: check
// marks, the stacked widget's index, the page numbers of the two panels, the settings and format
// singletons, and the settings file's bytes. Each test gets its own fixture in init() and builds
// the window itself, so that it can first move the clock. File dialogs are scripted: answerFile()
// has to run before the action that asks, and the questions gather in the asked list. Opened
// addresses gather in the same way, so a test clears either list when it wants to count afresh.
const char *const pageActions[] = {"a_device_short", "a_device_state", "a_device_curve",
                                   "a_device_autoProg", "a_file_info", "a_file_curve",
                                   "a_file_processing", "a_file_validation"};

// Expected wherever a chip has no page of its own, and from the buttons that open the site.
// Addresses are compared whole as QUrl, so a changed character here fails supportedModels() and
// makerAndReaderLinks() together.
const QString catalogue = QStringLiteral(
    "https://www.analog.com/en/resources/technical-articles/"
    "overview-of-ibuttonreg-sensors-and-temperaturehumidity-data-loggers.html");

} // namespace

// A slot whose name ends in _data fills the rows for the slot of the same name without the ending;
// QtTest then runs that slot once per row, with init() and cleanup() around each run. A test
// therefore can't count on anything another test or row has done to the window.
class TestMainForm : public QObject
{
    Q_OBJECT

    std::unique_ptr<app::Fixture> f;

    QStringList checkedPageActions() const
    {
        // Returns all the checked names and not just the first, so comparing with a one-item list
        // proves two things at once: the expected entry is checked, and no other page entry is.
        QStringList names;
        for (const char *name : pageActions) {
            if (f->action(name)->isChecked())
                names << QString::fromLatin1(name);
        }
        return names;
    }

    // Searched for by object name at each call, because every test makes a new window and a kept
    // pointer would outlive the old one. The window must have been made first.
    QStackedWidget *stack() const { return f->window->findChild<QStackedWidget *>(QStringLiteral("stackedWidget")); }

    bool enabled(const char *name) const { return f->action(name)->isEnabled(); }

    // The group's members that are checked.
    QStringList checkedOf(const QStringList &group) const
    {
        // The result keeps the order of the group passed in. A one-item expected list thus also
        // shows that the group is exclusive.
        QStringList names;
        for (const QString &name : group) {
            if (f->action(qPrintable(name))->isChecked())
                names << name;
        }
        return names;
    }

    TabletDevice *readLogger(const QString &model) { return f->readLogger(model); }

private slots:
    void init()
    {
        // The expected values in the data rows count from the defaults of a first start. The
        // Fahrenheit row, for instance, expects 4 decimals because nothing before it in the same
        // run has chosen fewer.
        f = std::make_unique<app::Fixture>();
        // A failed check in init() makes QtTest leave out the test itself, so a missing demo bus
        // is reported here and not as a crash further on.
        QVERIFY(f->bus);
    }
    // Runs after a failed test too. Emptying the pointer here matters because the assignment in
    // init() would build the new fixture before it destroyed the old one, and two would exist for
    // a moment.
    void cleanup() { f.reset(); }

    void startState()
    {
        MainForm &w = f->makeWindow();
        QCOMPARE(w.windowTitle(), QStringLiteral("VL Station v1.17"));
        QCOMPARE(w.size(), QSize(941, 564));
        QCOMPARE(stack()->count(), 2);
        // The cast is needed because QCOMPARE takes two values of one type, and widget() returns a
        // plain QWidget pointer. Index 0 is the logger side and 1 the file side; the other tests
        // rely on these numbers.
        QCOMPARE(stack()->widget(0), static_cast<QWidget *>(w.devicePanel()));
        QCOMPARE(stack()->widget(1), static_cast<QWidget *>(w.filePanel()));
        QCOMPARE(stack()->currentIndex(), 0);
        // Page 2 is the one a_device_short leads to, as its row in pages_data() says, so the page
        // and the check mark agree from the start.
        QCOMPARE(w.devicePanel()->currentPage(), 2);
        QCOMPARE(checkedPageActions(), QStringList{"a_device_short"});
        // The logger commands are enabled although no logger is chosen yet;
        // commandsWithoutALogger() checks that they then answer with a box.
        QVERIFY(enabled("a_device_newMission") && enabled("a_device_stopMission") && enabled("a_device_save"));
        QVERIFY(!enabled("a_file_export"));
        QVERIFY(!enabled("a_password_set"));
        QVERIFY(!f->action("a_password_enable")->isChecked());
        // The defaults of a first start, and no settings file written.
        QVERIFY(f->action("a_sensType_vl")->isChecked());
        QCOMPARE(checkedOf({"a_temperature_d1", "a_temperature_d2", "a_temperature_d3"}), QStringList{"a_temperature_d1"});
        QCOMPARE(checkedOf({"a_temperature_p1", "a_temperature_p2", "a_temperature_p3", "a_temperature_p4"}),
                 QStringList{"a_temperature_p4"});
        QCOMPARE(checkedOf({"a_humidity_p1", "a_humidity_p2", "a_humidity_p3", "a_humidity_p4"}),
                 QStringList{"a_humidity_p4"});
        QVERIFY(!f->action("a_autoiSave_addComment")->isChecked());
        QCOMPARE(checkedOf({"a_pdf_black", "a_pdf_colourful"}), QStringList{"a_pdf_colourful"});
        QCOMPARE(checkedOf({"a_language_en", "a_language_ru"}), QStringList{"a_language_ru"});
        // These are the values behind the entries checked above: a_temperature_d1 goes with unit
        // 0, and the two p4 entries go with 4 decimals. Marks and formats are set apart from each
        // other, so both are compared.
        QCOMPARE(TemperatureFormat::instance().unit, 0);
        QCOMPARE(TemperatureFormat::instance().decimals, 4);
        QCOMPARE(HumidityFormat::instance().decimals, 4);
        QVERIFY(!QFile::exists(f->settingsPath()));
        QVERIFY(f->dialogs->asked.isEmpty());
        // Four loggers listed from the demo bus.
        QCOMPARE(w.devicePanel()->listedDevices().size(), 4);
        QVERIFY(saveWindowGrab(&w, QStringLiteral("start")));
    }

    void pages_data()
    {
        // stackPage is the side shown, 0 for the logger and 1 for the file. devicePage is 1 in
        // every file row, since the logger panel goes to its cleared page while the file side is
        // shown. A filePage of -1 means that the file panel's page is not checked. Export is
        // expected only on the file's information and curve pages.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("stackPage");
        QTest::addColumn<int>("devicePage");
        QTest::addColumn<int>("filePage");
        QTest::addColumn<bool>("exportEnabled");
        QTest::newRow("short") << "a_device_short" << 0 << 2 << -1 << false;
        QTest::newRow("state") << "a_device_state" << 0 << 3 << -1 << false;
        QTest::newRow("curve") << "a_device_curve" << 0 << 4 << -1 << false;
        QTest::newRow("automatic") << "a_device_autoProg" << 0 << 7 << -1 << false;
        QTest::newRow("file information") << "a_file_info" << 1 << 1 << 2 << true;
        QTest::newRow("file curve") << "a_file_curve" << 1 << 1 << 3 << true;
        QTest::newRow("file conversion") << "a_file_processing" << 1 << 1 << 6 << false;
        QTest::newRow("signature check") << "a_file_validation" << 1 << 1 << 7 << false;
    }

    // Every page entry, from the logger side and from the file side, and chosen twice.
    void pages()
    {
        QFETCH(QString, action);
        QFETCH(int, stackPage);
        QFETCH(int, devicePage);
        QFETCH(int, filePage);
        QFETCH(bool, exportEnabled);
        MainForm &w = f->makeWindow();
        // Keeps the bytes alive for the whole loop below, whose list holds only a bare pointer
        // into them. Calling toLatin1() inside the braces would leave that pointer dangling before
        // the first round.
        const QByteArray self = action.toLatin1();
        // Three starting points: a logger page, a file page, and the page under test itself. In
        // the third round the action is triggered twice running; a plain checkable QAction would
        // lose its mark at the second trigger, so the check below shows that a page entry keeps
        // it.
        for (const char *from : {"a_device_curve", "a_file_curve", self.constData()}) {
            f->action(from)->trigger();
            f->action(qPrintable(action))->trigger();
            QCOMPARE(checkedPageActions(), QStringList{action});
            QCOMPARE(stack()->currentIndex(), stackPage);
            QCOMPARE(w.devicePanel()->currentPage(), devicePage);
            // In the logger rows the file panel's page depends on the round, as coming from
            // a_file_curve may leave it on another page than before, so no single number could be
            // expected.
            if (filePage >= 0)
                QCOMPARE(w.filePanel()->currentPage(), filePage);
            // The three logger commands depend on the side alone. Export does not: it is also
            // disabled on two file pages, conversion and signature check, which is why it has a
            // column of its own.
            const bool loggerSide = stackPage == 0;
            QCOMPARE(enabled("a_device_newMission"), loggerSide);
            QCOMPARE(enabled("a_device_stopMission"), loggerSide);
            QCOMPARE(enabled("a_device_save"), loggerSide);
            QCOMPARE(enabled("a_file_export"), exportEnabled);
        }
        QVERIFY(f->dialogs->asked.isEmpty());
        QVERIFY(saveWindowGrab(&w, QStringLiteral("page-") + action));
    }

    // No menu entry leads to a histogram or alarm-log table page.
    void noHistogramOrTablePage()
    {
        MainForm &w = f->makeWindow();
        // Goes through every action found under the window and not a fixed list, so a newly added
        // entry is covered without a change here. Whether an action is enabled is asked when its
        // turn comes, as the ones triggered earlier may have changed that.
        for (QAction *action : w.findChildren<QAction *>()) {
            if (action->menu() || action->isSeparator() || !action->isEnabled())
                continue;
            // These entries open separate windows or show the restart notice instead of choosing a
            // page, so they are left to their own tests.
            if (action->objectName().startsWith(QLatin1String("a_info_")) ||
                action->objectName().startsWith(QLatin1String("a_language_")) ||
                action->objectName().startsWith(QLatin1String("a_password_")))
                continue;
            // An empty file name counts as a cancelled dialog. It is queued before each trigger
            // because the loop doesn't know which actions will ask for a file.
            f->dialogs->answerFile(QString());
            action->trigger();
            // The forbidden numbers are the gaps in pages_data(): its rows use 2, 3, 4 and 7 for
            // the logger panel and 2, 3, 6 and 7 for the file panel.
            QVERIFY(w.devicePanel()->currentPage() != 5 && w.devicePanel()->currentPage() != 6);
            QVERIFY(w.filePanel()->currentPage() != 4 && w.filePanel()->currentPage() != 5);
        }
    }

    void commandsWithoutALogger_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("box");
        // The expected text means that no logger is chosen. It is compared letter by letter with
        // the box, so a change of wording has to be made in both places.
        QTest::newRow("new mission") << "a_device_newMission" << "Регистратор не выбран";
        QTest::newRow("stop") << "a_device_stopMission" << "Регистратор не выбран";
        QTest::newRow("save") << "a_device_save" << "Регистратор не выбран";
    }

    // The commands reach the panel, which answers that nothing is chosen; no page changes.
    void commandsWithoutALogger()
    {
        QFETCH(QString, action);
        QFETCH(QString, box);
        f->makeWindow();
        f->action(qPrintable(action))->trigger();
        // The count comes first for a second reason: QCOMPARE leaves the test on failure, so
        // first() is never called on an empty list.
        QCOMPARE(f->dialogs->asked.size(), 1);
        QCOMPARE(f->dialogs->asked.first().text, box);
        QCOMPARE(checkedPageActions(), QStringList{"a_device_short"});
        QCOMPARE(stack()->currentIndex(), 0);
    }

    void openCancelledStaysOnTheFileSide()
    {
        MainForm &w = f->makeWindow();
        // The empty name plays the user who cancels. The window has moved to the file side and its
        // information page all the same, with export enabled, while the missing snapshot at the
        // end shows that no file was opened.
        f->dialogs->answerFile(QString());
        f->action("a_file_open")->trigger();
        QCOMPARE(f->dialogs->asked.size(), 1);
        QCOMPARE(f->dialogs->asked.first().kind, QStringLiteral("open"));
        QCOMPARE(stack()->currentIndex(), 1);
        QCOMPARE(checkedPageActions(), QStringList{"a_file_info"});
        QVERIFY(enabled("a_file_export"));
        QVERIFY(!enabled("a_device_save"));
        // Page 1 is the cleared page, which the logger panel takes as soon as the file side is
        // shown, even with no file opened.
        QCOMPARE(w.devicePanel()->currentPage(), 1);
        QVERIFY(!w.filePanel()->snapshot());
    }

    // A logger read on the demo bus, saved as a data file from the menu and opened again on
    // the file side.
    void readSaveAndOpen()
    {
        MainForm &w = f->makeWindow();
        TabletDevice *device = readLogger(QStringLiteral("DS1921G"));
        QVERIFY(device);
        QVERIFY(device->isReadComplete());
        QVERIFY(device->isMissionRunning());
        QVERIFY(device->isRollover());
        // Identity and comment are copied now, while the logger is on show. The comparison with
        // the opened file comes after the switch to the file side, and with copies it does not
        // have to touch the device object again.
        const QString rom = device->romString();
        const QString comment = device->comment();
        QCOMPARE(comment, QStringLiteral("Demo: cold room, ring log"));
        f->action("a_device_state")->trigger();
        QVERIFY(saveWindowGrab(&w, QStringLiteral("state-DS1921G")));
        f->action("a_device_curve")->trigger();
        QVERIFY(saveWindowGrab(&w, QStringLiteral("curve-DS1921G")));
        f->dialogs->asked.clear();

        const QString path = f->dir.path() + QStringLiteral("/cold room.vld");
        // The answer holds both the path and the chosen filter. It must be in place before the
        // trigger, because the dialog is asked for during the trigger itself.
        f->dialogs->answerFile(path, QStringLiteral("Бинарный (*.vld)"));
        f->action("a_device_save")->trigger();
        QVERIFY(QFile::exists(path));
        QCOMPARE(f->boxes().last(), QStringLiteral("Информация: Сохранение завершено"));
        // Saving leaves the user on the page where it was chosen, unlike opening, which moves to
        // the file side below.
        QCOMPARE(checkedPageActions(), QStringList{"a_device_curve"});

        f->dialogs->asked.clear();
        f->dialogs->answerFile(path, QStringLiteral("Бинарный (*.vld)"));
        f->action("a_file_open")->trigger();
        QCOMPARE(stack()->currentIndex(), 1);
        QCOMPARE(checkedPageActions(), QStringList{"a_file_info"});
        QVERIFY(w.filePanel()->snapshot());
        // The serial number and the comment must survive the way through the file unchanged. The
        // snapshot answers the same questions as a logger does, and isDevice() is what tells the
        // two apart.
        QCOMPARE(w.filePanel()->snapshot()->romString(), rom);
        QCOMPARE(w.filePanel()->snapshot()->comment(), comment);
        QVERIFY(!w.filePanel()->snapshot()->isDevice());
        QVERIFY(saveWindowGrab(&w, QStringLiteral("file-information")));
        f->action("a_file_curve")->trigger();
        QVERIFY(saveWindowGrab(&w, QStringLiteral("file-curve")));

        // Back on the logger side the panel polls again and still lists the loggers.
        f->action("a_device_short")->trigger();
        // Called directly so that the list is up to date for the next line, with no waiting in the
        // test.
        w.devicePanel()->poll();
        QCOMPARE(w.devicePanel()->listedDevices().size(), 4);
    }

    void demoLoggerStates_data()
    {
        QTest::addColumn<int>("days");
        QTest::newRow("now") << 0;
        QTest::newRow("a year on") << 365;
        QTest::newRow("ten years on") << 3650;
    }

    // The demo bus holds the loggers in the states its notes promise, however long after it
    // was written the program runs on it.
    void demoLoggerStates()
    {
        QFETCH(int, days);
        // The clock moves before the window is made and before a logger is read, so everything
        // read below is seen from the later time.
        f->clock->advanceMs(days * kDayMs);
        f->makeWindow();
        TabletDevice *ring = readLogger(QStringLiteral("DS1921G"));
        QVERIFY(ring && ring->isReadComplete());
        QVERIFY(ring->isMissionRunning());
        QVERIFY(ring->isRollover());
        // With rollover the log goes on past its capacity and new samples replace the oldest. A
        // count above the capacity proves that this has really happened, which the two flags alone
        // would not.
        QVERIFY(ring->missionSampleCount() > ring->capacity());
        // The log still swings: its samples are not all alike.
        const ChartData *series = ring->chart(0);
        // The emptiness check also guards the next step: minmax_element on an empty range returns
        // the end iterator twice, and reading through it would be undefined.
        QVERIFY(series && !series->values.isEmpty());
        const auto range = std::minmax_element(series->values.cbegin(), series->values.cend());
        // Identical samples would give a spread of 0, so the limit of 3.0 tells a living log from
        // a flat one.
        QVERIFY(*range.second - *range.first > 3.0);
        TabletDevice *full = readLogger(QStringLiteral("DS1922L"));
        QVERIFY(full && full->isReadComplete());
        QVERIFY(!full->isMissionRunning());
        QVERIFY(!full->isRollover());
        // A full log without rollover: the count stops exactly at the capacity and the mission is
        // over, so the later rows of the data table must give the same count.
        QCOMPARE(full->missionSampleCount(), full->capacity());
        TabletDevice *none = readLogger(QStringLiteral("DS1923"));
        QVERIFY(none && none->isReadComplete());
        QVERIFY(!none->isMissionRunning());
        QCOMPARE(none->missionSampleCount(), 0);
        TabletDevice *storage = readLogger(QStringLiteral("DS1925L"));
        QVERIFY(storage && storage->isReadComplete());
        QVERIFY(storage->hasClockControl());
        QVERIFY(storage->isClockStopped());
        QVERIFY(!storage->isMissionRunning());
        // One fixed time serves all three rows. The logger's clock stands still, so it reads the
        // same after 0, 365 or 3650 days of the test's clock; a running one would differ from row
        // to row.
        QCOMPARE(storage->deviceTime(), QDateTime(QDate(2026, 11, 22), QTime(9, 1, 1), Qt::UTC));
    }

    void settingsActions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("group");
        QTest::addColumn<int>("unit");     // expected TemperatureFormat::unit, -1 unchanged
        QTest::addColumn<int>("tDecimals");
        QTest::addColumn<int>("hDecimals");
        QTest::addColumn<int>("pdfColour");
        const QStringList units{"a_temperature_d1", "a_temperature_d2", "a_temperature_d3"};
        const QStringList tDec{"a_temperature_p1", "a_temperature_p2", "a_temperature_p3", "a_temperature_p4"};
        const QStringList hDec{"a_humidity_p1", "a_humidity_p2", "a_humidity_p3", "a_humidity_p4"};
        const QStringList pdf{"a_pdf_black", "a_pdf_colourful"};
        // A row changes just one value from the defaults, which are unit 0, 4 decimals for both
        // quantities and PDF colour 1. The default entries themselves have no rows: choosing one
        // at the start changes nothing, so no file would be written for the test to compare.
        QTest::newRow("Fahrenheit") << "a_temperature_d2" << units << 1 << 4 << 4 << 1;
        QTest::newRow("Kelvin") << "a_temperature_d3" << units << 2 << 4 << 4 << 1;
        QTest::newRow("temperature 0.0") << "a_temperature_p1" << tDec << 0 << 1 << 4 << 1;
        QTest::newRow("temperature 0.00") << "a_temperature_p2" << tDec << 0 << 2 << 4 << 1;
        QTest::newRow("temperature 0.000") << "a_temperature_p3" << tDec << 0 << 3 << 4 << 1;
        QTest::newRow("humidity 0.0") << "a_humidity_p1" << hDec << 0 << 4 << 1 << 1;
        QTest::newRow("humidity 0.00") << "a_humidity_p2" << hDec << 0 << 4 << 2 << 1;
        QTest::newRow("humidity 0.000") << "a_humidity_p3" << hDec << 0 << 4 << 3 << 1;
        QTest::newRow("black and white") << "a_pdf_black" << pdf << 0 << 4 << 4 << 0;
    }

    // A choice checks its entry alone, sets the display formats, writes the settings file
    // once; the same choice again writes nothing.
    void settingsActions()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, group);
        QFETCH(int, unit);
        QFETCH(int, tDecimals);
        QFETCH(int, hDecimals);
        QFETCH(int, pdfColour);
        f->makeWindow();
        TabletDevice *device = readLogger(QStringLiteral("DS1921G"));
        QVERIFY(device);
        // The state page is opened first so that the end of the test can tell whether a choice
        // throws the user off the page or drops the chosen logger.
        f->action("a_device_state")->trigger();
        f->action(qPrintable(action))->trigger();
        QCOMPARE(checkedOf(group), QStringList{action});
        QCOMPARE(TemperatureFormat::instance().unit, unit);
        QCOMPARE(TemperatureFormat::instance().decimals, tDecimals);
        QCOMPARE(HumidityFormat::instance().decimals, hDecimals);
        const Settings &s = Settings::instance();
        QCOMPARE(s.temperatureUnit, unit);
        // The settings store the index of the choice and the formats the number of digits, one
        // more. In the row "temperature 0.00" the format has 2 decimals and the settings hold 1;
        // the default of 4 is stored as 3.
        QCOMPARE(s.temperatureDecimals, tDecimals - 1);
        QCOMPARE(s.humidityDecimals, hDecimals - 1);
        QCOMPARE(s.pdfColour, pdfColour);
        // The file must equal the settings in memory byte for byte, which shows that it was
        // written after the change and not before it.
        QCOMPARE(f->settingsBytes(), s.serialize());
        QVERIFY(f->dialogs->asked.isEmpty());
        // The state page was shown anew: the logger stays on it.
        QCOMPARE(f->window->devicePanel()->currentPage(), 3);
        // Compares pointers, so it must be the very same device object that is still selected, not
        // another one read for the same logger.
        QCOMPARE(f->window->devicePanel()->selectedDevice(), device);

        // With the file gone, any write would bring it back. This makes a needless write visible
        // even though its content would have been the same.
        QVERIFY(QFile::remove(f->settingsPath()));
        f->action(qPrintable(action))->trigger();
        QCOMPARE(checkedOf(group), QStringList{action});
        QVERIFY(!QFile::exists(f->settingsPath()));
        QVERIFY(f->dialogs->asked.isEmpty());
    }

    void settingsActionsShowBothSidesAnew_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("fileSide"); // the side shown when the action is chosen
        // Four choices on two sides give eight rows. Both units and decimals are covered, since
        // each changes the shown text in its own way.
        for (bool fileSide : {false, true}) {
            const char *side = fileSide ? "file side shown" : "logger side shown";
            for (const char *action :
                 {"a_temperature_d2", "a_temperature_d3", "a_temperature_p1", "a_temperature_p3"})
                QTest::addRow("%s, %s", action, side) << QString::fromLatin1(action) << fileSide;
        }
    }

    // The temperature texts of both sides follow a choice at once: the side shown and the
    // file side's views behind the logger side.
    void settingsActionsShowBothSidesAnew()
    {
        QFETCH(QString, action);
        QFETCH(bool, fileSide);
        MainForm &w = f->makeWindow();
        QVERIFY(readLogger(QStringLiteral("DS1921G")));
        // The file side needs a data file of its own to show, so the logger just read is saved and
        // opened again. Opening also leaves the window on the file side, and only the logger rows
        // have to switch back.
        const QString path = f->dir.path() + QStringLiteral("/a.vld");
        f->dialogs->answerFile(path, QStringLiteral("Бинарный (*.vld)"));
        f->action("a_device_save")->trigger();
        f->dialogs->answerFile(path, QStringLiteral("Бинарный (*.vld)"));
        f->action("a_file_open")->trigger();
        QVERIFY(w.filePanel()->snapshot());
        if (!fileSide)
            f->action("a_device_state")->trigger();
        QCOMPARE(stack()->currentIndex(), fileSide ? 1 : 0);
        // Both sides have a line edit with this object name, so one helper reads either of them.
        // It takes the text as it stands and refreshes nothing, which is what the test depends on.
        auto rangeOf = [](QWidget *page) {
            return page->findChild<QLineEdit *>(QStringLiteral("ed_temperature_range"))->text();
        };
        const QString loggerBefore = rangeOf(w.devicePanel()->statePage());
        const QString fileBefore = rangeOf(w.filePanel()->stateView());
        // Makes sure that the starting point is unit 0 in degrees Celsius; otherwise a choice of
        // another unit might leave the text as it was.
        QVERIFY(fileBefore.endsWith(QStringLiteral("°C")));

        f->action(qPrintable(action))->trigger();
        const QString loggerAfter = rangeOf(w.devicePanel()->statePage());
        const QString fileAfter = rangeOf(w.filePanel()->stateView());
        QVERIFY(fileAfter != fileBefore);
        // With the file side shown the logger panel is on its cleared page, so no change is
        // demanded of it; the file side must change in both cases.
        if (!fileSide)
            QVERIFY(loggerAfter != loggerBefore);
        // What a page shown afresh shows.
        w.devicePanel()->showPage(DeviceForm::CurrentPage);
        // Both sides are shown again on purpose. If a text differed now, the choice would have
        // updated it only in part, and the user would see the rest only after changing pages.
        w.filePanel()->setPage(FileForm::CurrentPage);
        QCOMPARE(rangeOf(w.devicePanel()->statePage()), loggerAfter);
        QCOMPARE(rangeOf(w.filePanel()->stateView()), fileAfter);
    }

    void familyOptionAndComment()
    {
        f->makeWindow();
        QAction *family = f->action("a_sensType_vl");
        // The entry is a plain switch, not one of an exclusive group, so each trigger turns it
        // over. It starts checked, which makes the stored value go from 1 to 0 and back to 1.
        family->trigger(); // Qt unchecks it
        QVERIFY(!family->isChecked());
        QCOMPARE(Settings::instance().sensorFamily, 0);
        QCOMPARE(f->settingsBytes(), Settings::instance().serialize());
        family->trigger();
        QVERIFY(family->isChecked());
        QCOMPARE(Settings::instance().sensorFamily, 1);

        QAction *comment = f->action("a_autoiSave_addComment");
        // The option starts switched off, so the first trigger gives 1. The third step shows that
        // it can be switched on again after having been off.
        for (int on : {1, 0, 1}) {
            comment->trigger();
            QCOMPARE(comment->isChecked(), on == 1);
            QCOMPARE(Settings::instance().addComment, on);
            QCOMPARE(f->settingsBytes(), Settings::instance().serialize());
        }
        QVERIFY(f->dialogs->asked.isEmpty());
    }

    // The restart notice comes once per change of the stored language, and never for the
    // language already chosen.
    void languageNotice()
    {
        f->makeWindow();
        // Title and text are joined with a colon, the form in which boxes() returns a call.
        const QString notice =
            QStringLiteral("Информация: In order for the changes to take effect, need restart the program.");
        const QStringList langs{"a_language_en", "a_language_ru"};
        struct Step { const char *action; int language; int notices; };
        // The expected count is a running total, as the list of boxes isn't cleared between steps:
        // Russian is already stored, so 0; English is new, so 1; English again stays at 1; going
        // back to Russian is a change too, so 2; Russian again stays at 2.
        for (const Step &step : {Step{"a_language_ru", 0, 0}, Step{"a_language_en", 1, 1},
                                 Step{"a_language_en", 1, 1}, Step{"a_language_ru", 0, 2},
                                 Step{"a_language_ru", 0, 2}}) {
            f->action(step.action)->trigger();
            QCOMPARE(checkedOf(langs), QStringList{step.action});
            QCOMPARE(Settings::instance().language, step.language);
            // Builds a list with as many copies of the notice as the step expects. Comparing the
            // lists checks the number and the wording together, and also that no other box has
            // appeared.
            QCOMPARE(f->boxes(), QStringList(QVector<QString>(step.notices, notice).toList()));
        }
        QCOMPARE(f->settingsBytes(), Settings::instance().serialize());
        QCOMPARE(reportInEnglish, 0); // the report follows at the next start
    }

    void passwordAccess()
    {
        MainForm &w = f->makeWindow();
        Settings &s = Settings::instance();
        QAction *enable = f->action("a_password_enable");
        enable->trigger();
        QVERIFY(s.passwordEnabled);
        QVERIFY(enabled("a_password_set"));
        QVERIFY(w.passwordWindow()->isVisible());
        QVERIFY(saveWindowGrab(w.passwordWindow(), QStringLiteral("open")));
        // Hidden by hand so that the next check means something: only the a_password_set entry can
        // have made the window visible again.
        w.passwordWindow()->hide();
        // A password takes eight bytes, so the six letters are filled up with two zeros. It has to
        // differ from the reset value of eight 0xFF bytes, or the check after switching off would
        // pass without any reset.
        const unsigned char secret[8] = {'s', 'e', 'c', 'r', 'e', 't', 0, 0};
        s.setPassword(secret);
        f->action("a_password_set")->trigger();
        QVERIFY(w.passwordWindow()->isVisible());
        w.passwordWindow()->hide();

        // Off on the file side: the password is reset, the panel's page stays cleared.
        f->action("a_file_info")->trigger();
        enable->trigger();
        QVERIFY(!s.passwordEnabled);
        QVERIFY(!enabled("a_password_set"));
        // The cast gives QCOMPARE two ints; comparing an unsigned char with 0xFF directly would
        // not compile.
        for (unsigned char b : s.password)
            QCOMPARE(int(b), 0xFF);
        // Switching the password off must not bring a logger page back while the file side is
        // shown.
        QCOMPARE(w.devicePanel()->currentPage(), 1);
        QVERIFY(!QFile::exists(f->settingsPath())); // never stored
    }

    void informationWindows_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("title");
        // Two windows share a title, so the object name is what picks out the right one.
        QTest::newRow("version") << "a_info_progVersion" << "ProgVersionForm" << "Информация";
        QTest::newRow("supported") << "a_info_supportedDevice" << "SupportedListForm" << "Информация";
        QTest::newRow("metrology") << "a_info_measurement" << "MeasurementForm" << "Метрология";
        QTest::newRow("maker") << "a_info_vendor" << "VendorForm" << "Производитель";
        QTest::newRow("compatible") << "a_info_compatibility" << "CompatibilityForm" << "Совместимые продукты";
    }

    void informationWindows()
    {
        QFETCH(QString, action);
        QFETCH(QString, objectName);
        QFETCH(QString, title);
        MainForm &w = f->makeWindow();
        QWidget *window = nullptr;
        // All five windows are checked in every row, not only the one under test. They have no
        // parent, so findChild() on the main window can't reach them and the accessors are needed.
        for (QWidget *candidate : {w.progVersionWindow(), w.supportedListWindow(), w.measurementWindow(),
                                   w.vendorWindow(), w.compatibilityWindow()}) {
            QVERIFY(candidate->isWindow() && !candidate->parentWidget() && !candidate->isVisible());
            QCOMPARE(candidate->windowModality(), Qt::ApplicationModal);
            if (candidate->objectName() == objectName)
                window = candidate;
        }
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), title);
        f->action(qPrintable(action))->trigger();
        QVERIFY(window->isVisible());
        f->action(qPrintable(action))->trigger(); // stays open
        QVERIFY(window->isVisible());
        QVERIFY(saveWindowGrab(window, QStringLiteral("open")));
        // The text in question means "not defined" in Russian. A label that still shows it was
        // never filled in.
        for (QLabel *label : window->findChildren<QLabel *>())
            QVERIFY2(label->text() != QStringLiteral("Не определено"), qPrintable(label->objectName()));
        window->findChild<QPushButton *>(QStringLiteral("bt_close"))->click();
        QVERIFY(!window->isVisible());
        f->action(qPrintable(action))->trigger();
        QVERIFY(window->isVisible());
        window->close(); // the title bar's close hides it too
        QVERIFY(!window->isVisible());
        QVERIFY(f->urls.opened.isEmpty());
    }

    void versionWindow()
    {
        MainForm &w = f->makeWindow();
        // The version also stands in the window title that startState() expects, so a new version
        // has to be entered in both tests, and the date here with it.
        QCOMPARE(w.progVersionWindow()->findChild<QLabel *>(QStringLiteral("lb_version_value"))->text(),
                 QStringLiteral("1.17"));
        QCOMPARE(w.progVersionWindow()->findChild<QLabel *>(QStringLiteral("lb_buildDT_value"))->text(),
                 QStringLiteral("2024-02-27"));
    }

    void supportedModels_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("url");
        const QString products = QStringLiteral("https://www.analog.com/en/products/");
        // The row number is the position in the list, so inserting a model means renumbering the
        // rows after it. Most addresses follow the model's name in small letters, but the last row
        // leaves out the final letter, and two models lead to the catalogue.
        QTest::newRow("DS1921G") << 0 << "DI-1G (DS1921G-F5)" << products + "ds1921g.html";
        QTest::newRow("DS1921H") << 1 << "DI-1H (DS1921H-F5)" << catalogue;
        QTest::newRow("DS1921Z") << 2 << "DI-1Z (DS1921Z-F5)" << products + "ds1921z.html";
        QTest::newRow("DS1922E") << 3 << "VU-2E (DS1922E-F5)" << products + "ds1922e.html";
        QTest::newRow("DS1922F") << 4 << "VU-2F (DS1922F-F5)" << catalogue;
        QTest::newRow("DS1922L") << 5 << "VU-2L (DS1922L-F5)" << products + "ds1922l.html";
        QTest::newRow("DS1922T") << 6 << "VU-2T (DS1922T-F5)" << products + "ds1922t.html";
        QTest::newRow("DS1923") << 7 << "VU-2V (DS1923-F5)" << products + "ds1923.html";
        QTest::newRow("DS1925L") << 8 << "VI-5V (DS1925L-F5)" << products + "ds1925.html";
    }

    // Nine rows in their order, each opening its chip's page (or the catalogue); the button
    // opens the catalogue whatever row is chosen.
    void supportedModels()
    {
        QFETCH(int, row);
        QFETCH(QString, name);
        QFETCH(QString, url);
        MainForm &w = f->makeWindow();
        f->action("a_info_supportedDevice")->trigger();
        auto *list = w.supportedListWindow()->findChild<QListWidget *>(QStringLiteral("list_support"));
        QCOMPARE(list->count(), 9);
        QCOMPARE(list->item(row)->text(), name);
        // The expected addresses go by position, and a sorted list would put the models elsewhere
        // than the data rows say.
        QVERIFY(!list->isSortingEnabled());
        list->setCurrentRow(row);
        // The signal is sent by hand in place of a real double click, which would need the item's
        // position on the screen.
        emit list->itemDoubleClicked(list->item(row));
        QCOMPARE(f->urls.opened, QList<QUrl>{QUrl(url)});
        w.supportedListWindow()->findChild<QPushButton *>(QStringLiteral("bt_openOnSite"))->click();
        // The list of opened addresses keeps growing, so the row's own address comes first and the
        // catalogue second. The outer brackets are needed because the macro would otherwise split
        // its argument at the comma inside the braces.
        QCOMPARE(f->urls.opened, (QList<QUrl>{QUrl(url), QUrl(catalogue)}));
    }

    void makerAndReaderLinks()
    {
        MainForm &w = f->makeWindow();
        QWidget *vendor = w.vendorWindow();
        f->action("a_info_vendor")->trigger();
        QCOMPARE(vendor->findChild<QLabel *>(QStringLiteral("lb_vendor"))->text(), QStringLiteral("Analog Devices, Inc."));
        // A dash marks a detail that is not known, while the second mail label is left empty; the
        // two cases are checked apart.
        for (const char *unknown : {"lb_phone0", "lb_phone1", "lb_mail0"})
            QCOMPARE(vendor->findChild<QLabel *>(QString::fromLatin1(unknown))->text(), QStringLiteral("—"));
        QVERIFY(vendor->findChild<QLabel *>(QStringLiteral("lb_mail1"))->text().isEmpty());
        QStringList links;
        for (const char *name : {"lb_site0", "lb_site1"}) {
            auto *label = vendor->findChild<QLabel *>(QString::fromLatin1(name));
            QCOMPARE(label->textFormat(), Qt::RichText);
            // Splits at the quotation marks and takes field 1, the part between the first and the
            // second. For a text such as <a href="X">X</a>, field 0 is the start of the tag and
            // field 1 is X.
            const QString href = label->text().section(QLatin1Char('"'), 1, 1);
            QVERIFY(label->text().contains(QLatin1Char('>') + href + QStringLiteral("</a>"))); // the address is the link text
            links << href;
            // Sending the signal with the extracted address does what a click on the link would,
            // so the handler gets just what the label holds.
            emit label->linkActivated(href);
        }
        QCOMPARE(links, (QStringList{"https://www.analog.com/", catalogue}));
        QCOMPARE(f->urls.opened, (QList<QUrl>{QUrl("https://www.analog.com/"), QUrl(catalogue)}));

        // Emptied so that the comparison after the button click holds that one address and not the
        // two links above as well.
        f->urls.opened.clear();
        f->action("a_info_compatibility")->trigger();
        w.compatibilityWindow()->findChild<QPushButton *>(QStringLiteral("bt_openOnSite"))->click();
        QCOMPARE(f->urls.opened, QList<QUrl>{QUrl(catalogue)});
        auto *note = w.compatibilityWindow()->findChild<QTextBrowser *>(QStringLiteral("tb_reference"));
        // The plain text is searched, so markup inside a sentence can't break a match. The first
        // and the fourth numbered points are looked for as samples of the list.
        QVERIFY(note->toPlainText().contains(QStringLiteral("1) считывает регистраторы")));
        QVERIFY(note->toPlainText().contains(QStringLiteral("4) для переноса файлов")));
        const QString metrology =
            w.measurementWindow()->findChild<QTextBrowser *>(QStringLiteral("tb_reference"))->toPlainText();
        QVERIFY(metrology.contains(QStringLiteral("не изменяет измеренных значений")));
        QVERIFY(metrology.contains(QStringLiteral("свидетельством о поверке")));
        // The metrology text must hold no digit at all, so even a harmless number added to it,
        // such as a year, fails here.
        QVERIFY(!metrology.contains(QRegularExpression(QStringLiteral("\\d"))));
    }

    // The short page's state button leads to the state page as the menu entry does.
    void stateButtonOfTheShortPage()
    {
        MainForm &w = f->makeWindow();
        // This logger has no mission and no samples, as demoLoggerStates() checks, and the state
        // page must open for it all the same.
        QVERIFY(readLogger(QStringLiteral("DS1923")));
        // The panel's signal is sent directly, so what is tested is the window's answer to it: the
        // menu mark has to follow along with the page.
        emit w.devicePanel()->sg_showStateForm(false);
        QCOMPARE(checkedPageActions(), QStringList{"a_device_state"});
        QCOMPARE(w.devicePanel()->currentPage(), 3);
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the slots. The include
// after it is required because a class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
