// The named sets of programming parameters: the list against the stored order, save with
// its overwrite question, load, delete and moving up and down, each checked in the
// settings file the next run reads.

#include "processing/tabletprogsettingspoolform.h"

#include "foundation/settings.h"
#include "tests/processing/settingsfilefixture.h"
#include "tests/support/publishseam.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/windowchecks.h"
#include "tests/support/windowgrab.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The dialog texts are compared whole, so rewording a question or message in the window also means
// changing it here. A test that expects a question usually compares its text too, which tells an
// overwrite from a delete.
const QString kOverwrite = QStringLiteral("Набор настроек с таким названием уже существует. Перезаписать?");
const QString kNoName = QStringLiteral("Необходимо ввести название для сохраняемого набора настроек.");
const QString kNoSelection = QStringLiteral("Не выбран набор настроек для загрузки.");
const QString kDelete = QStringLiteral("Удалить набор настроек?");

// The interval serves as the mark of a set: tests give different values so that a set can be told
// from another after it was saved, replaced or moved. Everything not set here keeps the default of
// the struct.
TabletProgSettings named(const QString &name, int interval = 300)
{
    TabletProgSettings s;
    s.name = name;
    s.interval = interval;
    s.progMode = 1;
    return s;
}

// A handle on the window for one test. It keeps only a reference, so the form must outlive it, and
// a temporary such as Pool{form} is enough for a single click. Child widgets are looked up by
// object name on each call, so nothing is cached across a second open.
struct Pool
{
    TabletProgSettingsPoolForm &form;

    template <typename T>
    T *w(const char *name) { return namedChild<T>(&form, name); }
    QListWidget *list() { return w<QListWidget>("list_settingsList"); }
    // Reads the texts from the list widget and not from Settings, so comparing it with
    // storedNames() shows whether the window and the file agree on both names and order.
    QStringList rows()
    {
        QStringList names;
        for (int i = 0; i < list()->count(); ++i)
            names << list()->item(i)->text();
        return names;
    }
    // QPushButton::click() does nothing on a disabled button, so a test that expects no effect
    // passes with a disabled button as well as with one that ignores the click.
    void click(const char *button) { w<QPushButton>(button)->click(); }
    // Opens the window in load mode and selects row (none when negative).
    void openAt(int row)
    {
        form.open(nullptr);
        if (row >= 0)
            select(row);
    }
    // The row must exist and the window must be shown, since the click goes to the middle of the
    // item's rectangle in the viewport. Setting the current row alone would not emit the list's
    // click signals, and clickCopiesTheName() is about what follows a click.
    void select(int row)
    {
        list()->setCurrentRow(row);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          list()->visualItemRect(list()->item(row)).center());
    }
};

} // namespace

// Needed to take the pointer out of the QVariant in which QSignalSpy keeps an argument of sg_done.
// The spy stores the pointer and not the set, so the set it points to must still exist when a test
// reads it.
Q_DECLARE_METATYPE(const TabletProgSettings *)

class TestProgSettingsPool : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the four slots that follow around the tests: the TestCase pair once for the
    // whole run, init() and cleanup() around each test and, for a test with a _data slot, around
    // each of its rows.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void form();
    void modes_data();
    void modes();
    void saveNew_data();
    void saveNew();
    void saveOverwrite_data();
    void saveOverwrite();
    void saveEqualLeavesTheFile();
    void saveWithoutName();
    void load();
    void loadWithoutSelection();
    void remove_data();
    void remove();
    void move_data();
    void move();
    void clickCopiesTheName();
    void failedWriteWarnsOnce_data();
    void failedWriteWarnsOnce();
    void folderNotSyncedWarns_data();
    void folderNotSyncedWarns();
    void setTooLargeIsNotKept();
    void grabs();

