// The session password window: the eight bytes stored for every kind of entry, the refused
// long entry, the ways out that store nothing, the field emptied on every way out and on
// every show, the keyboard, and no password character in a log or a box.

#include "workspace/passwordform.h"

#include "foundation/settings.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/windowchecks.h"
#include "tests/support/windowgrab.h"

#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

using Action = std::function<void(PasswordForm &)>;

// A message handler is a plain function and carries no state of its own, so the captured lines
// live in this function-local static, shared by the handler and the tests.
QStringList &logged()
{
    static QStringList lines;
    return lines;
}

// The message type is ignored, so debug lines and warnings are kept alike. While this handler is
// installed it only collects the text and prints nothing.
void recordMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    logged().append(text);
}

QLineEdit *fieldOf(PasswordForm &form)
{
    return form.findChild<QLineEdit *>(QStringLiteral("ed_password"));
}

QPushButton *button(PasswordForm &form, const char *name)
{
    return form.findChild<QPushButton *>(QString::fromLatin1(name));
}

// Types text into the field key by key, as a keyboard would, Cyrillic included.
void type(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        // The character travels in the event's text, not in its key code, so letters without a Qt
        // key constant can be typed the same way as Latin ones.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QCoreApplication::sendEvent(widget, &release);
    }
}

// Copies exactly eight bytes by count. The password has no terminator when it fills the array, and
// zero bytes are part of the value.
QByteArray stored()
{
    return QByteArray(reinterpret_cast<const char *>(Settings::instance().password), 8);
}

// Only a pointer is passed on, without a length, so the array given here must hold the full eight
// bytes.
void store(const QByteArray &bytes)
{
    Settings::instance().setPassword(reinterpret_cast<const unsigned char *>(bytes.constData()));
}

// Differs from every result expected below, so an untouched password can be told from a newly
// stored one.
const QByteArray kEarlier = QByteArray::fromHex("0102030405060708");

} // namespace

// Lets a std::function be a column type, so that waysOut_data() can hand over actions as test
// data.
Q_DECLARE_METATYPE(Action)

class TestPasswordForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void form();
    void appliedEntries_data();
    void appliedEntries();
    void waysOut_data();
    void waysOut();
    void showingEmptiesTheField();
    void wipeSecretOverwrites();

private:
    QTemporaryDir m_dir;
    QtMessageHandler m_previousHandler = nullptr;
};

// Qt Test runs this once, before the first init(). The settings are therefore redirected to the
// temporary directory before any test stores a password.
void TestPasswordForm::initTestCase()
{
    QVERIFY(m_dir.isValid());
    Settings::setStorageDirForTesting(m_dir.path());
    // Every message, debug lines included, goes past our eyes.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    // The former handler is kept so that cleanupTestCase() can put it back.
    m_previousHandler = qInstallMessageHandler(recordMessage);
}

void TestPasswordForm::cleanupTestCase()
{
    qInstallMessageHandler(m_previousHandler);
    QLoggingCategory::setFilterRules(QString());
    Settings::resetForTesting();
}

// Runs before each data row. The log is emptied last, so the later search covers only lines
// written during that row.
void TestPasswordForm::init()
{
    Settings::resetForTesting();
    store(kEarlier);
    logged().clear();
}

void TestPasswordForm::cleanup()
{
    Settings::resetForTesting();
}

void TestPasswordForm::form()
{
    PasswordForm form;
    checkSecondaryWindow(&form, QStringLiteral("PasswordForm"), QStringLiteral("Ввод пароля"));
    QLabel *caption = namedChild<QLabel>(&form, "lb_caption");
    QLineEdit *field = namedChild<QLineEdit>(&form, "ed_password");
    QPushButton *ok = namedChild<QPushButton>(&form, "bt_ok");
    QPushButton *cancel = namedChild<QPushButton>(&form, "bt_cancel");
    QVERIFY(caption && field && ok && cancel);
    QCOMPARE(caption->text(),
             QStringLiteral("Введите пароль для работы с подключёнными регистраторами:"));
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    // The field accepts a long entry in full, so the limit of eight has to be checked when the
    // entry is applied.
    QCOMPARE(field->maxLength(), 32767); // no limit of its own
    QCOMPARE(ok->text(), QStringLiteral("Применить"));
    QCOMPARE(cancel->text(), QStringLiteral("Отмена"));

    checkColumnLayout(&form, {caption, field}, {ok, cancel});
}

