// The mission wizard opened through the logger panel's command, for loggers on the emulated
// bus under the virtual clock: a mission through every page each family offers, read back
// from the logger; the passwords; the outcomes of a start; one start at a time.

#include "panelfixture.h"

#include "devices/tabletdevice.h"
#include "foundation/core/wallclock.h"
#include "tests/support/bustrace.h"
#include "tests/support/sessionpassword.h"
#include "tests/support/windowgrab.h"
#include "workspace/msgform.h"
#include "workspace/sequenceform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTimer>

#include <functional>

using namespace panel;
using sessionpassword::passwordArray;
using sessionpassword::setSessionPassword;

namespace {

// The logger a row attaches: a DS1921 variant, a DS1922 model or DS1923, or the DS1925L.
enum Kind { G, H, Z, L, T, E, F, DS1923, DS1925 };

// The messages are compared in full with what the fixture's dialogs recorded, line breaks
// included, so a change of wording in the program has to be repeated here.
const QString kStarted = QStringLiteral("Миссия успешно запущена!\nЖелаем приятной работы!");
const QString kBattery = QStringLiteral(
    "Установка интервала меньше одной минуты приводит к повышенному износу батарейки регистратора, "
    "что может привести его к быстрому выходу из строя.\n\nДанный случай не может считаться "
    "гарантийным.\n\nПродолжить?");
const QString kWriteError = QStringLiteral("Ошибка записи в регистратор");
const QString kPasswordHint = QStringLiteral("Ошибка: Возможно, защищено паролем");
const QString kComment = QStringLiteral("Склад 7");
const char *const kPasswordInputs[] = {"ed_passwordW_input1", "ed_passwordW_input2", "ed_passwordR_input1",
                                       "ed_passwordR_input2"};

// Cuts off the seconds and labels the clock face as UTC without converting it: 14:37:52 becomes
// 14:37:00. Wall time and logger time are thus compared by what their clocks show, whatever zone
// the argument carries.
QDateTime toMinute(const QDateTime &t)
{
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute()), Qt::UTC);
}

} // namespace

class TestWizardOnPanel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void missionReadBack_data();
    void missionReadBack();
    void passwords_data();
    void passwords();
    void outcomes_data();
    void outcomes();
    void oneStartAtATime();
    void refusalsShowTheLoggersText_data();
    void refusalsShowTheLoggersText();
    void grabs_data();
    void grabs();

private:
    void attach(int kind);
    // Reads the logger through its row and opens the wizard with the short page's button.
    SequenceForm *openWizard();
    QString pageName() const;
    void next();
    QDateTime firstSample();
    // Searches the wizard of the current panel by object name and type. It needs a panel, so call
    // it after openWizard. A wrong name or type gives null, which the callers do not check.
    template <typename T>
    T *w(const char *name) const
    {
        return f->panel->wizard()->findChild<T *>(QString::fromLatin1(name));
    }
    bool passwordInputsEmpty() const;
    // Next through every page up to the last (or up to the page until), onPage first on
    // each; thresholds a quarter and three quarters into their range unless onPage set them.
    QStringList walkToEnd(const std::function<void(const QString &)> &onPage = {},
                          const QString &until = QStringLiteral("pg_fin"));
    // The logger pulled and plugged in again between two polls: a new, unread object.
    void replug();
    // The logger protected for writing with full, the session password set to it.
    void protectForWriting(const QString &full);

    // Owns the bus, the panel and the dialogs of one test row. init makes it and cleanup destroys
    // it, so nothing staged on them carries over to the next row.
    std::unique_ptr<Fixture> f;
    // attach sets one of these three, by family, and the others stay null. firstSample and
    // protectForWriting tell the family by which one is set.
    std::shared_ptr<Ds1921Chip> m_ds1921;
    std::shared_ptr<Ds1922Chip> m_ds1922;
    std::shared_ptr<Ds1925Chip> m_ds1925;
    // The same object as the family pointer that is set, for steps that do not depend on the
    // family. It also keeps the chip and its memory alive while replug has it off the bus.
    std::shared_ptr<onewire::emu::LoggerChip> m_chip;
};

// QtTest runs this before each data row, not just once per test function, so every row starts with
// a fixture of its own.
void TestWizardOnPanel::init()
{
    f = std::make_unique<Fixture>();
}

void TestWizardOnPanel::cleanup()
{
    // The fixture goes first, so the chips are still held here while the panel and the bus that
    // use them are torn down.
    f.reset();
    m_ds1921.reset();
    m_ds1922.reset();
    m_ds1925.reset();
    m_chip.reset();
}