private:
    void storeSets(const QStringList &names);
    // One change of the stored sets through the window, as a row of failedWriteWarnsOnce_data
    // names it, with the stored sets "Склад" and "Рейс"; a question asked is answered "Да".
    void change(TabletProgSettingsPoolForm &form, ScriptedDialogs &dialogs, const QString &action,
                bool questionAsked);
    // The names in the settings file as the next run of the program reads them.
    QStringList storedNames();
    // Call it after the last write the test makes itself and before the action being checked.
    // storeSets() writes the file, so calling it after ageFile() would make fileUntouched() report
    // a change the window did not cause.
    void ageFile() { m_file.age(); }
    bool fileUntouched() const { return m_file.untouched(); }

    SettingsFileFixture m_file;
};

void TestProgSettingsPool::initTestCase()
{
    // The fixture is set up before init() starts it for the first test, and the pointer type is
    // registered by then so that a spy on sg_done can record its argument.
    m_file.setUp();
    qRegisterMetaType<const TabletProgSettings *>();
}

void TestProgSettingsPool::init()
{
    // The tests count on beginning with no stored sets: the rows with no sets in modes_data()
    // expect an empty list, and saveNew() expects its set at index 2 after storing two.
    m_file.start();
}

void TestProgSettingsPool::cleanup()
{
    m_file.stop();
}

void TestProgSettingsPool::cleanupTestCase()
{
    Settings::resetForTesting();
}

// Each set gets its own interval, raised by 60 before use: three names get 120, 180 and 240.
// move() computes the same numbers to check that fields travel with their names, so a change here
// must be repeated there.
void TestProgSettingsPool::storeSets(const QStringList &names)
{
    int interval = 60;
    for (const QString &name : names)
        Settings::instance().storeProgSettings(named(name, interval += 60));
}

QStringList TestProgSettingsPool::storedNames()
{
    // Dropping the instance makes the next instance() read the file again, so changes held only in
    // memory do not show up. It also means that whatever a test reads from Settings after this
    // call comes from the file. References into the old instance must not be used afterwards,
    // which is why tests keep copies.
    Settings::resetForTesting();
    QStringList names;
    for (int i = 0; i < Settings::instance().progSettingsCount(); ++i)
        names << Settings::instance().progSettingsAt(i).name;
    return names;
}

void TestProgSettingsPool::change(TabletProgSettingsPoolForm &form, ScriptedDialogs &dialogs,
                                  const QString &action, bool questionAsked)
{
    // The caller must have stored the two sets already, because "save equal" copies the set at
    // index 0 and the other actions work on row 0. The plain "save new" keeps the record "Лето", a
    // name that is not stored.
    Pool p{form};
    TabletProgSettings record = named(QStringLiteral("Лето"));
    if (action == QLatin1String("save over"))
        record = named(QStringLiteral("Склад"), 900);
    else if (action == QLatin1String("save equal"))
        record = Settings::instance().progSettingsAt(0);
    if (action.startsWith(QLatin1String("save"))) {
        form.open(&record);
        // The answer has to be queued before the click, because the question is asked while the
        // click is being handled. Queuing one when no question comes would leave it pending, and
        // the callers check that none is.
        if (questionAsked)
            dialogs.answer(QStringLiteral("Да"));
        p.click("bt_save");
    } else {
        // Both remaining actions start from row 0. Deleting leaves "Рейс" alone; moving down turns
        // "Склад", "Рейс" into "Рейс", "Склад".
        p.openAt(0);
        if (action == QLatin1String("delete")) {
            dialogs.answer(QStringLiteral("Да"));
            p.click("bt_del");
        } else {
            p.click("bt_down");
        }
    }
}

