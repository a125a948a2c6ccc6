/*
 * Tests small user interface helpers: file name cleaning, state colours, date formats, a signed
 * spin box, path handling, message and question dialogs, and opening folders. Dialogs are tested
 * in two ways. While a ScriptedDialogs object lives, it stands in as the dialog seam, records what
 * was asked and supplies queued answers without showing a box. Without it the real message box
 * blocks in its nested event loop, so a ModalBoxScript must be created before the call and act
 * from a timer inside that loop; VERIFY_BOX_SCRIPT then follows the call.
 */
#include "foundation/datetimeformats.h"
#include "foundation/filepaths.h"
#include "foundation/statestylesheet.h"
#include "foundation/widgets/messages.h"
#include "foundation/widgets/openfolder.h"
#include "foundation/widgets/qsspinbox.h"
#include "tests/support/desktopurls.h"
#include "tests/support/scripteddialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Runs a script on the first modal message box once the nested event loop shows it. A
// check that fails inside the script only leaves the script, with the box still open: the
// box is then ended here, so the nested loop returns at once instead of waiting for the
// test's time limit. After the call that showed the box, VERIFY_BOX_SCRIPT stops the test
// when a check failed, the box was left open or no box was shown.
class ModalBoxScript
{
public:
    // Only arms the timer; the action runs later, inside the call that shows the box. What the
    // action captures by reference must therefore live until that call returns.
    explicit ModalBoxScript(std::function<void(QMessageBox *)> action)
    {
        // With interval 0 the timer fires on each pass of the event loop, so the box is met as
        // soon as it is up, with no delay to tune.
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this, action] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // Nothing to act on yet: the timer keeps running and looks again on the next pass.
            if (!box || !box->isVisible())
                return;
            // Stopped before the action, so that events handled during the action cannot start it
            // a second time, and a later box is left alone.
            m_timer.stop();
            // Set before the action, so a script that leaves early at a failed check still counts
            // as run.
            ran = true;
            action(box);
            if (box->isVisible()) {
                leftOpen = true;
                // done() ends the box directly. close() would not do for the question box, which
                // stays open when closed that way.
                box->done(-1);
            }
        });
        m_timer.start();
    }

    bool ran = false;
    bool leftOpen = false;

private:
    // Owned by the script: when the script goes out of scope the timer goes too, and the lambda
    // holding its address can no longer fire.
    QTimer m_timer;
};

// A macro because its return has to leave the test function itself. A failure already recorded
// inside the script is looked at first, so that it is not followed by a second message about the
// box left open.
#define VERIFY_BOX_SCRIPT(script)                                                  \
    do {                                                                           \
        if (QTest::currentTestFailed())                                            \
            return;                                                                \
        QVERIFY2((script).ran, "no message box was shown");                        \
        QVERIFY2(!(script).leftOpen, "the box was left open");                     \
    } while (false)