// Puts the ID chip and one logger on the bus before a panel exists. The ID chip takes no row in
// the list, so the logger is row 0, which openWizard clicks.
void TestWizardOnPanel::attach(int kind)
{
    f->addIdChip();
    switch (kind) {
    case G:
    case H:
    case Z: {
        // Indexed by the enum value itself, so G, H and Z must stay the first three of Kind, in
        // this order.
        const Ds1921Chip::Variant variants[] = {Ds1921Chip::Variant::G, Ds1921Chip::Variant::H,
                                                Ds1921Chip::Variant::Z};
        m_ds1921 = f->addDs1921(0x11, variants[kind]);
        m_chip = m_ds1921;
        break;
    }
    case DS1925:
        m_ds1925 = f->addDs1925(0x11);
        m_chip = m_ds1925;
        break;
    default: {
        // Indexed from L, so L, T, E, F and DS1923 must stay adjacent and in this order: DS1923 is
        // 7, less 3 gives entry 4. The DS1925 would give 5, past the end, and needs its own case
        // above.
        const Ds1922Chip::Model models[] = {Ds1922Chip::Model::DS1922L, Ds1922Chip::Model::DS1922T,
                                            Ds1922Chip::Model::DS1922E, Ds1922Chip::Model::DS1922F,
                                            Ds1922Chip::Model::DS1923};
        m_ds1922 = f->addDs1922(0x11, models[kind - L]);
        m_chip = m_ds1922;
        break;
    }
    }
}

SequenceForm *TestWizardOnPanel::openWizard()
{
    // protectForWriting may already have made the panel for a DS1925L; a second one is not made
    // then.
    DeviceForm &panel = f->panel ? *f->panel : f->makePanel();
    panel.show();
    f->clickRow(0);
    TabletDevice *device = panel.selectedDevice();
    // qFail just records the failure and returns, and QVERIFY cannot be used in a function with a
    // result. So null is returned, and the tests must check it before they go on.
    if (!device || !device->isReadComplete()) {
        QTest::qFail("the logger was not read", __FILE__, __LINE__);
        return nullptr;
    }
    // Emptied so that the failure text below lists just what the start button brought up.
    f->dialogs->asked.clear();
    // A mission set up before may have left samples: their loss is confirmed.
    if (device->missionSampleCount() > 0)
        f->dialogs->answer(QStringLiteral("Да"));
    // The click runs the whole opening, questions included, before it returns. That is why the
    // answer is lined up beforehand and the wizard can be checked right after.
    panel.shortPage()->findChild<QPushButton *>(QStringLiteral("bt_start"))->click();
    if (!panel.wizard()->isVisible()) {
        QTest::qFail(qPrintable(QStringLiteral("the wizard did not open: ") + f->askedTexts().join(QLatin1String(" | "))),
                     __FILE__, __LINE__);
        return nullptr;
    }
    f->dialogs->asked.clear();
    return panel.wizard();
}

QString TestWizardOnPanel::pageName() const
{
    return w<QStackedWidget>("stackedWidget")->currentWidget()->objectName();
}

void TestWizardOnPanel::next()
{
    w<QPushButton>("bt_com_next")->click();
}

// The DS1925L emulation stores plain seconds where the others offer a date and time. Without a
// sample the result is an invalid QDateTime, which fails the comparison with the planned start.
QDateTime TestWizardOnPanel::firstSample()
{
    if (m_ds1921 && !m_ds1921->samples().isEmpty())
        return m_ds1921->samples().first().rtcTime();
    if (m_ds1922 && !m_ds1922->samples().isEmpty())
        return m_ds1922->samples().first().rtcTime();
    if (m_ds1925 && !m_ds1925->samples().isEmpty())
        return QDateTime::fromSecsSinceEpoch(m_ds1925->samples().first().rtcSeconds, Qt::UTC);
    return QDateTime();
}

bool TestWizardOnPanel::passwordInputsEmpty() const
{
    for (const char *name : kPasswordInputs) {
        if (!w<QLineEdit>(name)->text().isEmpty())
            return false;
    }
    return !w<QCheckBox>("cb_passwordW_enable")->isChecked() && !w<QCheckBox>("cb_passwordR_enable")->isChecked();
}

// Returns the names of the pages passed, with the page it stopped on as the last. That page is
// neither staged nor handed to onPage: grabs therefore handles it itself, and the refusal test
// fills it in on its own.
QStringList TestWizardOnPanel::walkToEnd(const std::function<void(const QString &)> &onPage, const QString &until)
{
    QStringList visited;
    // The limit ends the walk when a page refuses Next; its name then repeats in the result
    // instead of the test hanging. The tests name twelve different pages, so eleven presses are
    // enough for a full walk.
    for (int i = 0; i < 14 && pageName() != until; ++i) {
        const QString page = pageName();
        visited << page;
        // For a range of 0 to 200 the span is 200, so the low bar goes to 50 and the high bar to
        // 150. Both are placed by the low bar's range, which takes the two bars to share it.
        const auto quarters = [](QScrollBar *low, QScrollBar *high) {
            const int span = low->maximum() - low->minimum();
            low->setValue(low->minimum() + span / 4);
            high->setValue(low->minimum() + 3 * span / 4);
        };
        if (page == QLatin1String("pg_tAlarm"))
            quarters(w<QScrollBar>("sb_tAlarm_low"), w<QScrollBar>("sb_tAlarm_high"));
        if (page == QLatin1String("pg_hAlarm"))
            quarters(w<QScrollBar>("sb_hAlarm_low"), w<QScrollBar>("sb_hAlarm_high"));
        // Runs after the thresholds are placed and before Next, so a callback can read the values
        // about to be accepted, as missionReadBack does, or replace them.
        if (onPage)
            onPage(page);
        next();
    }
    // When the limit ran out this is not the wanted page, so callers compare the last name or
    // pageName() themselves.
    visited << pageName();
    return visited;
}