void TestProgSettingsPool::form()
{
    // The window is checked without being opened, so these texts and settings must be in place
    // after construction and not depend on the load or save mode.
    TabletProgSettingsPoolForm form;
    checkSecondaryWindow(&form, QStringLiteral("TabletProgSettingsPoolForm"), QStringLiteral("Form"));
    Pool p{form};
    QCOMPARE(p.w<QLabel>("lb_settingsList")->text(), QStringLiteral("Список сохранённых наборов настроек:"));
    const struct
    {
        const char *name;
        const char *text;
    } buttons[] = {{"bt_up", "Вверх"}, {"bt_down", "Вниз"}, {"bt_del", "Удалить"},
                   {"bt_save", "Сохранить"}, {"bt_load", "Загрузить"}, {"bt_cancel", "Закрыть"}};
    for (const auto &b : buttons)
        QCOMPARE(p.w<QPushButton>(b.name)->text(), QString::fromUtf8(b.text));
    QCOMPARE(p.list()->selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(p.w<QLineEdit>("ed_settingsName"));
}

void TestProgSettingsPool::modes_data()
{
    QTest::addColumn<bool>("saving");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("recordName");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<int>("currentRow");

    // "Склад" and "склад" differ only in case and stand at rows 0 and 3. The row with the record
    // name "склад" expects 3, so a comparison that ignored case would stop at row 0 and fail.
    const QStringList sets{"Склад", "Набор настроек 1", "Рейс", "склад"};
    QTest::newRow("load, no sets") << false << QStringList() << QString() << QString() << -1;
    QTest::newRow("load") << false << sets << QString() << QString() << -1;
    QTest::newRow("save, no sets, no name")
        << true << QStringList() << QString() << "Набор настроек 1" << -1;
    // With an empty record name the default name is offered, and it happens to be stored at row 1,
    // so that row becomes current. With no sets stored the same name is offered and the current
    // row stays -1.
    QTest::newRow("save, the default name stored") << true << sets << QString() << "Набор настроек 1" << 1;
    QTest::newRow("save, the record's name") << true << sets << "Рейс" << "Рейс" << 2;
    QTest::newRow("save, the name in other case") << true << sets << "склад" << "склад" << 3;
    // The blank at the end counts: "Рейс " is offered as it is and matches no row, although "Рейс"
    // is stored at row 2.
    QTest::newRow("save, a new name") << true << sets << "Рейс " << "Рейс " << -1;
}

void TestProgSettingsPool::modes()
{
    QFETCH(bool, saving);
    QFETCH(QStringList, stored);
    QFETCH(QString, recordName);
    QFETCH(QString, offered);
    QFETCH(int, currentRow);

    // The sets are stored before the window opens, since the list is expected to show them as soon
    // as open() returns.
    storeSets(stored);
    TabletProgSettingsPoolForm form;
    Pool p{form};
    const TabletProgSettings record = named(recordName);
    // A second open in the other mode rebuilds everything.
    form.open(saving ? nullptr : &record);
    form.hide();
    form.open(saving ? &record : nullptr);
    QVERIFY(form.isVisible());
    QCOMPARE(form.windowTitle(), saving ? QStringLiteral("Сохранение настроек") : QStringLiteral("Загрузка настроек"));
    QCOMPARE(p.rows(), stored);
    QCOMPARE(p.w<QLineEdit>("ed_settingsName")->isVisible(), saving);
    QCOMPARE(p.w<QPushButton>("bt_save")->isVisible(), saving);
    QCOMPARE(p.w<QPushButton>("bt_load")->isVisible(), !saving);
    QVERIFY(p.w<QPushButton>("bt_cancel")->isVisible());
    // In load mode this is -1 even when sets are stored, so the user has to pick one;
    // loadWithoutSelection() relies on that.
    QCOMPARE(p.list()->currentRow(), currentRow);
    if (saving)
        QCOMPARE(p.w<QLineEdit>("ed_settingsName")->text(), offered);

    // Closing writes nothing.
    ageFile();
    p.click("bt_cancel");
    QVERIFY(form.isHidden());
    QVERIFY(fileUntouched());
}

void TestProgSettingsPool::saveNew_data()
{
    QTest::addColumn<QString>("name");
    // Each row is a name that must count as new beside "Склад" and "Рейс". Blanks alone are
    // accepted too: only an empty name is refused, as saveWithoutName() shows.
    QTest::newRow("plain") << "Лето";
    QTest::newRow("other case of a stored name") << "склад";
    QTest::newRow("a stored name with a blank") << "Склад ";
    QTest::newRow("blanks alone") << "   ";
}

// A name no set has (compared exactly) is appended without a question.
void TestProgSettingsPool::saveNew()
{
    QFETCH(QString, name);
    storeSets({"Склад", "Рейс"});
    TabletProgSettingsPoolForm form;
    Pool p{form};
    QSignalSpy done(&form, &TabletProgSettingsPoolForm::sg_done);
    // The record has no name of its own, so the saved name can only come from the edit field,
    // while the interval 45 must come from the record. storeSets() never gives 45, so it cannot be
    // mistaken for a stored set's value.
    TabletProgSettings record = named(QString(), 45);
    form.open(&record);
    p.w<QLineEdit>("ed_settingsName")->setText(name);
    ScriptedDialogs dialogs;
    p.click("bt_save");
    QCOMPARE(dialogs.asked.size(), 0);
    QVERIFY(form.isHidden());
    QCOMPARE(done.count(), 1);
    // The sent set is read before storedNames() replaces the Settings instance, so these checks do
    // not depend on where the pointer leads after that.
    const auto *sent = done.at(0).at(0).value<const TabletProgSettings *>();
    QVERIFY(sent);
    QCOMPARE(sent->name, name);
    QCOMPARE(sent->interval, 45);
    QCOMPARE(storedNames(), (QStringList{"Склад", "Рейс", name}));
    QCOMPARE(Settings::instance().progSettingsAt(2).interval, 45);
}

void TestProgSettingsPool::saveOverwrite_data()
{
    QTest::addColumn<bool>("selectByClick"); // else: the record carries the name
    QTest::addColumn<QString>("answer");
    QTest::newRow("record's name, yes") << false << "Да";
    QTest::newRow("record's name, no") << false << "Нет";
    QTest::newRow("clicked name, yes") << true << "Да";
    QTest::newRow("clicked name, no") << true << "Нет";
}

// An existing name asks; "Да" replaces the set in its place, "Нет" changes nothing.
void TestProgSettingsPool::saveOverwrite()
{
    QFETCH(bool, selectByClick);
    QFETCH(QString, answer);
    storeSets({"Склад", "Рейс", "Лето"});
    // A copy, because storedNames() drops the instance before the comparison. Its interval is 180,
    // the second value storeSets() gives, against 7200 in the record.
    const TabletProgSettings before = Settings::instance().progSettingsAt(1);
    TabletProgSettingsPoolForm form;
    Pool p{form};
    QSignalSpy done(&form, &TabletProgSettingsPoolForm::sg_done);
    // In the clicked cases the record is called "Новый", which is not stored. The question can
    // then only come from the name that the click put into the edit field; without that copy the
    // set would be appended in silence.
    TabletProgSettings record = named(selectByClick ? QStringLiteral("Новый") : QStringLiteral("Рейс"), 7200);
    form.open(&record);
    if (selectByClick)
        p.select(1);
    QCOMPARE(p.w<QLineEdit>("ed_settingsName")->text(), QStringLiteral("Рейс"));
    ageFile();
    ScriptedDialogs dialogs;
    dialogs.answer(answer);
    p.click("bt_save");
    QCOMPARE(dialogs.asked.size(), 1);
    QCOMPARE(dialogs.asked.at(0).kind, QStringLiteral("question"));
    QCOMPARE(dialogs.asked.at(0).title, QStringLiteral("Действие"));
    QCOMPARE(dialogs.asked.at(0).text, kOverwrite);
    const bool yes = answer == QStringLiteral("Да");
    QCOMPARE(form.isHidden(), yes);
    QCOMPARE(done.count(), yes ? 1 : 0);
    // "Нет" must leave the window open, send no signal and not write the file. The names are the
    // same after either answer, so the interval read back from the file is what tells a replaced
    // set from a kept one.
    QCOMPARE(fileUntouched(), !yes);
    QCOMPARE(storedNames(), (QStringList{"Склад", "Рейс", "Лето"}));
    const TabletProgSettings after = Settings::instance().progSettingsAt(1);
    QCOMPARE(after.interval, yes ? 7200 : before.interval);
    if (yes)
        QCOMPARE(done.at(0).at(0).value<const TabletProgSettings *>()->name, QStringLiteral("Рейс"));
}

void TestProgSettingsPool::saveEqualLeavesTheFile()
{
    storeSets({"Склад", "Рейс"});
    // The record equals the stored set in all fields, yet the overwrite question is still asked,
    // the window closes and sg_done is sent. Only the write is left out, because there is nothing
    // to change.
    const TabletProgSettings same = Settings::instance().progSettingsAt(0);
    ageFile();
    TabletProgSettingsPoolForm form;
    QSignalSpy done(&form, &TabletProgSettingsPoolForm::sg_done);
    form.open(&same);
    ScriptedDialogs dialogs;
    dialogs.answer(QStringLiteral("Да"));
    Pool{form}.click("bt_save");
    QCOMPARE(dialogs.asked.size(), 1);
    QVERIFY(form.isHidden());
    QCOMPARE(done.count(), 1);
    QVERIFY(fileUntouched());
}

void TestProgSettingsPool::saveWithoutName()
{
    storeSets({"Склад"});
    ageFile();
    TabletProgSettingsPoolForm form;
    Pool p{form};
    QSignalSpy done(&form, &TabletProgSettingsPoolForm::sg_done);
    const TabletProgSettings record = named(QStringLiteral("Склад"));
    form.open(&record);
    // The record brings the stored name "Склад", so clearing the field shows that saving goes by
    // the field and not by the record. If the record's name were used, the overwrite question
    // would come instead of the message.
    p.w<QLineEdit>("ed_settingsName")->clear();
    ScriptedDialogs dialogs;
    p.click("bt_save");
    QCOMPARE(dialogs.asked.size(), 1);
    QCOMPARE(dialogs.asked.at(0).kind, QStringLiteral("message"));
    QCOMPARE(dialogs.asked.at(0).title, QStringLiteral("Информация"));
    QCOMPARE(dialogs.asked.at(0).text, kNoName);
    QVERIFY(form.isVisible());
    QCOMPARE(done.count(), 0);
    QVERIFY(fileUntouched());
}

void TestProgSettingsPool::load()
{
    storeSets({"Склад", "Рейс", "Лето"});
    ageFile();
    TabletProgSettingsPoolForm form;
    Pool p{form};
    QSignalSpy done(&form, &TabletProgSettingsPoolForm::sg_done);
    form.open(nullptr);
    p.select(2);
    ScriptedDialogs dialogs;
    p.click("bt_load");
    QCOMPARE(dialogs.asked.size(), 0);
    QVERIFY(form.isHidden());
    QCOMPARE(done.count(), 1);
    const auto *sent = done.at(0).at(0).value<const TabletProgSettings *>();
    // The whole set is compared and not just its name, while the instance the window loaded from
    // is still in place; no storedNames() call comes before it.
    QVERIFY(*sent == Settings::instance().progSettingsAt(2));
    QCOMPARE(sent->name, QStringLiteral("Лето"));
    QVERIFY(fileUntouched());
}

void TestProgSettingsPool::loadWithoutSelection()
{
    // Two cases give the same message: no sets at all, and one set with no row selected. The empty
    // list comes first because both passes share one settings file and the first must find nothing
    // stored.
    for (const QStringList &sets : {QStringList(), QStringList{"Склад"}}) {
        storeSets(sets);
        TabletProgSettingsPoolForm form;
        QSignalSpy done(&form, &TabletProgSettingsPoolForm::sg_done);
        form.open(nullptr);
        ScriptedDialogs dialogs;
        Pool{form}.click("bt_load");
        QCOMPARE(dialogs.asked.size(), 1);
        QCOMPARE(dialogs.asked.at(0).kind, QStringLiteral("message"));
        QCOMPARE(dialogs.asked.at(0).title, QStringLiteral("Информация"));
        QCOMPARE(dialogs.asked.at(0).text, kNoSelection);
        QVERIFY(form.isVisible());
        QCOMPARE(done.count(), 0);
    }
}

void TestProgSettingsPool::remove_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("answer"); // empty: no question expected
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("first, yes") << 0 << "Да" << QStringList{"Рейс", "Лето"};
    QTest::newRow("middle, yes") << 1 << "Да" << QStringList{"Склад", "Лето"};
    QTest::newRow("last, yes") << 2 << "Да" << QStringList{"Склад", "Рейс"};
    QTest::newRow("middle, no") << 1 << "Нет" << QStringList{"Склад", "Рейс", "Лето"};
    // An empty answer means that no answer is queued and no question may be asked: deleting with
    // nothing selected does nothing, without a message, unlike loading.
    QTest::newRow("no selection") << -1 << "" << QStringList{"Склад", "Рейс", "Лето"};
}

