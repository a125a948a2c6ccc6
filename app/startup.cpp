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
#include <sys/stat.h>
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

namespace {

enum class Flock { Held, OtherRuns, Unsupported };

Flock lockExclusive(int fd)
{
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return Flock::Held;
    return errno == EWOULDBLOCK ? Flock::OtherRuns : Flock::Unsupported;
}

// The lock file as a regular file, -1 where something else lies at its name. What is
// plainly no regular file is not opened at all (opening a device may act on it); the name
// may change in between, so what is opened is checked again. No link is followed, nothing
// is created through one, a FIFO does not block the open and a terminal does not become the
// program's. Close-on-exec: a program started from this one (a file manager, a viewer) must
// not hold the lock after this instance ends.
int openLockFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::lstat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return -1;
    int fd;
    do
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// SIGXFSZ's handler: nothing to do, the write that went past the limit fails with EFBIG.
void onFileSizeSignal(int) { }

void closeDescriptor(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

InstanceLock::InstanceLock(const QString &folder)
{
    if (!QDir().mkpath(folder)) {
        qWarning().noquote() << "Warning: cannot create" << folder << "- a second instance is not detected";
        return;
    }
    // The folder is the lock every instance takes: a second one fails there whatever lies
    // at the file's name, also when that changes while the first runs.
    m_folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const Flock onFolder = m_folderFd >= 0 ? lockExclusive(m_folderFd) : Flock::Unsupported;
    const QString path = QDir(folder).absoluteFilePath(QStringLiteral("VLStation.lock"));
    if (onFolder != Flock::OtherRuns)
        m_fileFd = openLockFile(path);
    const Flock onFile = m_fileFd >= 0 ? lockExclusive(m_fileFd) : Flock::Unsupported;
    if (onFolder == Flock::OtherRuns || onFile == Flock::OtherRuns) {
        m_otherRuns = true;
        release();
        return;
    }
    if (onFolder != Flock::Held)
        closeDescriptor(m_folderFd);
    if (onFile != Flock::Held)
        closeDescriptor(m_fileFd);
    // A file system without locks: the program runs, as it did before there was a lock.
    if (m_folderFd < 0 && m_fileFd < 0)
        qWarning().noquote() << "Warning: cannot lock" << path << "- a second instance is not detected";
}

InstanceLock::~InstanceLock()
{
    release();
}

void InstanceLock::release()
{
    closeDescriptor(m_fileFd);
    closeDescriptor(m_folderFd);
}

int runVlStation(int &argc, char **argv)
{
    // Before anything writes: past the file size limit (ulimit -f) the write fails with
    // EFBIG, which every save reports, where the signal would end the program on the spot.
    // Caught, not ignored: an ignored signal stays ignored across exec, in every program
    // started from this one (a file manager, a browser), while a caught one is set back to
    // its default there.
    struct sigaction action = {};
    action.sa_handler = &onFileSizeSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, nullptr);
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