// Both changes need a poll of their own: with a single poll at the end the panel would find the
// same logger present as before and could keep the object it has read. Device pointers taken
// earlier must not be used afterwards; fetch the device again.
void TestWizardOnPanel::replug()
{
    f->bus->bus->detach(m_chip.get());
    f->panel->poll();
    f->bus->bus->attach(m_chip);
    f->panel->poll();
}

void TestWizardOnPanel::protectForWriting(const QString &full)
{
    // Set before anything else because the DS1925L branch needs it: once its start has put the
    // password in place, the stop after it is checked against the session password.
    setSessionPassword(full);
    if (m_ds1922) {
        // Written straight into the emulated chip, without bus traffic and without a panel.
        m_ds1922->setPasswords(passwordArray(QString()), passwordArray(full), true);
        return;
    }
    // The DS1925L takes its passwords with a start.
    DeviceForm &panel = f->panel ? *f->panel : f->makePanel();
    f->clickRow(0);
    TabletDevice *device = panel.selectedDevice();
    QVERIFY(device && device->useSessionPassword());
    // The ten minutes are a filler. They must lie in the DS1925L's range of 180 to 16383 seconds,
    // or the interval is refused.
    QCOMPARE(device->setInterval(600), QString());
    device->setPasswords(QString(), full);
    QVERIFY(device->startMission());
    QVERIFY(device->stopMission());
    // Leaves an unread object, so openWizard reads the logger anew and sees the protection.
    replug();
}

void TestWizardOnPanel::missionReadBack_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("loggingMode"); // -1: the logger has none
    QTest::addColumn<int>("resolution");  // index of both resolution boxes; -1: none shown
    QTest::addColumn<int>("interval");    // seconds
    QTest::addColumn<bool>("ring");
    QTest::addColumn<QStringList>("pages");
    const QStringList ds1921{"pg_currDT", "pg_tAlarm", "pg_delay", "pg_interval", "pg_roll",
                             "pg_measurement", "pg_comment", "pg_fin"};
    const QStringList temperatureOnly{"pg_currDT", "pg_mode", "pg_tAlarm", "pg_delay", "pg_interval",
                                      "pg_roll", "pg_measurement", "pg_comment", "pg_fin"};
    QStringList both = temperatureOnly;
    // Position 3 is right behind pg_tAlarm, after pg_currDT and pg_mode. Taking pg_tAlarm out
    // again leaves the humidity page in its place for the humidity-only list.
    both.insert(3, QStringLiteral("pg_hAlarm"));
    QStringList humidityOnly = both;
    humidityOnly.removeAll(QStringLiteral("pg_tAlarm"));
    // Intervals up to the seconds sampling's limit are staged as seconds sampling, longer
    // ones (5 hours) as minutes sampling.
    QTest::newRow("DS1921G, one-shot") << int(G) << -1 << -1 << 60 << false << ds1921;
    QTest::newRow("DS1921G, ring") << int(G) << -1 << -1 << 120 << true << ds1921;
    QTest::newRow("DS1921H, ring") << int(H) << -1 << -1 << 180 << true << ds1921;
    QTest::newRow("DS1921Z, one-shot") << int(Z) << -1 << -1 << 60 << false << ds1921;
    // Intervals under a minute, here 30 seconds and 20 in a DS1923 row, bring up the battery
    // question, which the test expects for just these rows.
    QTest::newRow("DS1922L, seconds, fine") << int(L) << -1 << 1 << 30 << false << temperatureOnly;
    // Five hours are 18000 seconds, above the limit of 16383, and a whole number of minutes (300),
    // so minutes sampling can express them exactly.
    QTest::newRow("DS1922T, minutes, ring") << int(T) << -1 << 0 << 5 * 3600 << true << temperatureOnly;
    QTest::newRow("DS1922E, seconds, ring") << int(E) << -1 << 0 << 90 << true << temperatureOnly;
    QTest::newRow("DS1922F, minutes, fine") << int(F) << -1 << 1 << 5 * 3600 << false << temperatureOnly;
    QTest::newRow("DS1923, both channels, fine") << int(DS1923) << 0 << 1 << 60 << false << both;
    QTest::newRow("DS1923, temperature only, ring") << int(DS1923) << 1 << 0 << 120 << true << temperatureOnly;
    QTest::newRow("DS1923, humidity only, fine") << int(DS1923) << 2 << 1 << 20 << false << humidityOnly;
    // 210 seconds lie above this logger's minimum of 180 and are no whole number of minutes, so
    // the seconds box is exercised too.
    QTest::newRow("DS1925L, seconds, fine") << int(DS1925) << -1 << 1 << 210 << false << temperatureOnly;
    QTest::newRow("DS1925L, minutes") << int(DS1925) << -1 << 0 << 5 * 3600 << false << temperatureOnly;
}