void TestProgSettingsPool::remove()
{
    QFETCH(int, row);
    QFETCH(QString, answer);
    QFETCH(QStringList, expected);
    storeSets({"Склад", "Рейс", "Лето"});
    ageFile();
    TabletProgSettingsPoolForm form;
    Pool p{form};
    p.openAt(row);
    ScriptedDialogs dialogs;
    if (!answer.isEmpty())
        dialogs.answer(answer);
    p.click("bt_del");
    QCOMPARE(dialogs.asked.size(), answer.isEmpty() ? 0 : 1);
    if (!answer.isEmpty())
        QCOMPARE(dialogs.asked.at(0).text, kDelete);
    QVERIFY(form.isVisible());
    QCOMPARE(p.rows(), expected);
    QCOMPARE(fileUntouched(), answer != QStringLiteral("Да"));
    // After a deletion no row is selected, so a second click on the button cannot delete the set
    // that moved up into the place.
    if (answer == QStringLiteral("Да"))
        QCOMPARE(p.list()->currentRow(), -1);
    QCOMPARE(storedNames(), expected);
    // The rows still stand for the stored sets: loading row 0 gives the first one.
    p.select(0);
    // The spy is created after the deletion, so its first entry belongs to the load. In the
    // "first, yes" row it must carry "Рейс", which was at index 1 before.
    QSignalSpy done(&form, &TabletProgSettingsPoolForm::sg_done);
    p.click("bt_load");
    QCOMPARE(done.at(0).at(0).value<const TabletProgSettings *>()->name, expected.at(0));
}

