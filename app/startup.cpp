#include "app/startup.h"

#include "app/mainform.h"
#include "foundation/settings.h"
#include "foundation/widgets/messages.h"
#include "onewire/emulator/emulatorport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>
#include <QtDebug>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

static void initTranslationResource()
{
    // The resource lives in a static library: nothing else would pull it into the program.
    Q_INIT_RESOURCE(vl_translations);
}

void setPluginFolders()
{
    // A relative entry (from QT_PLUGIN_PATH) would load code from the working folder.
    QStringList paths;
    for (const QString &path : QCoreApplication::libraryPaths()) {
        if (QDir::isAbsolutePath(path))
            paths << path;
    }
    const QString beside = QDir(QCoreApplication::applicationDirPath())
                               .absoluteFilePath(QStringLiteral("Plugins"));
    if (QDir::isAbsolutePath(beside) && QFileInfo(beside).isDir() && !paths.contains(beside))
        paths << beside;
    QCoreApplication::setLibraryPaths(paths);
}

void setDefaultLocale(int language)
{
    const QLocale::Language wanted = language != 0 ? QLocale::English : QLocale::Russian;
    const QLocale system = QLocale::system();
    QLocale::setDefault(system.language() == wanted ? system : QLocale(wanted));
}

void installTranslations(int language, QTranslator &program, QTranslator &qt)
{
    initTranslationResource();
    setDefaultLocale(language);
    const bool english = language != 0;
    if (english && program.load(QStringLiteral(":/Translations/translation_en.qm")))
        QCoreApplication::installTranslator(&program);
    // Qt's standard buttons and dialogs in the same language; Qt's folder is absolute.
    const QString qtFolder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    const QString qtName = english ? QStringLiteral("qt_en") : QStringLiteral("qt_ru");
    if (QDir::isAbsolutePath(qtFolder) && qt.load(qtName, qtFolder))
        QCoreApplication::installTranslator(&qt);
}

InstanceLock::InstanceLock(const QString &folder)
{
    if (!QDir().mkpath(folder)) {
        qWarning().noquote() << "Warning: cannot create" << folder << "- a second instance is not detected";
        return;
    }
    const QString path = QDir(folder).absoluteFilePath(QStringLiteral("VLStation.lock"));
    // Close-on-exec: a program started from this one (a file manager, a viewer) must not
    // hold the lock after this instance ends.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        qWarning().noquote() << "Warning: cannot open" << path << "- a second instance is not detected";
        return;
    }
    int result;
    do
        result = ::flock(m_fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return;
    if (errno == EWOULDBLOCK) {
        m_otherRuns = true;
    } else {
        // A file system without locks: the program runs, as it did before there was a lock.
        qWarning().noquote() << "Warning: cannot lock" << path << "- a second instance is not detected";
    }
    ::close(m_fd);
    m_fd = -1;
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int runVlStation(int &argc, char **argv)
{
    // Before anything writes: past the file size limit (ulimit -f) the write fails with
    // EFBIG, which every save reports, where the signal would end the program on the spot.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication application(argc, argv);
    setPluginFolders();
    onewire::emu::registerEmulatorPort();
    QTranslator qtTranslator;
    QTranslator translator;
    // Reading the settings is safe while another instance runs: it replaces the file whole.
    installTranslations(Settings::instance().language, translator, qtTranslator);
    // One instance per user: each rewrites the whole settings file (and the emulated bus
    // file) from its own copy, so two would lose each other's changes.
    const InstanceLock lock(Settings::instance().dirPath());
    if (lock.otherRuns()) {
        showMessage(QObject::tr("Программа VL Station уже запущена."), MessageKind::Warning);
        return 1;
    }
    MainForm window;
    window.show();
    return application.exec();
}