// Stages a mission page by page, notes what the wizard staged, starts it, lets the virtual clock
// run past the first samples and compares a fresh reading with the notes. The device's own alarms,
// modes and resolutions serve as the yardstick where the row gives just an index.
void TestWizardOnPanel::missionReadBack()
{
    QFETCH(int, kind);
    QFETCH(int, loggingMode);
    QFETCH(int, resolution);
    QFETCH(int, interval);
    QFETCH(bool, ring);
    QFETCH(QStringList, pages);
    attach(kind);
    SequenceForm *wizard = openWizard();
    QVERIFY(wizard);
    DeviceForm &panel = *f->panel;
    TabletDevice *device = panel.selectedDevice();
    // A quarter of an hour ahead of the logger's wall time, to the minute.
    const QDateTime start = toMinute(vl::localNow()).addSecs(15 * 60);

    // -1 means that the channel's threshold page was not passed. The checks after the reading use
    // it to tell which channels the mission should record.
    Alarms t{-1, -1};
    Alarms h{-1, -1};
    const QStringList visited = walkToEnd([&](const QString &page) {
        if (page == QLatin1String("pg_mode")) {
            auto *mode = w<QComboBox>("cb_mMode");
            QCOMPARE(!mode->isHidden(), loggingMode >= 0);
            // A QComboBox emits activated for a user's choice, not for setCurrentIndex, so the
            // signal is raised directly. That hands the wizard the index but does not move the box
            // itself.
            if (loggingMode >= 0)
                QMetaObject::invokeMethod(mode, "activated", Q_ARG(int, loggingMode));
            // Looked at after the logging mode was chosen, because the boxes shown can depend on
            // it. isHidden asks for a box hidden explicitly, and such a box is skipped.
            for (const char *name : {"cb_tMode", "cb_hMode"}) {
                auto *box = w<QComboBox>(name);
                if (!box->isHidden() && resolution >= 0)
                    QMetaObject::invokeMethod(box, "activated", Q_ARG(int, resolution));
            }
        } else if (page == QLatin1String("pg_tAlarm")) {
            t = Alarms{w<QScrollBar>("sb_tAlarm_low")->value(), w<QScrollBar>("sb_tAlarm_high")->value()};
        } else if (page == QLatin1String("pg_hAlarm")) {
            h = Alarms{w<QScrollBar>("sb_hAlarm_low")->value(), w<QScrollBar>("sb_hAlarm_high")->value()};
        } else if (page == QLatin1String("pg_delay")) {
            // The box stands for a start without delay, so it is unticked before the date and time
            // are entered.
            w<QCheckBox>("cb_delay_without")->setChecked(false);
            w<QDateEdit>("dt_delay_data")->setDate(start.date());
            w<QTimeEdit>("dt_delay_time")->setTime(start.time());
        } else if (page == QLatin1String("pg_interval")) {
            // The minutes are zeroed before the hours change, so leftover minutes do not combine
            // with the new hours. 210 seconds become 0 hours, 3 minutes (210 % 3600 / 60) and 30
            // seconds; 18000 become 5, 0 and 0.
            w<QSpinBox>("sb_interval_val_mm")->setValue(0);
            w<QSpinBox>("sb_interval_val_hh")->setValue(interval / 3600);
            w<QSpinBox>("sb_interval_val_mm")->setValue(interval % 3600 / 60);
            w<QSpinBox>("sb_interval_val_ss")->setValue(interval % 60);
            // The question comes up on Next, which walkToEnd presses after this callback, so its
            // answer has to be waiting by then.
            if (interval < 60)
                f->dialogs->answer(QStringLiteral("Да"));
        } else if (page == QLatin1String("pg_roll")) {
            w<QComboBox>("cb_roll_type")->setCurrentIndex(ring ? 1 : 0);
        } else if (page == QLatin1String("pg_comment")) {
            w<QLineEdit>("ed_comment_text")->setText(kComment);
        }
    });
    QCOMPARE(visited, pages);
    QCOMPARE(f->askedTexts(), interval < 60 ? QStringList{kBattery} : QStringList());
    // Noted before the start, because the later reading puts the logger's own values in the device
    // and nothing would be left to compare with.
    const TabletDevice::LoggingMode mode = device->loggingMode();
    const TabletDevice::Resolution tResolution = device->temperatureResolution();
    const TabletDevice::Resolution hResolution = device->humidityResolution();

    f->dialogs->asked.clear();
    w<QPushButton>("bt_com_start")->click();
    QCOMPARE(f->askedTexts(), QStringList{kStarted});
    QVERIFY(wizard->isHidden());
    QVERIFY(passwordInputsEmpty());
    QCOMPARE(panel.selectedDevice(), device);
    QCOMPARE(f->shortState(), QStringLiteral("Регистратор запущен"));

    // Three samples in, the logger is read again through the panel.
    const qint64 untilStart = vl::localNow().msecsTo(start);
    // The wait reaches the planned start, then three intervals, then 30 seconds to spare. At one
    // sample a minute that is 210 seconds after the start, enough for the three samples asked for
    // below.
    f->clock->advanceMs(untilStart + 3LL * interval * 1000 + 30000);
    panel.sl_reloadDevice();
    // Fetched again, since the reload may have put another object in place of the one held so far.
    device = panel.selectedDevice();
    QVERIFY(device && device->isReadComplete());
    QVERIFY(device->isMissionRunning());
    QCOMPARE(device->interval(), interval);
    QCOMPARE(device->isRollover(), ring);
    if (loggingMode >= 0)
        QCOMPARE(device->loggingMode(), mode);
    if (t.low >= 0) {
        QVERIFY(device->temperatureInSettings());
        QCOMPARE(device->temperatureAlarms(), t);
        if (resolution >= 0)
            QCOMPARE(device->temperatureResolution(), tResolution);
    } else {
        QVERIFY(!device->temperatureInSettings());
    }
    // No test for a resolution of -1 is needed here, because both rows with a humidity page stage
    // one.
    if (h.low >= 0) {
        QCOMPARE(device->humidityAlarms(), h);
        QCOMPARE(device->humidityResolution(), hResolution);
    }
    QCOMPARE(device->comment(), kComment);
    QVERIFY(!device->isPasswordEnabled());
    // The clock the wizard set runs with the computer's wall time.
    QVERIFY2(qAbs(device->deviceTime().secsTo(device->readTime())) <= 2,
             qPrintable(device->deviceTime().toString(Qt::ISODate) + QLatin1Char(' ') + device->readTime().toString(Qt::ISODate)));
    QVERIFY(device->missionSampleCount() >= 3);
    // The first sample falls in the chosen minute.
    QCOMPARE(toMinute(firstSample()), start);
    QVERIFY(toMinute(firstSample()).secsTo(start) <= 60);
}