void TestPasswordForm::appliedEntries_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QByteArray>("expected"); // empty: refused, the earlier bytes stay

    // An empty entry is stored as eight FF bytes, not as zeros, which serve as padding for short
    // entries.
    QTest::newRow("empty: no password") << QString() << false << QByteArray(8, char(0xFF));
    // Short entries are filled up with zeros on the right: 61 62 63 and then five zero bytes.
    QTest::newRow("three Latin letters")
        << QStringLiteral("abc") << false << QByteArray::fromHex("6162630000000000");
    QTest::newRow("three Latin letters, Enter")
        << QStringLiteral("Xyz") << true << QByteArray::fromHex("58797A0000000000");
    QTest::newRow("exactly 8 characters")
        << QStringLiteral("pa55 w0!") << false << QByteArray::fromHex("7061353520773021");
    // Windows-1251: Ё A8, ё B8, Ж C6, ж E6, Я DF, я FF, А C0, а E0.
    QTest::newRow("8 Cyrillic letters")
        << QStringLiteral("ЁёЖжЯяАа") << false << QByteArray::fromHex("A8B8C6E6DFFFC0E0");
    // Seven characters give CF E0 F0 EE EB FC 31, and one zero completes the eight.
    QTest::newRow("Cyrillic and digits, Enter")
        << QStringLiteral("Пароль1") << true << QByteArray::fromHex("CFE0F0EEEBFC3100");
    // One character too many is refused as a whole; it is not cut down to the first eight.
    QTest::newRow("9 characters") << QStringLiteral("abcdefghi") << false << QByteArray();
    QTest::newRow("9 Cyrillic letters, Enter")
        << QStringLiteral("ЙцукенгшЩ") << true << QByteArray();
}

