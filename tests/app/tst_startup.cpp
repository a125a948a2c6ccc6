// The program as it starts: run as a child process of this test, from a working folder that
// holds a crafted translation and a plug-in folder, with the settings file in a temporary
// home folder. The child reports what it shows and closes its window.

#include "app/mainform.h"
#include "app/startup.h"
#include "documents/checkedsavefile.h"
#include "foundation/settings.h"
#include "tests/support/nonregularnames.h"
#include "tests/support/waituntil.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const char *const probeVariable = "VL_STARTUP_PROBE";
// In the child: the window stays open while the file this names exists.
const char *const holdVariable = "VL_STARTUP_HOLD";

void closeWhenReleased(QWidget *window)
{
    if (QFile::exists(qEnvironmentVariable(holdVariable))) {
        QTimer::singleShot(20, window, [window] { closeWhenReleased(window); });
        return;
    }
    window->close();
}

// In the child: once an event loop runs, write what the window (or the box shown before it)
// shows and close it.
void probe()
{
    QJsonObject report;
    MainForm *window = nullptr;
    QMessageBox *box = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *form = qobject_cast<MainForm *>(widget))
            window = form;
        if (auto *shown = qobject_cast<QMessageBox *>(widget); shown && shown->isVisible())
            box = shown;
    }
    report[QStringLiteral("window")] = window != nullptr;
    if (box)
        report[QStringLiteral("box")] = box->text();
    if (window) {
        QJsonArray menus;
        for (QAction *action : window->menuBar()->actions())
            menus.append(action->text());
        report[QStringLiteral("menus")] = menus;
        report[QStringLiteral("title")] = window->windowTitle();
        report[QStringLiteral("visible")] = window->isVisible();
        if (auto *adapter = window->findChild<QLineEdit *>(QStringLiteral("ed_adapterState")))
            report[QStringLiteral("adapter")] = adapter->text();
    }
    report[QStringLiteral("libraryPaths")] = QJsonArray::fromStringList(QCoreApplication::libraryPaths());
    report[QStringLiteral("arguments")] = QJsonArray::fromStringList(QCoreApplication::arguments().mid(1));
    report[QStringLiteral("locale")] = QLocale().name();
    report[QStringLiteral("december")] = QLocale().standaloneMonthName(12);
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    report[QStringLiteral("cancelButton")] = buttons.button(QDialogButtonBox::Cancel)->text();
    // What a program started from this one ignores, as it tells it itself: the mask of
    // its own status line "SigIgn:".
    QProcess started;
    started.start(QStringLiteral("grep"), {QStringLiteral("^SigIgn:"), QStringLiteral("/proc/self/status")});
    if (started.waitForFinished(kWaitBoundMs))
        report[QStringLiteral("startedIgnores")] = QString::fromLatin1(
            started.readAllStandardOutput().mid(int(qstrlen("SigIgn:"))).trimmed());
    // Written aside and renamed: the test reads the report as soon as its name exists.
    CheckedSaveFile out(qEnvironmentVariable(probeVariable));
    if (out.open() && out.write(QJsonDocument(report).toJson()))
        out.commit();
    if (box)
        box->done(0);
    else if (window && qEnvironmentVariableIsSet(holdVariable))
        closeWhenReleased(window);
    else if (window)
        window->close();
    else
        QCoreApplication::exit(3);
}

void scheduleProbe()
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), &probe, Qt::QueuedConnection);
}

QString qtButtonTranslation()
{
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ru.qm");
}

// A child under a file size limit, SIGXFSZ at its default as the program finds it in a
// shell: whether it is ignored is up to the program.
class LimitedProcess : public QProcess
{
public:
    explicit LimitedProcess(rlim_t bytes)
        : m_bytes(bytes)
    {
    }

protected:
    void setupChildProcess() override
    {
        // In the child before the exec: only async-signal-safe calls.
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        ::sigaction(SIGXFSZ, &action, nullptr);
        struct rlimit limit = {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = m_bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }

private:
    rlim_t m_bytes;
};

// What lies at the lock's name when the program starts.
enum class AtLock { Nothing, File, Stale, Folder, DanglingLink, LinkToFile, Fifo, Socket, Device };

// Whether what lies at a name (a link itself, not what it leads to) is opened while the watch
// lives: the kernel queues an event at each open.
class OpenWatch
{
public:
    explicit OpenWatch(const QString &path)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            m_watch = ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_DONT_FOLLOW);
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;