void TestWizardOnPanel::passwords_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("flag");       // the password access switch
    QTest::addColumn<QString>("full");    // typed on the write password page; empty: unticked
    QTest::addColumn<QString>("read");    // typed on the read password page; empty: unticked
    QTest::addColumn<bool>("protectedBefore");
    for (int kind : {int(L), int(DS1923), int(DS1925)}) {
        const QString name = kind == L ? QStringLiteral("DS1922L") : kind == DS1923 ? QStringLiteral("DS1923") : QStringLiteral("DS1925L");
        QTest::addRow("%s, switch off", qPrintable(name)) << kind << false << "" << "" << false;
        // Protected at first but started without passwords, so the row expects the old protection
        // to be gone after the start. The "none" row expects the same with the password pages
        // shown.
        QTest::addRow("%s, switch off, protected before", qPrintable(name)) << kind << false << "" << "" << true;
        QTest::addRow("%s, none", qPrintable(name)) << kind << true << "" << "" << true;
        QTest::addRow("%s, write only", qPrintable(name)) << kind << true << "Пароль12" << "" << false;
        QTest::addRow("%s, write and read", qPrintable(name)) << kind << true << "full" << "read" << false;
    }
}

// Walks the wizard forward, back and forward again with the row's passwords, starts the mission,
// then meets the logger as a stranger would: with a wrong session password, with the read password
// and with the full one.
void TestWizardOnPanel::passwords()
{
    QFETCH(int, kind);
    QFETCH(bool, flag);
    QFETCH(QString, full);
    QFETCH(QString, read);
    QFETCH(bool, protectedBefore);
    attach(kind);
    // protectForWriting leaves the session password at the old one, so the wizard's start is let
    // through although the logger is protected.
    if (protectedBefore)
        protectForWriting(QStringLiteral("old")); // by someone else, before
    Settings::instance().passwordEnabled = flag;
    SequenceForm *wizard = openWizard();
    QVERIFY(wizard);
    QCOMPARE(f->panel->selectedDevice()->isPasswordEnabled(), protectedBefore);
    // Serves both forward walks, so the second one types the same passwords over those from the
    // first. An empty password leaves its page untouched.
    const auto enterPasswords = [&](const QString &page) {
        if (page == QLatin1String("pg_passwordW") && !full.isEmpty()) {
            w<QCheckBox>("cb_passwordW_enable")->setChecked(true);
            w<QLineEdit>("ed_passwordW_input1")->setText(full);
            w<QLineEdit>("ed_passwordW_input2")->setText(full);
        } else if (page == QLatin1String("pg_passwordR") && !read.isEmpty()) {
            w<QCheckBox>("cb_passwordR_enable")->setChecked(true);
            w<QLineEdit>("ed_passwordR_input1")->setText(read);
            w<QLineEdit>("ed_passwordR_input2")->setText(read);
        }
    };
    const QStringList visited = walkToEnd(enterPasswords);
    QCOMPARE(visited.last(), QStringLiteral("pg_fin"));
    // Back passes the same pages the other way.
    QStringList back{pageName()};
    // Each name is put in front, so the list ends up in forward order and can be compared with
    // visited directly. The limit again keeps a stuck page from hanging the test.
    for (int i = 0; i < 14 && pageName() != QLatin1String("pg_currDT"); ++i) {
        w<QPushButton>("bt_com_pref")->click();
        back.prepend(pageName());
    }
    QCOMPARE(back, visited);
    QCOMPARE(walkToEnd(enterPasswords), visited);
    // The write password page depends on the access switch alone. The read password page appears
    // just when a write password was entered, so reading cannot be protected on its own.
    QCOMPARE(visited.contains(QStringLiteral("pg_passwordW")), flag);
    QCOMPARE(visited.contains(QStringLiteral("pg_passwordR")), !full.isEmpty());
    f->dialogs->asked.clear();
    w<QPushButton>("bt_com_start")->click();
    QCOMPARE(f->askedTexts(), QStringList{kStarted});
    QVERIFY(passwordInputsEmpty());
    QCOMPARE(f->panel->selectedDevice()->isPasswordEnabled(), !full.isEmpty());

    // The logger as the next session finds it: pulled and plugged in again, read with a
    // session password that is neither of the new ones.
    const auto readAnew = [&](const QString &session) {
        setSessionPassword(session);
        replug();
        f->dialogs->asked.clear();
        f->clickRow(0);
        return f->panel->selectedDevice();
    };
    // A write password alone leaves reading open, so the wrong session password is enough there.
    // With a read password the first attempt must fail, and the read password itself then opens
    // the logger.
    TabletDevice *again = readAnew(QStringLiteral("wrong"));
    if (!read.isEmpty()) {
        QVERIFY(!again);
        QCOMPARE(f->askedTexts(), QStringList{"Не удаётся прочитать регистратор. Возможно, он защищён паролем."});
        again = readAnew(read);
    }
    QVERIFY(again && again->isReadComplete());
    QCOMPARE(again->isPasswordEnabled(), !full.isEmpty());
    QVERIFY(again->isMissionRunning());
    // A stop needs the full-access password once one is set.
    f->dialogs->answer(QStringLiteral("Да"));
    f->panel->sl_stopCurrentDevice();
    // At this point the session password is the wrong one or the read password, and neither allows
    // a stop on a protected logger. After reading with the full password the same command
    // succeeds.
    QCOMPARE(f->askedTexts().last(), full.isEmpty() ? QStringLiteral("Миссия успешно остановлена") : kPasswordHint);
    if (!full.isEmpty()) {
        again = readAnew(full);
        QVERIFY(again && again->isReadComplete());
        f->dialogs->answer(QStringLiteral("Да"));
        f->panel->sl_stopCurrentDevice();
        QCOMPARE(f->askedTexts().last(), QStringLiteral("Миссия успешно остановлена"));
    }
}