void TestProgSettingsPool::failedWriteWarnsOnce_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("asked"); // before the warning
    QTest::addColumn<bool>("written");      // the action changed the sets
    QTest::addColumn<QStringList>("names"); // the sets afterwards, for this run
    QTest::newRow("save new") << "save new" << QStringList() << true << QStringList{"Склад", "Рейс", "Лето"};
    QTest::newRow("save over") << "save over" << QStringList{kOverwrite} << true << QStringList{"Склад", "Рейс"};
    // The question comes although nothing will be written, so no write can fail and no warning is
    // expected.
    QTest::newRow("save equal") << "save equal" << QStringList{kOverwrite} << false
                                << QStringList{"Склад", "Рейс"};
    QTest::newRow("delete") << "delete" << QStringList{kDelete} << true << QStringList{"Рейс"};
    QTest::newRow("move") << "move" << QStringList() << true << QStringList{"Рейс", "Склад"};
}

// A set the settings file could not keep is said so once; it holds for this run.
void TestProgSettingsPool::failedWriteWarnsOnce()
{
    QFETCH(QString, action);
    QFETCH(QStringList, asked);
    QFETCH(bool, written);
    QFETCH(QStringList, names);
    // This comes before storeSets(), so the two sets never reach the file. For the same reason the
    // result is read from the live instance: storedNames() would drop it and lose the sets.
    const QString path = m_file.makeUnwritable();
    storeSets({"Склад", "Рейс"}); // in memory only
    TabletProgSettingsPoolForm form;
    ScriptedDialogs dialogs;
    change(form, dialogs, action, !asked.isEmpty());
    if (written)
        asked << QStringLiteral("Не удалось записать файл настроек %1. Изменение действует до закрытия программы.")
                     .arg(path);
    QCOMPARE(dialogs.askedTexts(), asked);
    if (written)
        QCOMPARE(dialogs.asked.last().icon, DialogSeam::Icon::Warning);
    // Nothing may be left in the queue: a remaining answer would mean that an expected question
    // was not asked.
    QCOMPARE(dialogs.pendingAnswers(), 0);
    QStringList held;
    for (int i = 0; i < Settings::instance().progSettingsCount(); ++i)
        held << Settings::instance().progSettingsAt(i).name;
    QCOMPARE(held, names);
}