void TestPasswordForm::appliedEntries()
{
    QFETCH(QString, entry);
    QFETCH(bool, byEnter);
    QFETCH(QByteArray, expected);
    ScriptedDialogs dialogs;
    PasswordForm form;
    form.show();
    // Keyboard focus goes to the active window only, so the check of the focus widget has to wait
    // for this.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QLineEdit *field = fieldOf(form);
    QCOMPARE(form.focusWidget(), field); // the field has the keyboard on opening
    type(field, entry);
    // Confirms that the typing arrived. Without it a lost key would look like a fault in how the
    // entry is stored.
    QCOMPARE(field->text(), entry);
    saveWindowGrab(&form, entry.isEmpty() ? QStringLiteral("empty") : QStringLiteral("typed"));
    if (byEnter)
        QTest::keyClick(field, Qt::Key_Return);
    else
        QTest::mouseClick(button(form, "bt_ok"), Qt::LeftButton);

    // An empty expected value marks a refusal: one error box, the earlier bytes kept, and the
    // window still open for correction.
    if (expected.isEmpty()) {
        QCOMPARE(dialogs.asked.size(), 1);
        QCOMPARE(dialogs.asked.first().kind, QStringLiteral("message"));
        QCOMPARE(dialogs.asked.first().icon, DialogSeam::Icon::Critical);
        QCOMPARE(dialogs.asked.first().title, QStringLiteral("Ошибка"));
        QCOMPARE(dialogs.asked.first().text, QStringLiteral("Максимально допустимый размер пароля: 8"));
        QCOMPARE(stored(), kEarlier);
        QVERIFY(form.isVisible());
        QCOMPARE(field->text(), entry); // kept as entered
        // Leaves by Cancel so that both branches reach the common checks below with the window
        // hidden.
        QTest::mouseClick(button(form, "bt_cancel"), Qt::LeftButton);
    } else {
        QVERIFY(dialogs.asked.isEmpty());
        QCOMPARE(stored(), expected);
    }
    QVERIFY(!form.isVisible());
    QVERIFY(field->text().isEmpty());
    // An empty field is not enough: with an undo history left, the entry could be brought back.
    QVERIFY(!field->isUndoAvailable());
    QCOMPARE(stored(), expected.isEmpty() ? kEarlier : expected);

    // Nothing of the entry reached a log or a box.
    QVERIFY(!logged().isEmpty()); // debug lines of Qt's own do arrive here
    // The stored bytes could also be logged as hex digits, so both spellings are searched for.
    // Empty needles are skipped below, because every string contains the empty one.
    const QString hex = QString::fromLatin1(expected.toHex());
    for (const QString &line : logged()) {
        QVERIFY2(entry.isEmpty() || !line.contains(entry), qPrintable(line));
        QVERIFY2(hex.isEmpty() || !line.contains(hex, Qt::CaseInsensitive), qPrintable(line));
    }
    for (const ScriptedDialogs::Call &call : dialogs.asked)
        QVERIFY(entry.isEmpty() || !call.text.contains(entry));

    // Nor the settings file, rewritten after it.
    Settings::instance().setPdfColour(1 - Settings::instance().pdfColour);
    // The colour is changed first to make the settings write their file. For a whole number c, 1 -
    // c always differs from c, so the setter gets a new value.
    QFile file(Settings::instance().filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY(!written.isEmpty());
    if (!entry.isEmpty()) {
        QByteArray utf16le, utf16be;
        for (const QChar c : entry) {
            // The entry is looked for in both byte orders. The letter а, U+0430, becomes 30 04
            // here and 04 30 in the other array.
            utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
            utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        }
        for (const QByteArray &form : {expected, entry.toUtf8(), utf16le, utf16be})
            QVERIFY(form.isEmpty() || !written.contains(form));
    }
}

// Each row carries the way out as a function, so one test body serves them all. applies says
// whether that way stores the entry.
void TestPasswordForm::waysOut_data()
{
    QTest::addColumn<Action>("leave");
    QTest::addColumn<bool>("applies");
    QTest::newRow("Применить") << Action([](PasswordForm &f) {
        QTest::mouseClick(button(f, "bt_ok"), Qt::LeftButton);
    }) << true;
    QTest::newRow("Enter") << Action([](PasswordForm &f) {
        // This is the keypad key, while appliedEntries() presses Return; both have to apply.
        QTest::keyClick(fieldOf(f), Qt::Key_Enter);
    }) << true;
    QTest::newRow("Отмена") << Action([](PasswordForm &f) {
        QTest::mouseClick(button(f, "bt_cancel"), Qt::LeftButton);
    }) << false;
    QTest::newRow("Escape") << Action([](PasswordForm &f) {
        QTest::keyClick(fieldOf(f), Qt::Key_Escape);
    }) << false;
    QTest::newRow("title-bar close") << Action([](PasswordForm &f) { QVERIFY(f.close()); }) << false;
    // hide() goes past the buttons and the close event, so the field must be emptied by the hiding
    // itself.
    QTest::newRow("hidden by its owner") << Action([](PasswordForm &f) { f.hide(); }) << false;
}

void TestPasswordForm::waysOut()
{
    QFETCH(Action, leave);
    QFETCH(bool, applies);
    ScriptedDialogs dialogs;
    PasswordForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    type(fieldOf(form), QStringLiteral("тайна"));
    leave(form);
    QVERIFY(!form.isVisible());
    QVERIFY(fieldOf(form)->text().isEmpty());
    QVERIFY(!fieldOf(form)->isUndoAvailable());
    QVERIFY(dialogs.asked.isEmpty());
    // The five letters become F2 E0 E9 ED E0 plus three zeros if applied; otherwise the bytes from
    // init() are still there.
    QCOMPARE(stored(), applies ? QByteArray::fromHex("F2E0E9EDE0000000") : kEarlier);
}

void TestPasswordForm::showingEmptiesTheField()
{
    PasswordForm form;
    // Set while the form is hidden, so no earlier way out can have emptied it and only the show
    // can.
    fieldOf(form)->setText(QStringLiteral("left over"));
    form.show();
    QVERIFY(fieldOf(form)->text().isEmpty());
    form.hide();
    QVERIFY(fieldOf(form)->text().isEmpty());
}

void TestPasswordForm::wipeSecretOverwrites()
{
    unsigned char secret[8] = {'s', 'e', 'c', 'r', 'e', 't', '!', '?'};
    // secret is an array here, so sizeof gives its eight bytes and not the size of a pointer.
    wipeSecret(secret, sizeof secret);
    for (unsigned char b : secret)
        QCOMPARE(int(b), 0);
}

QTEST_MAIN(TestPasswordForm)
#include "tst_passwordform.moc"