void TestWizardOnPanel::outcomes_data()
{
    QTest::addColumn<int>("setup"); // what happens to the logger while the wizard is open
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("the logger refuses the start") << 0 << int(G) << kWriteError;
    QTest::newRow("protected, wrong session password") << 1 << int(L) << kPasswordHint;
    QTest::newRow("protected DS1925L, wrong session password") << 1 << int(DS1925) << kPasswordHint;
    QTest::newRow("the comment write fails") << 2 << int(L) << kPasswordHint;
    QTest::newRow("pulled from the bus, DS1921") << 3 << int(Z) << kWriteError;
    QTest::newRow("pulled from the bus, DS1922") << 3 << int(T) << kWriteError;
    QTest::newRow("pulled from the bus, DS1925L") << 3 << int(DS1925) << kWriteError;
}

// Brings the logger into a state that makes the start fail, partly before and partly after the
// wizard has opened, and checks that one error message appears, the wizard closes, the passwords
// are wiped and the logger is deselected.
void TestWizardOnPanel::outcomes()
{
    QFETCH(int, setup);
    QFETCH(int, kind);
    QFETCH(QString, text);
    attach(kind);
    if (setup == 0) {
        // The logger's memory reads cleared; it is no longer when the start comes.
        m_ds1921->poke(0x214, uint8_t(m_ds1921->peek(0x214) | 0x40));
    } else if (setup == 1 || setup == 2) {
        // This sets the session password to the right one, so the wrong one must follow it.
        // Reading stays open, which lets the wizard open at all; the refusal comes with the first
        // write.
        protectForWriting(QStringLiteral("secret"));
        setSessionPassword(QStringLiteral("wrong"));
    }
    SequenceForm *wizard = openWizard();
    QVERIFY(wizard);
    DeviceForm &panel = *f->panel;
    // Done after openWizard has read the logger. The poke goes past the bus, so the device still
    // works from the old status when the start is tried.
    if (setup == 0)
        m_ds1921->poke(0x214, uint8_t(m_ds1921->peek(0x214) & ~0x40));
    if (setup == 3) {
        f->bus->bus->detach(m_chip.get());
        // The poll is held while the wizard is shown: the object stays listed.
        panel.poll();
        QCOMPARE(f->list()->count(), 1);
    }
    // Setups 1 and 2 differ just here: with a comment entered, the comment is the first thing the
    // start writes, and so the first to be refused.
    walkToEnd([&](const QString &page) {
        if (page == QLatin1String("pg_comment") && setup == 2)
            w<QLineEdit>("ed_comment_text")->setText(kComment);
    });
    QCOMPARE(pageName(), QStringLiteral("pg_fin"));
    f->dialogs->asked.clear();
    // Drops the traffic of opening the wizard, so the check for setup 2 sees the start alone.
    f->bus->bus->clearTrace();
    const QByteArray commentBefore = m_ds1922 ? m_ds1922->memory(0x080, 32) : QByteArray();
    w<QPushButton>("bt_com_start")->click();
    QCOMPARE(f->askedTexts(), QStringList{text});
    QCOMPARE(f->dialogs->asked.first().title, QStringLiteral("Ошибка"));
    QVERIFY(wizard->isHidden());
    QVERIFY(passwordInputsEmpty());
    // Every failure deselects the logger.
    QVERIFY(!panel.selectedDevice());
    QCOMPARE(f->shortState(), QStringLiteral("Регистратор не выбран"));
    // The failed start leaves the logger in the list but marks it unread, so its old contents are
    // not taken for current. A pulled logger is checked separately below.
    if (setup != 3) {
        QVERIFY(!m_chip->missionRunning());
        TabletDevice *device = f->deviceOf(m_chip->rom());
        QVERIFY(device && !device->isReadComplete());
    }
    if (setup == 2) {
        // Nothing but the comment was written: no clock, no register, no clear, no start.
        for (const bustrace::Exchange &x : bustrace::exchanges(f->bus->bus->trace())) {
            // The allowed addresses, 0x080 up to but not including 0x0A0, are the same 32 bytes
            // that commentBefore holds.
            if (x.first() == 0x0F || x.first() == 0x99)
                QVERIFY2(x.address() >= 0x080 && x.address() < 0x0A0, qPrintable(QString::number(x.address(), 16)));
            QVERIFY(x.first() != 0x96 && x.first() != 0xCC && x.first() != 0x33);
        }
        QCOMPARE(m_ds1922->memory(0x080, 32), commentBefore);
    }
    if (setup == 3) {
        // The next poll lists the logger as gone, without a message for a deselected logger.
        f->dialogs->asked.clear();
        // The wizard is hidden by now and no longer holds the poll, so this one notices the
        // missing logger.
        panel.poll();
        QCOMPARE(f->list()->count(), 0);
        QCOMPARE(f->dialogs->asked.size(), 0);
    }
}