    bool watching() const { return m_watch >= 0; }
    // Whether it was opened since the watch began.
    bool opened() const
    {
        alignas(inotify_event) char events[4096];
        ssize_t size;
        while ((size = ::read(m_fd, events, sizeof events)) > 0) {
            for (ssize_t at = 0; at < size;) {
                const auto *event = reinterpret_cast<const inotify_event *>(events + at);
                if (event->mask & IN_OPEN)
                    return true;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }

private:
    int m_fd;
    int m_watch = -1;
};

// The kind of what lies at path, not following a link: S_IFREG, S_IFDIR, ...; 0 for nothing.
mode_t kindAt(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

} // namespace

Q_DECLARE_METATYPE(AtLock)

class TestStartup : public QObject
{
    Q_OBJECT

    QScopedPointer<QTemporaryDir> m_home;
    QScopedPointer<QTemporaryDir> m_work;
    QString m_systemLocale; // LC_ALL and LANG of the child, when set

    QString settingsFile() const { return m_home->path() + QStringLiteral("/VLStation/Settings.bin"); }

    // A working folder with a translation and a plug-in folder that must not be used.
    void craftWorkingFolder()
    {
        QVERIFY(QDir(m_work->path()).mkpath(QStringLiteral("Translations")));
        QVERIFY(QDir(m_work->path()).mkpath(QStringLiteral("Plugins/platforms")));
        const QString ts = m_work->path() + QStringLiteral("/crafted.ts");
        QFile file(ts);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                   "<TS version=\"2.1\" language=\"en\"><context><name>MainForm</name>"
                   "<message><source>Регистраторы</source><translation>CRAFTED</translation>"
                   "</message></context></TS>\n");
        file.close();
        const QString qm = m_work->path() + QStringLiteral("/Translations/translation_en.qm");
        QCOMPARE(QProcess::execute(QStringLiteral(VL_LRELEASE), {QStringLiteral("-silent"), ts,
                                                                   QStringLiteral("-qm"), qm}),
                 0);
        QTranslator check;
        QVERIFY(check.load(qm));
        QCOMPARE(check.translate("MainForm", "Регистраторы"), QStringLiteral("CRAFTED"));
    }

    void storeLanguage(int language)
    {
        Settings::setStorageDirForTesting(m_home->path() + QStringLiteral("/VLStation"));
        Settings::resetForTesting();
        Settings::instance().setLanguage(language);
        Settings::resetForTesting();
        Settings::setStorageDirForTesting(QString());
    }

    QString reportPath(const QString &name) const { return m_work->path() + QLatin1Char('/') + name; }

    // Starts the program in child; it reports into name, and with hold it keeps its window
    // open while the file hold names exists.
    void start(QProcess &child, const QStringList &arguments, const QString &name, const QString &hold = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home->path());
        env.insert(QString::fromLatin1(probeVariable), reportPath(name));
        if (!hold.isEmpty())
            env.insert(QString::fromLatin1(holdVariable), hold);
        env.remove(QStringLiteral("QT_QPA_PLATFORM")); // the platform comes from the arguments
        env.remove(QStringLiteral("QT_PLUGIN_PATH"));
        env.insert(QStringLiteral("ONEWIRE_PORT"), QString());
        if (!m_systemLocale.isEmpty()) {
            env.insert(QStringLiteral("LC_ALL"), m_systemLocale);
            env.insert(QStringLiteral("LANG"), m_systemLocale);
        }
        child.setProcessEnvironment(env);
        child.setWorkingDirectory(m_work->path());
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), arguments);
    }

    QJsonObject readReport(const QString &name)
    {
        QFile report(reportPath(name));
        if (!report.open(QIODevice::ReadOnly))
            return QJsonObject();
        return QJsonDocument::fromJson(report.readAll()).object();
    }

    // Runs the program in the child and answers its report.
    QJsonObject run(const QStringList &arguments, int *exitCode,
                    const QString &name = QStringLiteral("report.json"))
    {
        QProcess child;
        start(child, arguments, name);
        if (!child.waitForStarted(kWaitBoundMs) || !child.waitForFinished(kWaitBoundMs)) {
            child.kill();
            child.waitForFinished();
            *exitCode = -1;
            return QJsonObject();
        }
        *exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
        return readReport(name);
    }

    // Starts a first instance that keeps its window open until release() and waits until its
    // window shows.
    bool startFirst(QProcess &first, const QString &hold)
    {
        QFile holdFile(hold);
        if (!holdFile.open(QIODevice::WriteOnly))
            return false;
        holdFile.close();
        start(first, {QStringLiteral("-platform"), QStringLiteral("offscreen")}, QStringLiteral("first.json"),
              hold);
        if (!first.waitForStarted(kWaitBoundMs))
            return false;
        // Until it shows its window or ends.
        const QString report = reportPath(QStringLiteral("first.json"));
        waitUntil([&] { return first.state() != QProcess::Running || QFile::exists(report); });
        return readReport(QStringLiteral("first.json")).value(QStringLiteral("window")).toBool();
    }

    void verifyNothingFromTheWorkingFolder(const QJsonObject &report)
    {
        const QString work = QDir(m_work->path()).canonicalPath();
        for (const QJsonValue &value : report.value(QStringLiteral("libraryPaths")).toArray()) {
            const QString path = value.toString();
            QVERIFY2(QDir::isAbsolutePath(path), qPrintable(path));
            QVERIFY2(!QDir(path).canonicalPath().startsWith(work), qPrintable(path));
            QVERIFY2(!path.startsWith(m_work->path()), qPrintable(path));
        }
        for (const QJsonValue &value : report.value(QStringLiteral("menus")).toArray())
            QVERIFY(!value.toString().contains(QLatin1String("CRAFTED")));
    }