// Finds a button by its exact text. The result is null when no button matches, so callers check it
// before use.
QPushButton *buttonWithText(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *b : box->buttons()) {
        if (b->text() == text)
            return qobject_cast<QPushButton *>(b);
    }
    return nullptr;
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data supplies rows. Several slots share their name with the global function they test, hence
// the leading :: in those calls; without it the slot would be found instead.
class TestUiHelpers : public QObject
{
    Q_OBJECT

private slots:
    void sanitizeFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        auto u = [](const char *s) { return QString::fromUtf8(s); };
        QTest::newRow("comment") << u("DS1922L-F5 (ком: 1/2)?") << u("DS1922L-F5 (ком_ 1_2)_");
        QTest::newRow("allowed punctuation") << u("a.b_c-d!") << u("a.b_c-d!");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("numero, guillemet") << u("№«»") << u("___");
        QTest::newRow("yo") << u("Ёлка ёж") << u("Ёлка ёж");
        QTest::newRow("windows reserved") << u("a\\b*c<d>e|f\"g") << u("a_b_c_d_e_f_g");
        QTest::newRow("control chars") << u("a\tb\nc") << u("a_b_c");
        QTest::newRow("latin accents") << u("café") << u("caf_");
        QTest::newRow("ukrainian i") << u("ії") << u("__");
        // The four UTF-8 bytes are one character outside the 16-bit range, held by QString as two
        // surrogates. Each is replaced by itself, which gives two underscores.
        QTest::newRow("outside BMP") << u("x\xF0\x9F\x98\x80y") << u("x__y");
        QTest::newRow("other brackets") << u("[a]{b}") << u("_a__b_");
    }

    // The equal size shows that replacement is one for one: nothing is dropped or merged, so "№«»"
    // gives three underscores.
    void sanitizeFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(::sanitizeFileName(name), expected);
        QCOMPARE(::sanitizeFileName(name).size(), name.size());
    }

    // Tries every 16-bit code except 0 as a one-character name and counts those returned
    // unchanged. The total fits 66 Russian letters with Ё and ё, 52 Latin letters, 10 digits and
    // the seven marks space ( ) . _ - and !. Allowing one more character changes the number.
    void sanitizeKeepsExactly135Characters()
    {
        int kept = 0;
        // The counter is an int: a 16-bit one would wrap from 0xFFFF to 0 and the loop would not
        // end.
        for (int code = 1; code <= 0xFFFF; ++code) {
            const QString one = QString(QChar(ushort(code)));
            if (::sanitizeFileName(one) == one)
                ++kept;
        }
        QCOMPARE(kept, 135);
    }

    void stateStyleSheet_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("1") << 1 << "background-color: rgb(192, 255, 192);";
        QTest::newRow("2") << 2 << "background-color: rgb(255, 192, 128);";
        QTest::newRow("3") << 3 << "background-color: rgb(255, 192, 192);";
        // States outside 1 to 3, negative ones included, give white.
        QTest::newRow("0") << 0 << "background-color: rgb(255, 255, 255);";
        QTest::newRow("4") << 4 << "background-color: rgb(255, 255, 255);";
        QTest::newRow("-1") << -1 << "background-color: rgb(255, 255, 255);";
    }

    void stateStyleSheet()
    {
        QFETCH(int, state);
        QFETCH(QString, sheet);
        QCOMPARE(::stateStyleSheet(state), sheet);
    }

    void dateTimeFormats()
    {
        // Month 2 and second 7 show the zero padding, hour 13 the 24-hour clock.
        const QDateTime t(QDate(2024, 2, 27), QTime(13, 45, 7));
        QCOMPARE(t.toString(dateTimeFormatWithSeconds()), QStringLiteral("2024-02-27 13:45 [07]"));
        QCOMPARE(t.toString(dateTimeFormat()), QStringLiteral("2024-02-27 13:45"));
        QCOMPARE(t.toString(dateTimeFormatTwoLines()), QStringLiteral("2024-02-27\n13:45"));
        QCOMPARE(t.toString(dateTimeFormatDotted()), QStringLiteral("27.02.2024 13:45:07"));
    }

    void signedSpinBox_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        // Zero carries a plus sign as well.
        QTest::newRow("0") << 0 << "+0";
        QTest::newRow("3") << 3 << "+3";
        QTest::newRow("12") << 12 << "+12";
        QTest::newRow("-5") << -5 << "-5";
        QTest::newRow("-12") << -12 << "-12";
    }

    void signedSpinBox()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        QSSpinBox box;
        // Set before the value, as setValue() clamps to the range: under the default 0 to 99, -5
        // would become 0.
        box.setRange(-12, 12);
        box.setValue(value);
        QCOMPARE(box.textFromValue(value), text);
        QCOMPARE(box.text(), text);
        // What it shows is read back by the spin box's own parser.
        box.setValue(value == 0 ? 1 : 0);
        // Selects the whole text so that the typed one replaces it. The box was just set to a
        // different number, so text that fails to parse cannot pass by leaving the old value.
        QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(&box, text);
        // Makes the box parse the typed text now, without waiting for Return or loss of focus.
        box.interpretText();
        QCOMPARE(box.value(), value);
    }

    void paths()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString logs = tmp.path() + QStringLiteral("/data/logs");
        // Only the folders are created. The files named below don't exist, so the helpers are
        // tested on the paths alone.
        QVERIFY(QDir().mkpath(logs));
        QCOMPARE(parentDirPath(logs + QStringLiteral("/file.vld")), logs);
        QCOMPARE(parentDirPath(logs), tmp.path() + QStringLiteral("/data"));
        // The parent of a path whose parent does not exist is the path itself.
        const QString ghost = tmp.path() + QStringLiteral("/none/file.vld");
        QCOMPARE(parentDirPath(ghost), ghost);
        QCOMPARE(relativeFilePath(tmp.path(), logs + QStringLiteral("/a.vld")),
                 QStringLiteral("data/logs/a.vld"));
        // From data/logs the target lies two levels up, hence two "../" steps.
        QCOMPARE(relativeFilePath(logs, tmp.path() + QStringLiteral("/b.pdf")),
                 QStringLiteral("../../b.pdf"));
    }

    void showMessageKinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("title");
        // Icons travel through the table as int, so the enum needs no metatype declaration.
        const int info = int(DialogSeam::Icon::Information);
        QTest::newRow("0") << 0 << info << QString::fromUtf8("Информация");
        QTest::newRow("1") << 1 << info << QString::fromUtf8("Информация");
        QTest::newRow("2") << 2 << int(DialogSeam::Icon::Warning)
                           << QString::fromUtf8("Предупреждение");
        QTest::newRow("3") << 3 << int(DialogSeam::Icon::Critical) << QString::fromUtf8("Ошибка");
        QTest::newRow("4") << 4 << info << QString::fromUtf8("Сообщение");
        QTest::newRow("5") << 5 << info << QString::fromUtf8("Сообщение");
        // Kinds outside 0 to 3 fall back to the information icon and a neutral title.
        QTest::newRow("-1") << -1 << info << QString::fromUtf8("Сообщение");
    }

    void showMessageKinds()
    {
        QFETCH(int, kind);
        QFETCH(int, icon);
        QFETCH(QString, title);
        ScriptedDialogs dialogs;
        showMessage(QStringLiteral("text\nline 2"), kind);
        QCOMPARE(dialogs.asked.size(), 1);
        QCOMPARE(dialogs.asked.at(0).kind, QStringLiteral("message"));
        QCOMPARE(int(dialogs.asked.at(0).icon), icon);
        QCOMPARE(dialogs.asked.at(0).title, title);
        QCOMPARE(dialogs.asked.at(0).text, QStringLiteral("text\nline 2"));
    }

    // Queued answers are used up in order: the first question gets "Да", the second "Нет". The
    // third finds the queue empty, counts as unanswered and comes back as not yes.
    void askYesScripted()
    {
        ScriptedDialogs dialogs;
        dialogs.answer(QString::fromUtf8("Да"));
        dialogs.answer(QString::fromUtf8("Нет"));
        QVERIFY(askYes(QStringLiteral("q1")));
        QVERIFY(!askYes(QStringLiteral("q2")));
        QCOMPARE(dialogs.asked.size(), 2);
        // Refers into the list of calls, so it is read before the last question below adds to that
        // list.
        const ScriptedDialogs::Call &call = dialogs.asked.at(0);
        QCOMPARE(call.kind, QStringLiteral("question"));
        QCOMPARE(call.title, QString::fromUtf8("Действие"));
        QCOMPARE(call.text, QStringLiteral("q1"));
        QCOMPARE(call.buttons, (QStringList{QString::fromUtf8("Да"), QString::fromUtf8("Нет")}));
        QCOMPARE(call.defaultButton, 0);
        // -1 means that no button is bound to Escape; realQuestionAnswers checks the same on the
        // real box.
        QCOMPARE(call.escapeButton, -1);
        QCOMPARE(dialogs.unanswered, 0);
        QVERIFY(!askYes(QStringLiteral("nobody answers")));
        QCOMPARE(dialogs.unanswered, 1);
    }

    // A folder the desktop opens says nothing; one it refuses (no file manager, no launcher:
    // as the offscreen platform does) gives an error box naming the folder.
    void openFolder_data()
    {
        QTest::addColumn<bool>("desktopOpens");
        QTest::newRow("opened") << true;
        QTest::newRow("refused") << false;
    }

    void openFolder()
    {
        QFETCH(bool, desktopOpens);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        // Spaces and Cyrillic letters in the name show that it reaches both the URL and the error
        // text unchanged.
        const QString folder = tmp.path() + QString::fromUtf8("/Папка с данными");
        QVERIFY(QDir().mkpath(folder));
        ScriptedDialogs dialogs;
        // Created for the "opened" row only, where it records the URLs; in the other row the
        // platform's own refusal is met.
        std::unique_ptr<DesktopUrls> desktop(desktopOpens ? new DesktopUrls : nullptr);
        QCOMPARE(::openFolder(folder), desktopOpens);
        if (desktopOpens) {
            QCOMPARE(desktop->opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
            QVERIFY(dialogs.asked.isEmpty());
            return;
        }
        QCOMPARE(dialogs.asked.size(), 1);
        QCOMPARE(dialogs.asked.at(0).kind, QStringLiteral("message"));
        QCOMPARE(dialogs.asked.at(0).icon, DialogSeam::Icon::Critical);
        QCOMPARE(dialogs.asked.at(0).title, QString::fromUtf8("Ошибка"));
        QCOMPARE(dialogs.asked.at(0).text,
                 QString::fromUtf8("Ошибка: Не удалось открыть папку `%1`!").arg(folder));
    }

    // Scripts nest: the innermost one is the seam, and the end of each scope brings back the one
    // before, down to the real one.
    void scriptedSeamIsRestored()
    {
        DialogSeam *real = &DialogSeam::instance();
        {
            ScriptedDialogs outer;
            {
                ScriptedDialogs inner;
                QCOMPARE(&DialogSeam::instance(), static_cast<DialogSeam *>(&inner));
            }
            QCOMPARE(&DialogSeam::instance(), static_cast<DialogSeam *>(&outer));
            outer.answerFile(QStringLiteral("/x/a.vld"));
            QCOMPARE(DialogSeam::instance().saveFileName(nullptr, "c", "/x", "Pdf (*.pdf)"),
                     QStringLiteral("/x/a.vld"));
            QCOMPARE(outer.asked.at(0).filter, QStringLiteral("Pdf (*.pdf)"));
        }
        QCOMPARE(&DialogSeam::instance(), real);
    }

    // The real boxes.

    // Neither Escape nor the title-bar close answers the question; Return takes the default, "Да".
    void realQuestionAnswers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("yes");
        QTest::newRow("Return") << "return" << true;
        QTest::newRow("Нет") << "no" << false;
        QTest::newRow("Да") << "yes" << true;
    }

    void realQuestionAnswers()
    {
        QFETCH(QString, how);
        QFETCH(bool, yes);
        // All start as false, so a script that stops early cannot make the checks after the call
        // pass.
        bool yesIsDefault = false, yesLeftOfNo = false;
        bool openAfterEscape = false, openAfterClose = false;
        QString title;
        ModalBoxScript script([&](QMessageBox *box) {
            title = box->windowTitle();
            QPushButton *yesButton = buttonWithText(box, QString::fromUtf8("Да"));
            QPushButton *noButton = buttonWithText(box, QString::fromUtf8("Нет"));
            // Leaves only the lambda, before the null pointers could be used; VERIFY_BOX_SCRIPT
            // then ends the test.
            QVERIFY(yesButton && noButton);
            yesIsDefault = box->defaultButton() == yesButton;
            // Global coordinates, so the two positions compare whatever parent holds the buttons.
            yesLeftOfNo = yesButton->mapToGlobal(QPoint()).x() < noButton->mapToGlobal(QPoint()).x();
            // Escape and close come before the real answer, since the answer ends the box. What
            // they did is stored and checked after the call.
            QTest::keyClick(box, Qt::Key_Escape);
            openAfterEscape = box->isVisible();
            box->close();
            openAfterClose = box->isVisible();
            if (how == QLatin1String("return"))
                QTest::keyClick(box, Qt::Key_Return);
            else
                (how == QLatin1String("yes") ? yesButton : noButton)->click();
        });
        QCOMPARE(askYes(QStringLiteral("Continue?")), yes);
        VERIFY_BOX_SCRIPT(script);
        QCOMPARE(title, QString::fromUtf8("Действие"));
        QVERIFY(openAfterEscape);
        QVERIFY(openAfterClose);
        QVERIFY(yesIsDefault);
        QVERIFY(yesLeftOfNo);
    }

    void realThreeButtonQuestion()
    {
        const QStringList buttons{QString::fromUtf8("Заменить"), QString::fromUtf8("Пропустить"),
                                  QString::fromUtf8("Прервать")};
        bool openAfterEscape = false;
        QList<int> xs;
        ModalBoxScript script([&](QMessageBox *box) {
            for (const QString &b : buttons) {
                QPushButton *button = buttonWithText(box, b);
                QVERIFY2(button, qPrintable(b));
                // Collected in the order of the list, so rising values mean the buttons stand left
                // to right in the order given.
                xs << button->mapToGlobal(QPoint()).x();
            }
            QTest::keyClick(box, Qt::Key_Escape);
            box->close();
            // One look covers both attempts: had either Escape or close ended the box, it would be
            // hidden here.
            openAfterEscape = box->isVisible();
            // No null check is needed, as the loop above has already found this button. Its index
            // in the list, 1, is the expected answer.
            buttonWithText(box, buttons.at(1))->click();
        });
        const int answer = askChoice(QString::fromUtf8("Действие"), QStringLiteral("a.pdf"), buttons);
        VERIFY_BOX_SCRIPT(script);
        QCOMPARE(answer, 1);
        QVERIFY(openAfterEscape);
        QCOMPARE(xs.size(), 3);
        QVERIFY(xs.at(0) < xs.at(1) && xs.at(1) < xs.at(2));
    }

    // Unlike the questions, a message box with its single button ends on Escape and on close. If
    // either stopped working, leftOpen would report it.
    void realMessageClosesWithEscape()
    {
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttonCount = 0;
        ModalBoxScript escape([&](QMessageBox *box) {
            title = box->windowTitle();
            icon = box->icon();
            buttonCount = box->buttons().size();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        showMessage(QStringLiteral("failed"), 3);
        VERIFY_BOX_SCRIPT(escape);
        QCOMPARE(title, QString::fromUtf8("Ошибка"));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttonCount, 1);

        // A second script is needed because the first stopped its timer after one box. Title and
        // icon are reused, which is why the first box's values are checked above.
        ModalBoxScript close([&](QMessageBox *box) {
            title = box->windowTitle();
            icon = box->icon();
            box->close();
        });
        showMessage(QStringLiteral("hello"), 7);
        VERIFY_BOX_SCRIPT(close);
        QCOMPARE(title, QString::fromUtf8("Сообщение"));
        QCOMPARE(icon, QMessageBox::Information);
    }

    // What a failed check inside a script leaves behind: a box still open. It is ended at
    // once, and no later box meets the script.
    void scriptThatLeavesTheBoxOpen()
    {
        {
            // The empty action does nothing to the box, so the script itself has to end it.
            ModalBoxScript script([](QMessageBox *) {});
            // Ended with -1, the box counts as not yes. VERIFY_BOX_SCRIPT is not used here, since
            // it would fail the test for the very state expected.
            QVERIFY(!askYes(QStringLiteral("Left open?")));
            QVERIFY(script.ran);
            QVERIFY(script.leftOpen);
            QVERIFY(!QApplication::activeModalWidget());
        }
        ModalBoxScript pressReturn([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Return); });
        QVERIFY(askYes(QStringLiteral("Next box?")));
        VERIFY_BOX_SCRIPT(pressReturn);
    }
};

// Creates the QApplication that the widgets and real boxes need before any test runs.
QTEST_MAIN(TestUiHelpers)
#include "tst_uihelpers.moc"