// Calls the wizard's slots again while a start is under way, once during its wait and once while
// the success message is open, then checks on the bus that a single start went out.
void TestWizardOnPanel::oneStartAtATime()
{
    attach(L);
    SequenceForm *wizard = openWizard();
    QVERIFY(wizard);
    DeviceForm &panel = *f->panel;
    walkToEnd([&](const QString &page) {
        if (page == QLatin1String("pg_mode"))
            QMetaObject::invokeMethod(w<QComboBox>("cb_tMode"), "activated", Q_ARG(int, 1));
    });
    QCOMPARE(pageName(), QStringLiteral("pg_fin"));
    // The precondition for the last check: pokeEverything tries to stage index 0 instead, which
    // would show as a different resolution.
    QCOMPARE(panel.selectedDevice()->temperatureResolution(), TabletDevice::Resolution16Bit);
    // The estimate shows second 57 at the start: the start waits and processes events.
    const int second = vl::localNow().time().second();
    // Moves the clock to the next second 57. From second 20 that is 37 seconds; from second 58 it
    // is (57 - 58 + 60) % 60 = 59. Adding 60 keeps the remainder from turning negative.
    f->clock->advanceMs(((57 - second + 60) % 60) * 1000LL);
    int pokes = 0;
    // The slots are invoked directly, so disabled buttons do not protect the wizard here; it has
    // to refuse them by its own state.
    const auto pokeEverything = [&] {
        ++pokes;
        // The busy box closed by its title bar frees the wizard's buttons for the user.
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (qobject_cast<MsgForm *>(top) && top->isVisible())
                top->close();
        }
        for (const char *slot : {"on_bt_com_start_clicked", "on_bt_com_pref_clicked", "on_bt_com_next_clicked",
                                 "on_bt_com_close_clicked"})
            QVERIFY(QMetaObject::invokeMethod(wizard, slot));
        QVERIFY(QMetaObject::invokeMethod(wizard, "on_cb_tMode_activated", Q_ARG(int, 0)));
    };
    // This fires when events are next processed, which happens inside the click below while the
    // start waits. The second call is tied to the success message.
    QTimer::singleShot(0, wizard, pokeEverything);
    f->dialogs->during(kStarted, pokeEverything);
    f->bus->bus->clearTrace();
    w<QPushButton>("bt_com_start")->click();
    // Two calls show that both moments were really reached. Without this check the test would pass
    // even if the start processed no events.
    QCOMPARE(pokes, 2);
    QCOMPARE(f->askedTexts(), QStringList{kStarted});
    QVERIFY(wizard->isHidden());
    int starts = 0;
    // Counts the exchanges that begin with 0xCC, the start command, since the trace was cleared.
    for (const bustrace::Exchange &x : bustrace::exchanges(f->bus->bus->trace()))
        starts += x.first() == 0xCC ? 1 : 0;
    QCOMPARE(starts, 1);
    QVERIFY(m_ds1922->missionRunning());
    QVERIFY(panel.selectedDevice() && panel.selectedDevice()->isMissionRunning());
    // Neither a page switch nor a restaged resolution got in.
    QCOMPARE(pageName(), QStringLiteral("pg_fin"));
    QCOMPARE(panel.selectedDevice()->temperatureResolution(), TabletDevice::Resolution16Bit);
}