void TestProgSettingsPool::folderNotSyncedWarns_data()
{
    // The same rows serve both tests, since the actions, questions and resulting names do not
    // depend on how the write went wrong. A row added there runs here too.
    failedWriteWarnsOnce_data();
}

// A change written to the settings file whose folder could not be synced to the disk: the
// warning says that the file was written and may yet be lost; the next run reads the change.
void TestProgSettingsPool::folderNotSyncedWarns()
{
    QFETCH(QString, action);
    QFETCH(QStringList, asked);
    QFETCH(bool, written);
    QFETCH(QStringList, names);
    storeSets({"Склад", "Рейс"});
    TabletProgSettingsPoolForm form;
    ScriptedDialogs dialogs;
    {
        // The failing folder sync lasts only for this block, so the sets stored above are written
        // normally and the checks below run without it. The path is passed in the encoded form
        // used for file names.
        FolderSyncs syncs(QFile::encodeName(m_file.path()), EIO);
        // Qt Test fails a test when an ignored message does not arrive, so the log line is
        // announced only for actions that write. "save equal" must produce none.
        if (written)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Warning: Settings::save: .* was written, but "
                                                                  "its folder could not be synced "));
        change(form, dialogs, action, !asked.isEmpty());
    }
    if (written)
        asked << QStringLiteral("Файл настроек %1 записан, но его папку не удалось записать на диск: сбой питания "
                                "может отменить изменение.")
                     .arg(m_file.path());
    QCOMPARE(dialogs.askedTexts(), asked);
    if (written)
        QCOMPARE(dialogs.asked.last().icon, DialogSeam::Icon::Warning);
    QCOMPARE(dialogs.pendingAnswers(), 0);
    // Here the names are read back from the file, unlike in failedWriteWarnsOnce(), because the
    // change did get written and only the folder sync failed.
    QCOMPARE(storedNames(), names);
}

