// With English stored, no menu, page or window of the program shows a Cyrillic letter of its
// own (the paths where the user keeps things may have any): the English translation covers
// every text, and the translation comes from the program's resources.

#include "tests/app/appfixture.h"

#include "app/startup.h"
#include "devices/tabletdevice.h"
#include "processing/fileform.h"
#include "tests/support/windowgrab.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTranslator>
#include <QTreeWidget>

#include <algorithm>

namespace {

const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));

// Every text a widget and its visible children show, each with where it was found.
QStringList shownTexts(QWidget *root)
{
    QStringList texts;
    auto add = [&](QObject *where, const QString &text) {
        if (!text.isEmpty())
            texts << where->objectName() + QStringLiteral(": ") + text;
    };
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : widgets) {
        if (w != root && !w->isVisibleTo(root))
            continue;
        if (w->isWindow())
            add(w, w->windowTitle());
        add(w, w->toolTip());
        if (auto *label = qobject_cast<QLabel *>(w))
            add(w, label->text());
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            add(w, button->text());
        else if (auto *box = qobject_cast<QGroupBox *>(w))
            add(w, box->title());
        else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            add(w, edit->text());
            add(w, edit->placeholderText());
        } else if (auto *browser = qobject_cast<QTextBrowser *>(w))
            add(w, browser->toPlainText());
        else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            for (int i = 0; i < combo->count(); ++i)
                add(w, combo->itemText(i));
        } else if (auto *list = qobject_cast<QListWidget *>(w)) {
            for (int i = 0; i < list->count(); ++i)
                add(w, list->item(i)->text());
        } else if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                add(w, tabs->tabText(i));
        } else if (auto *table = qobject_cast<QTableWidget *>(w)) {
            for (int c = 0; c < table->columnCount(); ++c) {
                if (table->horizontalHeaderItem(c))
                    add(w, table->horizontalHeaderItem(c)->text());
            }
            for (int r = 0; r < table->rowCount(); ++r) {
                for (int c = 0; c < table->columnCount(); ++c) {
                    if (table->item(r, c))
                        add(w, table->item(r, c)->text());
                }
            }
        } else if (auto *menu = qobject_cast<QMenu *>(w)) {
            add(w, menu->title());
        }
    }
    return texts;
}

QStringList menuTexts(QMenuBar *bar)
{
    QStringList texts;
    std::function<void(QMenu *)> walk = [&](QMenu *menu) {
        texts << menu->objectName() + QStringLiteral(": ") + menu->title();
        for (QAction *action : menu->actions()) {
            if (action->menu())
                walk(action->menu());
            else if (!action->isSeparator())
                texts << action->objectName() + QStringLiteral(": ") + action->text();
        }
    };
    for (QAction *action : bar->actions())
        walk(action->menu());
    return texts;
}

// The texts with a Cyrillic letter, where the user keeps things left out: the user's own
// paths (ownPaths) are no text of the program's, whatever letters they have, but what the
// program shows around them or adds to them is.
QStringList withCyrillic(const QStringList &texts, const QStringList &ownPaths = {})
{
    QStringList found;
    for (const QString &text : texts) {
        QString own = text;
        for (const QString &path : ownPaths)
            own.replace(path, QStringLiteral("<path>"));
        if (own.contains(cyrillic))
            found << text;
    }
    return found;
}

} // namespace

class TestEnglish : public QObject
{
    Q_OBJECT

    std::unique_ptr<app::Fixture> f;
    QTranslator program;
    QTranslator qt;

    // Where this user keeps things: the home folder, under which the program's own folders
    // lie (the batch conversion's and autosave's), and the folder of the data file opened;
    // the longer first, since one may lie in the other.
    QStringList ownPaths() const
    {
        QStringList paths{QDir::homePath(), f->dir.path()};
        std::sort(paths.begin(), paths.end(),
                  [](const QString &a, const QString &b) { return a.size() > b.size(); });
        return paths;
    }

    void verifyEnglish(QWidget *window, const QString &state)
    {
        QVERIFY(saveWindowGrab(window, state));
        const QStringList found = withCyrillic(shownTexts(window), ownPaths());
        QVERIFY2(found.isEmpty(), qPrintable(state + QStringLiteral(": ") + found.join(QStringLiteral(" | "))));
    }

private slots:
    void initTestCase()
    {
        f = std::make_unique<app::Fixture>();
        QVERIFY(f->bus);
        Settings::instance().setLanguage(1);
        installTranslations(Settings::instance().language, program, qt);
        QVERIFY(!program.isEmpty());
        f->makeWindow();
        f->window->show();
    }
    void cleanupTestCase()
    {
        f.reset();
        QCoreApplication::removeTranslator(&program);
        QCoreApplication::removeTranslator(&qt);
    }

    void menus()
    {
        const QStringList texts = menuTexts(f->window->menuBar());
        QVERIFY(texts.contains(QStringLiteral("m_device: Loggers")));
        QVERIFY(texts.contains(QStringLiteral("a_language_en: English")));
        QVERIFY(f->action("a_language_en")->isChecked());
        const QStringList found = withCyrillic(texts);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral(" | "))));
    }

    void pages_data()
    {
        QTest::addColumn<QString>("action");
        for (const char *action : {"a_device_short", "a_device_state", "a_device_curve", "a_device_autoProg",
                                   "a_file_info", "a_file_curve", "a_file_processing", "a_file_validation"})
            QTest::newRow(action) << action;
    }

    // Every page, with a logger read on the logger side and its data file open on the file side.
    void pages()
    {
        QFETCH(QString, action);
        if (!f->window->devicePanel()->selectedDevice()) {
            DeviceForm *panel = f->window->devicePanel();
            auto *list = panel->findChild<QListWidget *>(QStringLiteral("list_deviceList"));
            QVERIFY(list->count() > 0);
            list->setCurrentRow(0);
            QMetaObject::invokeMethod(panel, "on_list_deviceList_clicked",
                                      Q_ARG(QModelIndex, list->model()->index(0, 0)));
            QVERIFY(panel->selectedDevice());
            const QString path = f->dir.path() + QStringLiteral("/english.vld");
            f->dialogs->answerFile(path, QStringLiteral("Binary (*.vld)"));
            f->action("a_device_save")->trigger();
            f->dialogs->answerFile(path);
            f->action("a_file_open")->trigger();
            QVERIFY(f->window->filePanel()->snapshot());
        }
        f->action(qPrintable(action))->trigger();
        verifyEnglish(f->window.get(), QStringLiteral("english-") + action);
    }

    void windows()
    {
        MainForm &w = *f->window;
        for (QWidget *window : {w.progVersionWindow(), w.supportedListWindow(), w.measurementWindow(),
                                w.vendorWindow(), w.compatibilityWindow(), w.passwordWindow()}) {
            window->show();
            verifyEnglish(window, QStringLiteral("english"));
            window->hide();
        }
    }

    // The boxes of the walk above spoke English too.
    void boxes()
    {
        QStringList texts;
        for (const ScriptedDialogs::Call &call : f->dialogs->asked)
            texts << call.title + QStringLiteral(": ") + call.text + QStringLiteral(" ") + call.filter;
        QVERIFY(!texts.isEmpty());
        const QStringList found = withCyrillic(texts, ownPaths());
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral(" | "))));
    }
};

QTEST_MAIN(TestEnglish)
#include "tst_english.moc"