void TestWizardOnPanel::refusalsShowTheLoggersText_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("value"); // the interval in seconds; on a threshold page -1 equal, -2 crossed
    QTest::addColumn<QString>("text");
    const QString order = QStringLiteral("Нижний температурный порог должен быть меньше верхнего порога");
    QTest::newRow("DS1921G, no interval") << int(G) << "pg_interval" << 0
                                          << "Интервал измерений должен быть в промежутке [1..255] минут";
    // One minute above the upper bound of 255. The test enters 15360 seconds as 4 hours and 16
    // minutes.
    QTest::newRow("DS1921G, 256 minutes") << int(G) << "pg_interval" << 256 * 60
                                          << "Интервал измерений должен быть в промежутке [1..255] минут";
    QTest::newRow("DS1922L, no interval") << int(L) << "pg_interval" << 0
                                          << "Интервал измерений должен быть в промежутке [1..16383] секунд";
    // Valid for a DS1922L but below the DS1925L's minimum of 180 seconds, so the bounds must come
    // from the logger and not from the wizard.
    QTest::newRow("DS1925L, two minutes") << int(DS1925) << "pg_interval" << 120
                                          << "Интервал измерений должен быть в промежутке [180..16383] секунд";
    QTest::newRow("DS1922L, equal thresholds") << int(L) << "pg_tAlarm" << -1 << order;
    QTest::newRow("DS1921H, crossed thresholds") << int(H) << "pg_tAlarm" << -2 << order;
    QTest::newRow("DS1925L, crossed thresholds") << int(DS1925) << "pg_tAlarm" << -2 << order;
    // The value has no use on this page; the test picks the ring buffer itself.
    QTest::newRow("DS1925L, ring buffer") << int(DS1925) << "pg_roll" << 0
                                          << "Выбранный режим буфера не поддерживается данным регистратором";
}

void TestWizardOnPanel::refusalsShowTheLoggersText()
{
    QFETCH(int, kind);
    QFETCH(QString, page);
    QFETCH(int, value);
    QFETCH(QString, text);
    attach(kind);
    QVERIFY(openWizard());
    // Stops on the page under test before anything is staged there, so the values set below are
    // the ones that Next judges.
    walkToEnd({}, page);
    QCOMPARE(pageName(), page);
    if (page == QLatin1String("pg_interval")) {
        w<QSpinBox>("sb_interval_val_mm")->setValue(0);
        w<QSpinBox>("sb_interval_val_hh")->setValue(value / 3600);
        w<QSpinBox>("sb_interval_val_mm")->setValue(value % 3600 / 60);
        w<QSpinBox>("sb_interval_val_ss")->setValue(value % 60);
    } else if (page == QLatin1String("pg_tAlarm")) {
        QScrollBar *low = w<QScrollBar>("sb_tAlarm_low");
        QScrollBar *high = w<QScrollBar>("sb_tAlarm_high");
        // For a range of 0 to 200 the middle is 100: equal thresholds are 100 and 100, crossed
        // ones 110 and 90.
        const int middle = (low->minimum() + low->maximum()) / 2;
        low->setValue(value == -1 ? middle : middle + 10);
        high->setValue(value == -1 ? middle : middle - 10);
    } else {
        // Index 1 is the ring buffer, as in missionReadBack.
        w<QComboBox>("cb_roll_type")->setCurrentIndex(1);
    }
    f->dialogs->asked.clear();
    next();
    QCOMPARE(f->askedTexts(), QStringList{text});
    QCOMPARE(f->dialogs->asked.first().title, QStringLiteral("Ошибка"));
    // A refusal must leave the user where the mistake can be mended: same page, wizard still open.
    QCOMPARE(pageName(), page);
    QVERIFY(f->panel->wizard()->isVisible());
}

void TestWizardOnPanel::grabs_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("DS1921G") << int(G);
    QTest::newRow("DS1922L") << int(L);
    QTest::newRow("DS1923") << int(DS1923);
    QTest::newRow("DS1925L") << int(DS1925);
}

// Saves a picture of each page on the way and expects no dialog from opening the wizard to the
// last page, so the values entered here must be ones that Next accepts.
void TestWizardOnPanel::grabs()
{
    QFETCH(int, kind);
    attach(kind);
    Settings::instance().passwordEnabled = true;
    SequenceForm *wizard = openWizard();
    QVERIFY(wizard);
    const auto grab = [&](const QString &page) {
        // The tick makes the read password page follow, so that page is pictured as well.
        if (page == QLatin1String("pg_passwordW"))
            w<QCheckBox>("cb_passwordW_enable")->setChecked(true);
        if (page == QLatin1String("pg_passwordW") || page == QLatin1String("pg_passwordR")) {
            // Fills all four inputs on either page, so both repeat fields match when Next is
            // pressed.
            for (const char *name : kPasswordInputs)
                w<QLineEdit>(name)->setText(QStringLiteral("pw"));
        }
        // Delivers a timer event at once, so what the wizard refreshes on its timer is current in
        // the picture without waiting for a real tick. The id 0 belongs to no running timer.
        QTimerEvent tick(0);
        QCoreApplication::sendEvent(wizard, &tick);
        QVERIFY(saveWindowGrab(wizard, QStringLiteral("panel-%1-%2").arg(QString::fromLatin1(QTest::currentDataTag()), page)));
    };
    walkToEnd(grab);
    // walkToEnd does not hand its last page to the callback, so the final page is pictured here.
    grab(pageName());
    QCOMPARE(pageName(), QStringLiteral("pg_fin"));
    QCOMPARE(f->dialogs->asked.size(), 0);
    // Closing without a start must wipe the typed passwords too, just as a start does, whether it
    // succeeds or fails.
    w<QPushButton>("bt_com_close")->click();
    QVERIFY(passwordInputsEmpty());
}

QTEST_MAIN(TestWizardOnPanel)
#include "tst_wizardonpanel.moc"