// A set that would make the settings file larger than the program reads back is refused with
// a warning of its own: the file and the stored sets stay as they were.
void TestProgSettingsPool::setTooLargeIsNotKept()
{
    storeSets({"Склад", "Рейс"});
    ageFile();
    TabletProgSettingsPoolForm form;
    Pool p{form};
    ScriptedDialogs dialogs;
    TabletProgSettings record = named(QStringLiteral("Лето"));
    // The comment has half as many characters as the file may have bytes, and the test counts on
    // that being enough to pass the limit once written. The stored sets are small, so this record
    // alone causes the refusal.
    record.comment = QString(int(Settings::maxFileSize / 2), QLatin1Char('c'));
    form.open(&record);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Warning: Settings::save: the settings would take "));
    p.click("bt_save");
    QCOMPARE(dialogs.askedTexts(),
             QStringList{QStringLiteral("Не удалось записать файл настроек %1: он превысил бы допустимый размер. "
                                        "Изменение не сохранено.")
                             .arg(Settings::instance().filePath())});
    QCOMPARE(dialogs.asked.last().icon, DialogSeam::Icon::Warning);
    // The count is taken before storedNames() reloads the file, so it shows that the refused set
    // was not kept in memory either. This differs from a failed write, where the change holds
    // until the program closes.
    QCOMPARE(Settings::instance().progSettingsCount(), 2);
    QVERIFY(fileUntouched());
    QCOMPARE(storedNames(), (QStringList{"Склад", "Рейс"}));
}