private slots:
    void init()
    {
        m_systemLocale.clear();
        m_home.reset(new QTemporaryDir);
        m_work.reset(new QTemporaryDir);
        QVERIFY(m_home->isValid() && m_work->isValid());
        craftWorkingFolder();
    }

    void englishWhenStored()
    {
        storeLanguage(1);
        const QByteArray stored = [&] {
            QFile f(settingsFile());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(!stored.isEmpty());
        int exitCode = 0;
        const QJsonObject report = run({QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                        QStringLiteral("--left-to-the-program"), QStringLiteral("x y")},
                                       &exitCode);
        QCOMPARE(exitCode, 0);
        QVERIFY(report.value(QStringLiteral("window")).toBool());
        QVERIFY(report.value(QStringLiteral("visible")).toBool());
        const QStringList menus = report.value(QStringLiteral("menus")).toVariant().toStringList();
        QCOMPARE(menus, (QStringList{"Loggers", "Saved files", "Settings", "About", "Language"}));
        QCOMPARE(report.value(QStringLiteral("title")).toString(), QStringLiteral("VL Station v1.17"));
        QCOMPARE(report.value(QStringLiteral("adapter")).toString(), QStringLiteral("Adapter not found"));
        // Qt took its own option; the rest reached the program unchanged.
        QCOMPARE(report.value(QStringLiteral("arguments")).toVariant().toStringList(),
                 (QStringList{"--left-to-the-program", "x y"}));
        verifyNothingFromTheWorkingFolder(report);
        QFile f(settingsFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), stored); // nothing written at start or exit
    }

    void firstStartIsRussianAndWritesNothing()
    {
        int exitCode = 0;
        const QJsonObject report = run({QStringLiteral("-platform"), QStringLiteral("offscreen")}, &exitCode);
        QCOMPARE(exitCode, 0);
        const QStringList menus = report.value(QStringLiteral("menus")).toVariant().toStringList();
        QCOMPARE(menus, (QStringList{"Регистраторы", "Сохранённые файлы", "Параметры", "О программе",
                                     "Language"}));
        QCOMPARE(report.value(QStringLiteral("adapter")).toString(), QStringLiteral("Адаптер не найден"));
        verifyNothingFromTheWorkingFolder(report);
        QVERIFY(!QFile::exists(settingsFile()));
        if (!QFile::exists(qtButtonTranslation()))
            QSKIP("Qt's Russian translation is not installed (qttranslations5-l10n)");
        QCOMPARE(report.value(QStringLiteral("cancelButton")).toString(), QStringLiteral("Отмена"));
    }

    void englishStandardButtonsStayEnglish()
    {
        storeLanguage(1);
        int exitCode = 0;
        const QJsonObject report = run({QStringLiteral("-platform"), QStringLiteral("offscreen")}, &exitCode);
        QCOMPARE(exitCode, 0);
        QCOMPARE(report.value(QStringLiteral("cancelButton")).toString(), QStringLiteral("Cancel"));
    }

    // Qt's default locale, which its own dialogs speak (month and day names, file sizes),
    // follows the stored language; the system's own locale where it speaks that language.
    void defaultLocaleFollowsTheLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("december");
        const QString ru = QString::fromUtf8("декабрь");
        QTest::newRow("Russian, C system") << 0 << "C.UTF-8"
                                           << "ru_RU" << ru;
        QTest::newRow("English, C system") << 1 << "C.UTF-8"
                                           << "en_US"
                                           << "December";
        QTest::newRow("English, Russian system") << 1 << "ru_RU.UTF-8"
                                                 << "en_US"
                                                 << "December";
        QTest::newRow("Russian, British system") << 0 << "en_GB.UTF-8"
                                                 << "ru_RU" << ru;
        QTest::newRow("English, British system") << 1 << "en_GB.UTF-8"
                                                 << "en_GB"
                                                 << "December";
    }
    void defaultLocaleFollowsTheLanguage()
    {
        QFETCH(int, language);
        QFETCH(QString, system);
        QFETCH(QString, locale);
        QFETCH(QString, december);
        if (language != 0)
            storeLanguage(language);
        m_systemLocale = system;
        int exitCode = 0;
        const QJsonObject report = run({QStringLiteral("-platform"), QStringLiteral("offscreen")}, &exitCode);
        QCOMPARE(exitCode, 0);
        QCOMPARE(report.value(QStringLiteral("locale")).toString(), locale);
        QCOMPARE(report.value(QStringLiteral("december")).toString(), december);
    }

    // A second instance started while one runs says so in a box and ends, writing nothing;
    // the first runs on. The lock goes with the process: after a crash the next start runs.
    void secondInstance_data()
    {
        QTest::addColumn<bool>("firstCrashes");
        QTest::newRow("first runs") << false;
        QTest::newRow("first crashed") << true;
    }
    void secondInstance()
    {
        QFETCH(bool, firstCrashes);
        const QString hold = reportPath(QStringLiteral("hold"));
        QProcess first;
        QVERIFY(startFirst(first, hold));
        if (firstCrashes) {
            first.kill();
            QVERIFY(first.waitForFinished(kWaitBoundMs));
        }

        int exitCode = 0;
        const QJsonObject report = run({QStringLiteral("-platform"), QStringLiteral("offscreen")}, &exitCode,
                                       QStringLiteral("second.json"));
        if (firstCrashes) {
            QCOMPARE(exitCode, 0);
            QVERIFY(report.value(QStringLiteral("window")).toBool());
            QVERIFY(!report.contains(QStringLiteral("box")));
        } else {
            QCOMPARE(exitCode, 1);
            QVERIFY(!report.value(QStringLiteral("window")).toBool());
            QCOMPARE(report.value(QStringLiteral("box")).toString(),
                     QStringLiteral("Программа VL Station уже запущена."));
            QCOMPARE(first.state(), QProcess::Running);
            QVERIFY(QFile::remove(hold));
            QVERIFY(first.waitForFinished(kWaitBoundMs));
            QCOMPARE(first.exitStatus(), QProcess::NormalExit);
            QCOMPARE(first.exitCode(), 0);
        }
        QVERIFY(!QFile::exists(settingsFile()));
    }

    // Whatever lies at the lock's name, the first instance runs and a second, in another
    // process, says so and ends; what lies there stays, and a link leads nowhere new. What is
    // no regular file is never opened: opening a device may act on it.
    void secondInstanceWhateverLiesAtTheLock_data()
    {
        QTest::addColumn<AtLock>("atLock");
        QTest::addColumn<int>("kind"); // what lies there after
        QTest::newRow("nothing") << AtLock::Nothing << int(S_IFREG);
        QTest::newRow("regular file") << AtLock::File << int(S_IFREG);
        QTest::newRow("left by a crashed run") << AtLock::Stale << int(S_IFREG);
        QTest::newRow("folder") << AtLock::Folder << int(S_IFDIR);
        QTest::newRow("dangling link") << AtLock::DanglingLink << int(S_IFLNK);
        QTest::newRow("link to a file") << AtLock::LinkToFile << int(S_IFLNK);
        QTest::newRow("FIFO") << AtLock::Fifo << int(S_IFIFO);
        QTest::newRow("socket") << AtLock::Socket << int(S_IFSOCK);
        QTest::newRow("device node") << AtLock::Device << int(S_IFCHR);
    }
    void secondInstanceWhateverLiesAtTheLock()
    {
        QFETCH(AtLock, atLock);
        QFETCH(int, kind);
        const QString folder = m_home->path() + QStringLiteral("/VLStation");
        QVERIFY(QDir().mkpath(folder));
        const QString lock = folder + QStringLiteral("/VLStation.lock");
        const QString target = m_work->path() + QStringLiteral("/elsewhere.lock");
        const QByteArray targetBytes("not the program's\n");
        const QString hold = reportPath(QStringLiteral("hold"));
        switch (atLock) {
        case AtLock::Nothing:
            break;
        case AtLock::File:
            QVERIFY(QFile(lock).open(QIODevice::WriteOnly));
            break;
        case AtLock::Stale: {
            QProcess crashed;
            QVERIFY(startFirst(crashed, hold));
            crashed.kill();
            QVERIFY(crashed.waitForFinished(kWaitBoundMs));
            QVERIFY(QFile::remove(reportPath(QStringLiteral("first.json"))));
            break;
        }
        case AtLock::Folder:
            QVERIFY(QDir().mkdir(lock));
            break;
        case AtLock::DanglingLink:
            QVERIFY(QFile::link(target, lock));
            break;
        case AtLock::LinkToFile: {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(targetBytes) == targetBytes.size());
            file.close();
            QVERIFY(QFile::link(target, lock));
            break;
        }
        case AtLock::Fifo:
            QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
            break;
        case AtLock::Socket:
            NONREGULAR_MAKE_OR_SKIP(lock, QStringLiteral("socket"));
            break;
        case AtLock::Device:
            // The null device's numbers; making a node needs the right to (root in most places).
            if (::mknod(QFile::encodeName(lock).constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
                QSKIP("cannot make a device node here");
            break;
        }
        const OpenWatch watch(lock);
        QVERIFY(atLock == AtLock::Nothing || watch.watching());

        QProcess first;
        QVERIFY(startFirst(first, hold));
        int exitCode = 0;
        const QJsonObject report = run({QStringLiteral("-platform"), QStringLiteral("offscreen")}, &exitCode,
                                       QStringLiteral("second.json"));
        const bool firstRan = first.state() == QProcess::Running;
        QFile::remove(hold);
        QVERIFY(first.waitForFinished(kWaitBoundMs));
        QVERIFY(firstRan);
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(exitCode, 1);
        QVERIFY(!report.value(QStringLiteral("window")).toBool());
        QCOMPARE(report.value(QStringLiteral("box")).toString(),
                 QStringLiteral("Программа VL Station уже запущена."));

        QCOMPARE(int(kindAt(lock)), kind);
        if (kind != S_IFREG)
            QVERIFY(!watch.opened());
        if (atLock == AtLock::DanglingLink)
            QVERIFY(!QFileInfo::exists(target));
        if (atLock == AtLock::LinkToFile) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), targetBytes);
        }
        QVERIFY(!QFile::exists(settingsFile()));
    }

    // An instance of an earlier release holds the lock file alone: a start beside it is
    // refused as well.
    void lockFileHeldByAnEarlierRelease()
    {
        const QString folder = m_home->path() + QStringLiteral("/VLStation");
        QVERIFY(QDir().mkpath(folder));
        QFile lock(folder + QStringLiteral("/VLStation.lock"));
        QVERIFY(lock.open(QIODevice::ReadWrite));
        QCOMPARE(::flock(lock.handle(), LOCK_EX | LOCK_NB), 0);
        int exitCode = 0;
        const QJsonObject report = run({QStringLiteral("-platform"), QStringLiteral("offscreen")}, &exitCode);
        QCOMPARE(exitCode, 1);
        QCOMPARE(report.value(QStringLiteral("box")).toString(),
                 QStringLiteral("Программа VL Station уже запущена."));
    }

    // Under a file size limit the program lives on: the emulated bus file's write-back after
    // the first poll fails, the log says why, and the file stays as it was.
    void fileSizeLimitEndsNoWrite()
    {
        const QString bus = m_work->path() + QStringLiteral("/bus.json");
        // A silent bus: each poll ends its session, which writes the logger's state back.
        const QByteArray before(
            R"({"silent": true, "devices": [{"model": "DS1921G", "rom": "21E5C1A000000056"}]})");
        {
            QFile file(bus);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(before) == before.size());
        }
        LimitedProcess program(before.size());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home->path());
        env.insert(QStringLiteral("ONEWIRE_PORT"), QStringLiteral("emulator:") + bus);
        env.remove(QStringLiteral("QT_PLUGIN_PATH"));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(m_work->path());
        program.start(QStringLiteral(VL_PROGRAM), {QStringLiteral("-platform"), QStringLiteral("offscreen")});
        QVERIFY(program.waitForStarted(kWaitBoundMs));
        const QString reason = QStringLiteral(
                                   "ONEWIRE_PORT: cannot write %1: the write was cut short by the file size limit")
                                   .arg(bus);
        QString log;
        waitUntil([&] {
            log += QString::fromLocal8Bit(program.readAllStandardError());
            return log.contains(reason) || program.state() != QProcess::Running;
        });
        const bool running = program.state() == QProcess::Running;
        const QString ended = program.exitStatus() == QProcess::CrashExit
                                  ? QStringLiteral("ended by a signal")
                                  : QStringLiteral("exited with %1").arg(program.exitCode());
        program.kill();
        program.waitForFinished(kWaitBoundMs);
        QVERIFY2(running, qPrintable(QStringLiteral("the program %1; its log:\n%2").arg(ended, log)));
        QVERIFY2(log.contains(reason), qPrintable(log));
        QFile file(bus);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    // A program started from this one (a file manager, the browser of a help link) finds
    // SIGXFSZ at its default: an ignored signal would stay ignored across exec.
    void startedProgramsFindTheFileSizeSignalAtItsDefault()
    {
        int exitCode = 0;
        const QJsonObject report = run({QStringLiteral("-platform"), QStringLiteral("offscreen")}, &exitCode);
        QCOMPARE(exitCode, 0);
        const QString ignored = report.value(QStringLiteral("startedIgnores")).toString();
        bool parsed = false;
        const qulonglong mask = ignored.toULongLong(&parsed, 16);
        QVERIFY2(parsed, qPrintable(ignored));
        QVERIFY2((mask & (1ULL << (SIGXFSZ - 1))) == 0, qPrintable(ignored));
    }

    // A "Plugins" folder beside the executable joins Qt's plug-in paths as an absolute path;
    // relative entries leave.
    void pluginFolderBesideTheExecutable()
    {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/Plugins");
        const bool existed = QFileInfo::exists(beside);
        // The folder is made beside the test's own executable: a build tree its user may not
        // write leaves nothing to try.
        if (!QDir().mkpath(beside)) {
            const QByteArray folder = QFile::encodeName(QCoreApplication::applicationDirPath());
            if (::access(folder.constData(), W_OK) != 0) {
                const QString reason = QString::fromLocal8Bit(std::strerror(errno));
                QSKIP(qPrintable(QStringLiteral("cannot make %1: this user may not write the build tree (%2)")
                                     .arg(beside, reason)));
            }
            QFAIL(qPrintable(QStringLiteral("cannot make %1").arg(beside)));
        }
        const QStringList before = QCoreApplication::libraryPaths();
        QCoreApplication::setLibraryPaths(before + QStringList{QStringLiteral("Plugins"),
                                                               QStringLiteral("../relative")});
        setPluginFolders();
        const QStringList paths = QCoreApplication::libraryPaths();
        QCoreApplication::setLibraryPaths(before);
        if (!existed)
            QDir().rmdir(beside);
        QVERIFY(paths.contains(QDir(beside).absolutePath()));
        for (const QString &path : paths)
            QVERIFY2(QDir::isAbsolutePath(path), qPrintable(path));
        QCOMPARE(paths.count(QDir(beside).absolutePath()), 1);
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(probeVariable)) {
        qAddPreRoutine(&scheduleProbe);
        return runVlStation(argc, argv);
    }
    QCoreApplication application(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