void TestProgSettingsPool::move_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("down");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("currentRow");
    const QStringList same{"A", "B", "C"};
    // The current row follows the moved set: "B" goes from row 1 to row 0 and stays selected, so
    // repeated clicks move the same set. At either end, or with no selection, the list and the
    // current row stay as they are.
    QTest::newRow("middle up") << 1 << false << QStringList{"B", "A", "C"} << 0;
    QTest::newRow("middle down") << 1 << true << QStringList{"A", "C", "B"} << 2;
    QTest::newRow("first down") << 0 << true << QStringList{"B", "A", "C"} << 1;
    QTest::newRow("last up") << 2 << false << QStringList{"A", "C", "B"} << 1;
    QTest::newRow("top up") << 0 << false << same << 0;
    QTest::newRow("bottom down") << 2 << true << same << 2;
    QTest::newRow("no selection up") << -1 << false << same << -1;
    QTest::newRow("no selection down") << -1 << true << same << -1;
}

void TestProgSettingsPool::move()
{
    QFETCH(int, row);
    QFETCH(bool, down);
    QFETCH(QStringList, expected);
    QFETCH(int, currentRow);
    storeSets({"A", "B", "C"});
    ageFile();
    TabletProgSettingsPoolForm form;
    Pool p{form};
    p.openAt(row);
    ScriptedDialogs dialogs;
    p.click(down ? "bt_down" : "bt_up");
    QCOMPARE(dialogs.asked.size(), 0);
    QVERIFY(form.isVisible());
    QCOMPARE(p.rows(), expected);
    QCOMPARE(p.list()->currentRow(), currentRow);
    // A move that changes nothing must not write the file, so the expected order also decides
    // whether the file may have been touched.
    const bool moved = expected != QStringList{"A", "B", "C"};
    QCOMPARE(fileUntouched(), !moved);
    QCOMPARE(storedNames(), expected);

    // Moved back, each set still travels with its own fields.
    if (currentRow >= 0) {
        // In the rows at an end the first click did nothing, so this one is the first real move:
        // "top up" then moves "A" down and gives "B", "A", "C". The check below does not depend on
        // which order results.
        p.click(down ? "bt_up" : "bt_down");
        QCOMPARE(storedNames(), p.rows());
        for (int i = 0; i < p.rows().size(); ++i) {
            // The name tells which interval belongs to it, wherever the set now stands: "B" is
            // letter 1, so 120 + 60 * 1 = 180, the value storeSets() gave the second set. Swapping
            // names without the other fields would fail here.
            const int letter = p.rows().at(i).at(0).unicode() - 'A';
            QCOMPARE(Settings::instance().progSettingsAt(i).interval, 120 + 60 * letter);
        }
    }
}

void TestProgSettingsPool::clickCopiesTheName()
{
    storeSets({"Склад", "Рейс"});
    TabletProgSettingsPoolForm form;
    Pool p{form};
    const TabletProgSettings record = named(QStringLiteral("Новый"));
    form.open(&record);
    QCOMPARE(p.list()->currentRow(), -1);
    p.select(1);
    QCOMPARE(p.w<QLineEdit>("ed_settingsName")->text(), QStringLiteral("Рейс"));
    form.hide();
    // The edit field is hidden in load mode, but a click still fills it. The text is therefore
    // checked in both modes, with a different row each time so that the text left from the first
    // click cannot pass.
    form.open(nullptr);
    p.select(0);
    QCOMPARE(p.w<QLineEdit>("ed_settingsName")->text(), QStringLiteral("Склад"));
}

void TestProgSettingsPool::grabs()
{
    // The long name with a digit and a dash shows how such a row looks in the list. The test saves
    // one picture for each mode and checks only that saving worked, not what the picture shows.
    storeSets({"Склад", "Рейс", "Холодильник 2 — ночь"});
    TabletProgSettingsPoolForm form;
    const TabletProgSettings record = named(QStringLiteral("Рейс"));
    form.open(&record);
    QVERIFY(saveWindowGrab(&form, QStringLiteral("save")));
    form.hide();
    form.open(nullptr);
    Pool{form}.select(2);
    QVERIFY(saveWindowGrab(&form, QStringLiteral("load")));
}

QTEST_MAIN(TestProgSettingsPool)
#include "tst_progsettingspool.moc"
