// The publishing of files that must not replace anything: the no-replace rename, and where a
// file system refuses it for lack of support the hard link, and where that is refused too an
// exclusive create of the target that the bytes are copied into. On every path a taken name
// is left as it was, the target gets exactly the written bytes, and nothing else stays in the
// folder. A replacement takes the place of a regular file only, under any name.

#include "documents/checkedsavefile.h"
#include "foundation/core/newfile.h"
#include "foundation/core/regularfile.h"
#include "tests/support/diskfaults.h"
#include "tests/support/nativenames.h"
#include "tests/support/nonregularnames.h"
#include "tests/support/publishseam.h"
#include "tests/support/readchecks.h"

#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <thread>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray content()
{
    QByteArray bytes;
    for (int i = 0; i < 200000; ++i)
        bytes.append(char('a' + i % 26));
    return bytes;
}

bool writeThrough(const QString &path, const QByteArray &bytes)
{
    CheckedSaveFile file(path);
    return file.open() && file.write(bytes) && file.commit();
}

enum class Taken { None, File, DanglingLink, Folder };

// Names in another encoding are beyond QTemporaryDir's removal.
struct RemovedTree
{
    QString path;
    ~RemovedTree() { nativenames::removeTree(path); }
};

// Runs action in a child process with a mount table of its own, in which the folder from is
// mounted again at the folder at (a bind mount): the child's exit status, or -1 when such a
// mount may not be made here.
int withBindMount(const QString &from, const QString &at, const std::function<int()> &action)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // Whatever the child mounts goes with it.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount(QFile::encodeName(from).constData(), QFile::encodeName(at).constData(), nullptr, MS_BIND,
                       nullptr)
                   != 0)
            ::_exit(100);
        ::_exit(action());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 101;
    return WEXITSTATUS(status) == 100 ? -1 : WEXITSTATUS(status);
}

// What another process does just before the new file takes the target's place: exchanges the
// target's name with the entry at `with` (once), as renameat2 with RENAME_EXCHANGE does.
class SwapBeforeReplace
{
public:
    SwapBeforeReplace(const QByteArray &with, bool exchangeSupported)
        : SwapBeforeReplace(with, exchangeSupported ? nullptr : &noExchange)
    {
    }
    ~SwapBeforeReplace() { NewFile::setReplaceCallsForTesting(nullptr, nullptr); }
    SwapBeforeReplace(const SwapBeforeReplace &) = delete;
    SwapBeforeReplace &operator=(const SwapBeforeReplace &) = delete;
    static bool swapped() { return partner().isEmpty(); }

protected:
    // The same with exchange standing in for the system's exchanging rename.
    SwapBeforeReplace(const QByteArray &with, NewFile::LinkCall exchange)
    {
        partner() = with;
        NewFile::setReplaceCallsForTesting(exchange, &swap);
    }

private:
    static QByteArray &partner()
    {
        static QByteArray p;
        return p;
    }
    static void swap(const char *file)
    {
        if (!partner().isEmpty()
            && ::renameat2(AT_FDCWD, file, AT_FDCWD, partner().constData(), RENAME_EXCHANGE) == 0)
            partner().clear();
    }
    static int noExchange(const char *, const char *)
    {
        errno = EINVAL;
        return -1;
    }
};

// What another program does once to the examined file at one step of a replacement: removes
// it and, when `then` names a kind (for nonregularnames::make), puts one under its name.
// Before a link is followed that is the link itself; before the file it led to is looked at,
// that file.
class RemoveAtStep
{
public:
    enum Step { BeforeWriteLook, BeforeReplace, BeforeFollow, BeforeResolvedLook };
    RemoveAtStep(Step step, const QString &then)
    {
        pending() = true;
        laterKind() = then;
        NewFile::setReplaceCallsForTesting(
            nullptr, step == BeforeReplace ? &remove : nullptr, step == BeforeWriteLook ? &remove : nullptr,
            step == BeforeFollow ? &remove : nullptr, step == BeforeResolvedLook ? &remove : nullptr);
    }
    ~RemoveAtStep() { NewFile::setReplaceCallsForTesting(nullptr, nullptr); }
    RemoveAtStep(const RemoveAtStep &) = delete;
    RemoveAtStep &operator=(const RemoveAtStep &) = delete;
    static bool done() { return !pending(); }
    // Why the kind could not be put there, empty when it was.
    static QString &trouble()
    {
        static QString t;
        return t;
    }

private:
    static bool &pending()
    {
        static bool p = false;
        return p;
    }
    static QString &laterKind()
    {
        static QString k;
        return k;
    }
    static void remove(const char *file)
    {
        if (!pending())
            return;
        pending() = false;
        trouble().clear();
        nonregularnames::removeAndMake(QByteArray(file), laterKind(), &trouble());
    }
};

// A file system without the exchanging rename: the name is looked at once more and renamed
// over.
int noExchange(const char *, const char *)
{
    errno = EINVAL;
    return -1;
}

// The narrowest of the races: another program exchanges the target's name with a stranger
// just before the new file takes its place, and removes the new file from under the name just
// before the program exchanges the stranger back.
class NewFileLostOnExchangeBack : public SwapBeforeReplace
{
public:
    explicit NewFileLostOnExchangeBack(const QByteArray &stranger)
        : SwapBeforeReplace(stranger, &exchange)
    {
        exchanges() = 0;
    }
    static int &exchanges()
    {
        static int n = 0;
        return n;
    }

private:
    static int exchange(const char *from, const char *to)
    {
        // The first puts the new file under the name, the second would give the stranger back.
        if (++exchanges() == 2)
            ::unlink(to);
        return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE);
    }
};

// Whether the file at path is owned by uid and gid.
bool ownedBy(const QString &path, uid_t uid, gid_t gid)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && info.st_uid == uid && info.st_gid == gid;
}

ino_t inodeOf(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

mode_t modeOf(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 07777;
}

// A regular file this process holds open: the descriptor, the file and its permissions.
struct OpenFile
{
    int fd;
    dev_t device;
    ino_t inode;
    mode_t mode;
};

// The regular files this process holds open in folder, by the path the system gives for each
// descriptor (an unnamed file made there shows as "folder/#…").
QVector<OpenFile> openFilesIn(const QString &folder)
{
    QVector<OpenFile> files;
    const QByteArray prefix = QFile::encodeName(QFileInfo(folder).canonicalFilePath()) + '/';
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray link = QFile::encodeName(descriptors.filePath(fd));
        char target[PATH_MAX];
        const ssize_t n = ::readlink(link.constData(), target, sizeof target);
        struct stat info;
        if (n > 0 && QByteArray(target, int(n)).startsWith(prefix) && ::stat(link.constData(), &info) == 0
            && S_ISREG(info.st_mode))
            files.append({fd.toInt(), info.st_dev, info.st_ino, mode_t(info.st_mode & 07777)});
    }
    return files;
}

// The permissions of the regular files this process opened in folder since `before` was taken:
// the descriptors that were not open then, or not to the same file. What the process held
// open already (a log its runner gave it, any file it inherited) is not among them.
QVector<mode_t> modesOpenedSince(const QVector<OpenFile> &before, const QString &folder)
{
    QVector<mode_t> modes;
    for (const OpenFile &now : openFilesIn(folder)) {
        const bool held = std::any_of(before.cbegin(), before.cend(), [&](const OpenFile &then) {
            return then.fd == now.fd && then.device == now.device && then.inode == now.inode;
        });
        if (!held)
            modes.append(now.mode);
    }
    return modes;
}

// While the object lives, files are made under the given mask.
class Umask
{
public:
    explicit Umask(mode_t mask)
        : m_saved(::umask(mask))
    {
    }
    ~Umask() { ::umask(m_saved); }
    Umask(const Umask &) = delete;
    Umask &operator=(const Umask &) = delete;

private:
    mode_t m_saved;
};

} // namespace

class TestNewFile : public QObject
{
    Q_OBJECT

private slots:
    void scratchName()
    {
        QTemporaryDir dir;
        QString scratch;
        {
            NewFile file(dir.path());
            scratch = file.scratchPath();
            QCOMPARE(QFileInfo(scratch).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
            const QString name = QFileInfo(scratch).fileName();
            QCOMPARE(name.size(), NewFile::scratchNameLength);
            QVERIFY(name.startsWith(QLatin1Char('.')));
            QVERIFY(!QFileInfo::exists(scratch));
            QVERIFY(writeThrough(scratch, "written, never published"));
            QVERIFY(QFileInfo::exists(scratch));
        }
        // Not published: removed with the object.
        QCOMPARE(folderEntries(dir.path()), QStringList());
    }

    void publishes_data()
    {
        QTest::addColumn<int>("renameErrno");
        QTest::addColumn<int>("linkErrno");
        QTest::addColumn<int>("taken");
        const struct
        {
            const char *name;
            int renameErrno;
            int linkErrno;
        } paths[] = {
            {"no-replace rename", 0, 0},
            {"link after EINVAL", EINVAL, 0},
            {"link after ENOSYS", ENOSYS, 0},
            {"link after EOPNOTSUPP", EOPNOTSUPP, 0},
            {"create after EINVAL, EPERM", EINVAL, EPERM},
            {"create after ENOSYS, EOPNOTSUPP", ENOSYS, EOPNOTSUPP},
            {"create after EOPNOTSUPP, ENOSYS", EOPNOTSUPP, ENOSYS},
        };
        const struct
        {
            const char *name;
            Taken taken;
        } targets[] = {{"free", Taken::None},
                       {"a file", Taken::File},
                       {"a dangling link", Taken::DanglingLink},
                       {"a folder", Taken::Folder}};
        for (const auto &p : paths) {
            for (const auto &t : targets)
                QTest::addRow("%s, %s", p.name, t.name) << p.renameErrno << p.linkErrno << int(t.taken);
        }
    }

    // The target's name is the longest a name may be: the scratch name does not grow with it.
    void publishes()
    {
        QFETCH(int, renameErrno);
        QFETCH(int, linkErrno);
        QFETCH(int, taken);
        QTemporaryDir dir;
        const QString longName = QString(NAME_MAX - 4, QLatin1Char('n')) + QStringLiteral(".pdf");
        const QString target = dir.filePath(longName);
        const QString otherName = QString(NAME_MAX - 4, QLatin1Char('m')) + QStringLiteral(".pdf");
        const QByteArray earlier("somebody else's file");
        switch (Taken(taken)) {
        case Taken::None:
            break;
        case Taken::File:
            QVERIFY(writeBytes(target, earlier));
            break;
        case Taken::DanglingLink:
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), target));
            break;
        case Taken::Folder:
            QVERIFY(QDir().mkdir(target));
            break;
        }
        const QByteArray bytes = content();
        RefusedLinks refused(renameErrno, linkErrno);
        RefusedLinks::renameCalls() = RefusedLinks::linkCalls() = 0;
        {
            NewFile file(dir.path());
            QVERIFY(writeThrough(file.scratchPath(), bytes));
            if (Taken(taken) == Taken::None) {
                QCOMPARE(file.publishAs(target), NewFile::Result::Published);
                QCOMPARE(fileBytes(target), bytes);
                QCOMPARE(folderEntries(dir.path()), QStringList{longName});
            } else {
                QCOMPARE(file.publishAs(target), NewFile::Result::Taken);
                // The scratch file stays for another name.
                QCOMPARE(file.publishAs(dir.filePath(otherName)), NewFile::Result::Published);
                QCOMPARE(fileBytes(dir.filePath(otherName)), bytes);
                QCOMPARE(folderEntries(dir.path()), (QStringList{otherName, longName}));
            }
        }
        switch (Taken(taken)) {
        case Taken::None:
            break;
        case Taken::File:
            QCOMPARE(fileBytes(target), earlier);
            break;
        case Taken::DanglingLink:
            QVERIFY(QFileInfo(target).isSymLink());
            break;
        case Taken::Folder:
            QVERIFY(QFileInfo(target).isDir());
            break;
        }
        QVERIFY(RefusedLinks::renameCalls() >= (renameErrno ? 1 : 0));
        QVERIFY(RefusedLinks::linkCalls() >= (linkErrno ? 1 : 0));
    }

    void failures_data()
    {
        QTest::addColumn<int>("renameErrno");
        QTest::addColumn<int>("linkErrno");
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<int>("linkCalls");
        // A refusal of this file, not of the call: no other way is tried.
        QTest::newRow("rename refused (EACCES)") << EACCES << 0 << false << 0;
        QTest::newRow("rename refused (EROFS)") << EROFS << 0 << false << 0;
        QTest::newRow("link refused (EACCES)") << EINVAL << EACCES << false << 1;
        QTest::newRow("link refused (ENOSPC)") << EINVAL << ENOSPC << false << 1;
    }

    void failures()
    {
        QFETCH(int, renameErrno);
        QFETCH(int, linkErrno);
        QFETCH(bool, fullDisk);
        QFETCH(int, linkCalls);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("target.csv"));
        RefusedLinks refused(renameErrno, linkErrno);
        RefusedLinks::renameCalls() = RefusedLinks::linkCalls() = 0;
        {
            NewFile file(dir.path());
            QVERIFY(writeThrough(file.scratchPath(), content()));
            std::unique_ptr<FileSizeLimit> limit;
            if (fullDisk) {
                limit = std::make_unique<FileSizeLimit>(4096);
                QVERIFY(limit->ok());
            }
            QCOMPARE(file.publishAs(target), NewFile::Result::Failed);
            QVERIFY(!QFileInfo::exists(target));
        }
        QCOMPARE(RefusedLinks::linkCalls(), linkCalls);
        QCOMPARE(folderEntries(dir.path()), QStringList());
    }

    // A kill while the file is written leaves nothing under the target's name, and where the
    // file system makes unnamed files, nothing at all.
    void killWhileWriting()
    {
        QTemporaryDir dir;
        if (!makesUnnamedFiles(dir.path()))
            QSKIP("the file system makes no unnamed files");
        const QString target = dir.filePath(QStringLiteral("target.pdf"));
        NewFile file(dir.path());
        {
            FolderAtKill kill(dir.path(), 4096);
            QVERIFY(kill.ok());
            QVERIFY(!writeThrough(file.scratchPath(), content()));
            QVERIFY(kill.caught());
            QCOMPARE(kill.names(), QStringList());
        }
        QCOMPARE(folderEntries(dir.path()), QStringList());
    }

    void replaces_data()
    {
        QTest::addColumn<QString>("standing"); // what stands at the target: none, file, link, dangling, folder
        QTest::addColumn<bool>("replaced");
        QTest::newRow("nothing") << QStringLiteral("none") << true;
        QTest::newRow("a file") << QStringLiteral("file") << true;
        QTest::newRow("a link to a file") << QStringLiteral("link") << true;
        QTest::newRow("a dangling link") << QStringLiteral("dangling") << false;
        QTest::newRow("a folder") << QStringLiteral("folder") << false;
    }

    // In one rename, at a name given as bytes that are no UTF-8: a file keeps its permissions, a
    // link stays a link and the file it names gets the bytes; anything else is left as it was,
    // and no scratch file stays.
    void replaces()
    {
        QFETCH(QString, standing);
        QFETCH(bool, replaced);
        QTemporaryDir dir;
        const RemovedTree removed{dir.path()};
        const QByteArray folder = QFile::encodeName(dir.path());
        const QByteArray target = folder + "/\xD1\xEA\xEB\xE0\xE4.csv";
        const QString linked = dir.filePath(QStringLiteral("linked.csv"));
        const QByteArray earlier("earlier\n");
        if (standing == QLatin1String("file")) {
            QVERIFY(writeThrough(dir.filePath(QStringLiteral("x")), earlier));
            QVERIFY(::rename(QFile::encodeName(dir.filePath(QStringLiteral("x"))).constData(), target.constData())
                    == 0);
            QVERIFY(::chmod(target.constData(), 0640) == 0);
        } else if (standing == QLatin1String("link")) {
            QVERIFY(writeThrough(linked, earlier));
            QVERIFY(::symlink("linked.csv", target.constData()) == 0);
        } else if (standing == QLatin1String("dangling")) {
            QVERIFY(::symlink("gone.csv", target.constData()) == 0);
        } else if (standing == QLatin1String("folder")) {
            QVERIFY(::mkdir(target.constData(), 0755) == 0);
        }
        const QByteArrayList before = nativenames::nativeEntries(dir.path());

        const QByteArray bytes = content();
        {
            NewFile file(dir.path());
            QVERIFY(writeThrough(file.scratchPath(), bytes));
            QCOMPARE(file.replace(target), replaced ? NewFile::Result::Published : NewFile::Result::Failed);
        }
        struct stat info;
        if (!replaced) {
            QCOMPARE(nativenames::nativeEntries(dir.path()), before);
            return;
        }
        if (standing == QLatin1String("link")) {
            QVERIFY(::lstat(target.constData(), &info) == 0 && S_ISLNK(info.st_mode));
            QCOMPARE(fileBytes(linked), bytes);
        } else {
            QFile file;
            QVERIFY(::stat(target.constData(), &info) == 0 && S_ISREG(info.st_mode));
            if (standing == QLatin1String("file"))
                QCOMPARE(info.st_mode & 0777, mode_t(0640));
            const int fd = ::open(target.constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
            QCOMPARE(file.readAll(), bytes);
        }
        QCOMPARE(nativenames::nativeEntries(dir.path()).size(), standing == QLatin1String("link") ? 2 : 1);
    }

    void replacesOnlyRegularFiles_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("kind"); // as nonregularnames::make takes it, or "absent"
        QTest::addColumn<bool>("replaced");
        const struct
        {
            const char *label;
            QByteArray name;
        } names[] = {
            {"text", "report.csv"}, {"Windows-1251", "\xD1\xEA\xEB\xE0\xE4.csv"}, {"no UTF-8", "bad\xFF.csv"}};
        for (const auto &n : names) {
            QTest::addRow("%s, absent", n.label) << n.name << QStringLiteral("absent") << true;
            for (const nonregularnames::TargetKind &k : nonregularnames::targetKinds())
                QTest::addRow("%s, %s", n.label, qPrintable(k.kind)) << n.name << k.kind << k.replaceable;
        }
    }

    // Whatever the encoding of the name: a regular file it may write is replaced keeping its
    // permissions, a link to one stays a link and the file it names (also in another folder)
    // gets the bytes; a file nobody may write, and anything that is not a regular file, is
    // left as it was, and the refusal says which. No scratch file stays in either folder.
    void replacesOnlyRegularFiles()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, kind);
        QFETCH(bool, replaced);
        QTemporaryDir dir;
        const RemovedTree removed{dir.path()};
        const QByteArray target = QFile::encodeName(dir.path()) + '/' + name;
        const bool absent = kind == QLatin1String("absent");
        if (!absent)
            NONREGULAR_MAKE_OR_SKIP(target, kind);
        const QString before = nonregularnames::describe(target);
        const QByteArrayList entries = nativenames::nativeEntries(dir.path());
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        const QByteArrayList far = nativenames::nativeEntries(elsewhere);

        const QByteArray bytes = content();
        {
            NewFile file(dir.path());
            QVERIFY(writeThrough(file.scratchPath(), bytes));
            NewFile::Refusal why = NewFile::Refusal::Other;
            QCOMPARE(file.replace(target, &why), replaced ? NewFile::Result::Published : NewFile::Result::Failed);
            const NewFile::Refusal expected = replaced ? NewFile::Refusal::None
                                              : kind.contains(QLatin1String("read-only"))
                                                  ? NewFile::Refusal::Denied
                                                  : NewFile::Refusal::NotRegularFile;
            QCOMPARE(why, expected);
        }
        QCOMPARE(nativenames::nativeEntries(dir.path()), absent ? QByteArrayList{name} : entries);
        QCOMPARE(nativenames::nativeEntries(elsewhere), far);
        if (absent) {
            QCOMPARE(nativenames::nativeBytes(target), bytes);
        } else if (replaced) {
            // The same entries of the same kinds and permissions, only the bytes are new.
            const QString own = QString::fromLatin1(QByteArray("target's own bytes").toHex());
            QCOMPARE(nonregularnames::describe(target),
                     QString(before).replace(own, QString::fromLatin1(bytes.toHex())));
        } else {
            QCOMPARE(nonregularnames::describe(target), before);
        }
    }

    void replacedFileTakesNoSetIdBits_data()
    {
        QTest::addColumn<bool>("wholeRewrite"); // vl::replaceRegularFile, else NewFile::replace
        QTest::addColumn<bool>("throughLink");
        QTest::addColumn<int>("mode");
        for (const bool whole : {false, true}) {
            for (const bool link : {false, true}) {
                for (const int mode : {04755, 02750, 06775, 0640}) {
                    QTest::addRow("%s, %s, %04o", whole ? "whole rewrite" : "publish helper",
                                  link ? "through a link" : "the file", mode)
                        << whole << link << mode;
                }
            }
        }
    }

    // The replacing file keeps the permissions of the file it replaces, never a set-user-ID
    // or set-group-ID bit: a file the program writes is no program others run as its owner.
    void replacedFileTakesNoSetIdBits()
    {
        QFETCH(bool, wholeRewrite);
        QFETCH(bool, throughLink);
        QFETCH(int, mode);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("replaced.csv"));
        QVERIFY(writeBytes(file, "earlier\n"));
        QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(mode)) == 0);
        const QString name = throughLink ? dir.filePath(QStringLiteral("link.csv")) : file;
        if (throughLink)
            QVERIFY(QFile::link(file, name));
        const QByteArray bytes = content();
        if (wholeRewrite) {
            QString error;
            QVERIFY2(vl::replaceRegularFile(name, bytes, bytes.size(), &error), qPrintable(error));
        } else {
            NewFile replacing(dir.path());
            QVERIFY(writeThrough(replacing.scratchPath(), bytes));
            QCOMPARE(replacing.replace(QFile::encodeName(name)), NewFile::Result::Published);
        }
        struct stat info;
        QVERIFY(::lstat(QFile::encodeName(file).constData(), &info) == 0 && S_ISREG(info.st_mode));
        QCOMPARE(info.st_mode & 07777, mode_t(mode & 0777));
        QCOMPARE(fileBytes(file), bytes);
        QCOMPARE(QFileInfo(name).isSymLink(), throughLink);
        QCOMPARE(folderEntries(dir.path()).size(), throughLink ? 2 : 1);
    }

    // Where a file system has neither a no-replace rename nor hard links, the new file takes
    // its name in one rename after a look that the name is free: no byte is written under the
    // final name (a write there past the file size limit would be caught), and it is whole.
    void lastResortNamesOnlyWholeFiles()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("target.csv"));
        const QByteArray bytes = content();
        RefusedLinks refused(EINVAL, EPERM);
        NewFile file(dir.path());
        QVERIFY(writeThrough(file.scratchPath(), bytes));
        {
            FolderAtKill kill(dir.path(), 4096);
            QVERIFY(kill.ok());
            QCOMPARE(file.publishAs(target), NewFile::Result::Published);
            QVERIFY2(!kill.caught(), qPrintable(kill.names().join(QLatin1Char(' '))));
        }
        QCOMPARE(fileBytes(target), bytes);
        QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("target.csv")});
    }

    void swappedInIsNeverDestroyed_data()
    {
        QTest::addColumn<QString>("kind"); // what is swapped in, for nonregularnames::make
        QTest::addColumn<QString>("way");  // exchange, plain rename, in place
        QTest::addColumn<int>("refusal");
        for (const char *way : {"exchange", "plain rename", "in place"}) {
            QTest::addRow("FIFO, %s", way) << "FIFO" << way << int(NewFile::Refusal::NotRegularFile);
            QTest::addRow("socket, %s", way) << "socket" << way << int(NewFile::Refusal::NotRegularFile);
            QTest::addRow("read-only file, %s", way) << "read-only file" << way << int(NewFile::Refusal::Denied);
        }
    }

    // Another process exchanges the target's name with something else just before the new
    // file takes its place: what was swapped in is left as it is under the target's name, the
    // examined file is left under the other name, and the save fails saying why.
    void swappedInIsNeverDestroyed()
    {
        QFETCH(QString, kind);
        QFETCH(QString, way);
        QFETCH(int, refusal);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("target.csv"));
        const QString other = dir.filePath(QStringLiteral("other"));
        const QByteArray earlier("the examined file\n");
        QVERIFY(writeBytes(target, earlier));
        QString why;
        if (!nonregularnames::make(other, kind, &why))
            QSKIP(qPrintable(why));
        const QString swappedIn = nonregularnames::describe(other);
        std::unique_ptr<readchecks::WithoutCapabilities> user;
        if (way == QLatin1String("in place")) {
            // A file of another user, which the program may write but not give away.
            if (::geteuid() != 0)
                QSKIP("only root may make a file of another user");
            QVERIFY(::chown(QFile::encodeName(target).constData(), 12345, 12345) == 0);
            QVERIFY(::chmod(QFile::encodeName(target).constData(), 0666) == 0);
            user = std::make_unique<readchecks::WithoutCapabilities>(std::initializer_list<int>{CAP_CHOWN});
            QVERIFY(user->ok());
        }
        {
            NewFile file(dir.path());
            QVERIFY(writeThrough(file.scratchPath(), content()));
            SwapBeforeReplace swap(QFile::encodeName(other), way != QLatin1String("plain rename"));
            NewFile::Refusal refused = NewFile::Refusal::None;
            QCOMPARE(file.replace(QFile::encodeName(target), &refused), NewFile::Result::Failed);
            QVERIFY(SwapBeforeReplace::swapped());
            QCOMPARE(int(refused), refusal);
            QVERIFY(!file.mayBeIncomplete());
        }
        user.reset();
        QCOMPARE(nonregularnames::describe(target), swappedIn);
        QCOMPARE(fileBytes(other), earlier);
        QCOMPARE(folderEntries(dir.path()), (QStringList{QStringLiteral("other"), QStringLiteral("target.csv")}));
    }

    // Another thread keeps exchanging the target with a FIFO, a socket and a read-only file
    // while file after file is saved over it: none of them is ever lost, and each save either
    // took the place of a regular file or failed.
    void racerDestroysNothing()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("target.csv"));
        QVERIFY(writeBytes(target, "earlier\n"));
        const QStringList kinds{QStringLiteral("FIFO"), QStringLiteral("socket"),
                                QStringLiteral("read-only file")};
        QByteArrayList partners;
        for (int i = 0; i < kinds.size(); ++i) {
            const QString partner = dir.filePath(QStringLiteral("partner%1").arg(i));
            NONREGULAR_MAKE_OR_SKIP(partner, kinds.at(i));
            partners.append(QFile::encodeName(partner));
        }
        const QByteArray nativeTarget = QFile::encodeName(target);
        std::atomic<bool> stop{false};
        std::thread racer([&] {
            for (int i = 0; !stop.load(); ++i)
                ::renameat2(AT_FDCWD, nativeTarget.constData(), AT_FDCWD,
                            partners.at(i % partners.size()).constData(), RENAME_EXCHANGE);
        });
        const QByteArray bytes("saved while the names moved\n");
        for (int save = 0; save < 300; ++save) {
            NewFile file(dir.path());
            if (!writeThrough(file.scratchPath(), bytes))
                break;
            file.replace(nativeTarget);
        }
        stop = true;
        racer.join();
        // The folder holds the FIFO, the socket and the read-only file with its bytes, under
        // whatever names the exchanges left them, and a regular file.
        QStringList found;
        for (const QString &name : folderEntries(dir.path())) {
            const QByteArray path = QFile::encodeName(dir.filePath(name));
            struct stat info;
            QVERIFY(::lstat(path.constData(), &info) == 0);
            if (S_ISFIFO(info.st_mode))
                found.append(QStringLiteral("FIFO"));
            else if (S_ISSOCK(info.st_mode))
                found.append(QStringLiteral("socket"));
            else if (S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0)
                found.append(QStringLiteral("read-only file ")
                             + QString::fromLatin1(nativenames::nativeBytes(path)));
        }
        found.sort();
        QCOMPARE(found, (QStringList{QStringLiteral("FIFO"), QStringLiteral("read-only file target's own bytes"),
                                     QStringLiteral("socket")}));
    }

    void goneMeanwhile_data()
    {
        QTest::addColumn<bool>("moving");  // NewFile::moveTo, else NewFile::replace
        QTest::addColumn<int>("step");     // RemoveAtStep::Step
        QTest::addColumn<QString>("then"); // put under the name after the removal, for nonregularnames::make
        for (const bool moving : {false, true}) {
            for (const int step : {int(RemoveAtStep::BeforeWriteLook), int(RemoveAtStep::BeforeReplace)}) {
                for (const char *then : {"", "regular file", "FIFO"}) {
                    QTest::addRow("%s, removed before %s%s%s", moving ? "move" : "replace",
                                  step == RemoveAtStep::BeforeWriteLook ? "the look at its write permission"
                                                                        : "it is replaced",
                                  *then ? ", then a " : "", then)
                        << moving << step << QString::fromLatin1(then);
                }
            }
        }
    }

    // The examined file is removed by another program while it is being replaced (before the
    // look at its write permission, or just before the new file takes its place): the name is
    // examined again, and the new file is published there as a new one; a regular file put
    // there meanwhile is replaced, anything else refused as ever. The removal is never taken
    // for a refusal.
    void goneMeanwhile()
    {
        QFETCH(bool, moving);
        QFETCH(int, step);
        QFETCH(QString, then);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("target.csv"));
        const QString moved = dir.filePath(QStringLiteral("moved.csv"));
        QVERIFY(writeBytes(target, "the examined file\n"));
        const QByteArray bytes = content();
        NewFile::Result result = NewFile::Result::Failed;
        NewFile::Refusal refused = NewFile::Refusal::Other;
        int error = -1;
        {
            NewFile file(dir.path());
            if (moving)
                QVERIFY(writeBytes(moved, bytes));
            else
                QVERIFY(writeThrough(file.scratchPath(), bytes));
            RemoveAtStep remove(RemoveAtStep::Step(step), then);
            if (moving) {
                result = NewFile::moveTo(QFile::encodeName(moved), QFile::encodeName(target), &refused, &error);
            } else {
                result = file.replace(QFile::encodeName(target), &refused);
                error = file.systemError();
                QVERIFY(!file.mayBeIncomplete());
            }
            QVERIFY(RemoveAtStep::done());
            QVERIFY2(RemoveAtStep::trouble().isEmpty(), qPrintable(RemoveAtStep::trouble()));
        }
        if (then == QLatin1String("FIFO")) {
            QCOMPARE(result, NewFile::Result::Failed);
            QCOMPARE(refused, NewFile::Refusal::NotRegularFile);
            QCOMPARE(nonregularnames::describe(target), QStringLiteral("FIFO"));
            if (moving)
                QCOMPARE(fileBytes(moved), bytes);
            QCOMPARE(folderEntries(dir.path()),
                     (moving ? QStringList{QStringLiteral("moved.csv"), QStringLiteral("target.csv")}
                             : QStringList{QStringLiteral("target.csv")}));
            return;
        }
        QCOMPARE(result, NewFile::Result::Published);
        QCOMPARE(refused, NewFile::Refusal::None);
        QCOMPARE(error, 0);
        QCOMPARE(fileBytes(target), bytes);
        QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("target.csv")});
    }

    void linkGoneMeanwhile_data()
    {
        QTest::addColumn<int>("step");       // RemoveAtStep::BeforeFollow or BeforeResolvedLook
        QTest::addColumn<QString>("then");   // put under the name removed, for nonregularnames::make
        QTest::addColumn<QString>("holder"); // the name that gets the new bytes, empty when refused
        QTest::addColumn<bool>("stillLink"); // the target is a link afterwards
        const int follow = RemoveAtStep::BeforeFollow;
        const int look = RemoveAtStep::BeforeResolvedLook;
        QTest::newRow("link removed before it is followed") << follow << ""
                                                            << "target.csv" << false;
        QTest::newRow("link removed, then a regular file") << follow << "regular file"
                                                           << "target.csv" << false;
        QTest::newRow("link removed, then another link to a regular file") << follow << "link to a regular file"
                                                                           << "target.csv.target" << true;
        QTest::newRow("link removed, then a dangling link") << follow << "dangling link"
                                                            << "" << true;
        QTest::newRow("link removed, then a FIFO") << follow << "FIFO"
                                                   << "" << false;
        QTest::newRow("its file removed before it is looked at") << look << ""
                                                                 << "" << true;
        QTest::newRow("its file removed, then a regular file") << look << "regular file"
                                                               << "linked.csv" << true;
        QTest::newRow("its file removed, then a FIFO") << look << "FIFO"
                                                       << "" << true;
    }

    // The target is a link to a regular file, and another program removes the link just
    // before it is followed, or the file it leads to just before that file is looked at: the
    // name is examined again, and the new file published as a new one where nothing stands,
    // replaces a regular file (through a link to one) put there, and is refused where a link
    // is left that leads nowhere now, or anything else. The removal is never taken for a link
    // that leads nowhere, nor for a missing folder.
    void linkGoneMeanwhile()
    {
        QFETCH(int, step);
        QFETCH(QString, then);
        QFETCH(QString, holder);
        QFETCH(bool, stillLink);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("target.csv"));
        const QString linked = dir.filePath(QStringLiteral("linked.csv"));
        const QByteArray earlier("the file the link leads to\n");
        QVERIFY(writeBytes(linked, earlier));
        QVERIFY(QFile::link(QStringLiteral("linked.csv"), target));
        const QByteArray bytes = content();
        NewFile::Result result = NewFile::Result::Failed;
        NewFile::Refusal refused = NewFile::Refusal::Other;
        int error = -1;
        {
            NewFile file(dir.path());
            QVERIFY(writeThrough(file.scratchPath(), bytes));
            RemoveAtStep remove(RemoveAtStep::Step(step), then);
            result = file.replace(QFile::encodeName(target), &refused);
            error = file.systemError();
            QVERIFY(RemoveAtStep::done());
            QVERIFY2(RemoveAtStep::trouble().isEmpty(), qPrintable(RemoveAtStep::trouble()));
        }
        QCOMPARE(QFileInfo(target).isSymLink(), stillLink);
        // No scratch file stays.
        for (const QString &name : folderEntries(dir.path()))
            QVERIFY2(!name.startsWith(QLatin1Char('.')), qPrintable(name));
        if (holder.isEmpty()) {
            QCOMPARE(result, NewFile::Result::Failed);
            QCOMPARE(refused, NewFile::Refusal::NotRegularFile);
            QVERIFY(vl::saveFailure(refused, error) != vl::SaveFailure::FolderMissing);
            // No regular file got the new bytes (a FIFO is not opened).
            for (const QString &name : folderEntries(dir.path())) {
                const QString path = dir.filePath(name);
                QVERIFY2(!(QFileInfo(path).isFile() && fileBytes(path) == bytes), qPrintable(name));
            }
            return;
        }
        QCOMPARE(result, NewFile::Result::Published);
        QCOMPARE(refused, NewFile::Refusal::None);
        QCOMPARE(error, 0);
        QCOMPARE(fileBytes(dir.filePath(holder)), bytes);
        // The file the link led to is left as it is where the new file went elsewhere.
        if (step == RemoveAtStep::BeforeFollow)
            QCOMPARE(fileBytes(linked), earlier);
    }

    // Another program puts a new link that leads nowhere under the name each time the link
    // there is about to be followed: the name is looked at a few times, and the replacement
    // then fails as one whose name kept changing, the link left there.
    void linkThatKeepsChanging()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("target.csv"));
        QVERIFY(writeBytes(dir.filePath(QStringLiteral("linked.csv")), "the file the link leads to\n"));
        QVERIFY(QFile::link(QStringLiteral("linked.csv"), target));
        LinkKeepsChanging::trouble().clear();
        {
            NewFile file(dir.path());
            QVERIFY(writeThrough(file.scratchPath(), content()));
            LinkKeepsChanging racer;
            NewFile::Refusal refused = NewFile::Refusal::None;
            QCOMPARE(file.replace(QFile::encodeName(target), &refused), NewFile::Result::Failed);
            QVERIFY2(LinkKeepsChanging::trouble().isEmpty(), qPrintable(LinkKeepsChanging::trouble()));
            QCOMPARE(refused, NewFile::Refusal::Other);
            QCOMPARE(file.systemError(), EAGAIN);
            QVERIFY(file.nameKeptChanging());
        }
        QCOMPARE(nonregularnames::describe(target), QStringLiteral("link to nowhere (absent)"));
        QCOMPARE(folderEntries(dir.path()),
                 (QStringList{QStringLiteral("linked.csv"), QStringLiteral("target.csv")}));
    }

    void folderIsSynced_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("fails"); // the folder's sync fails (EIO)
        for (const char *way :
             {"publish", "publish by a link", "publish by a look and a rename", "replace nothing",
              "replace a file", "replace a file by a plain rename", "replace through a link into another folder",
              "move onto a free name", "move over a file", "write in place"}) {
            for (const bool fails : {false, true})
                QTest::addRow("%s, %s", way, fails ? "sync fails" : "synced") << QString::fromLatin1(way) << fails;
        }
    }

    // Once the new file has its name its folder is synced, so that a crash cannot take the name
    // back: the folder synced is the one the new name was made in, and the name holds the new
    // file by then. A folder that cannot be synced fails the call, saying so, with the new
    // file in place and nothing left of the writing. A write in place makes no new name, and
    // syncs no folder.
    void folderIsSynced()
    {
        QFETCH(QString, way);
        QFETCH(bool, fails);
        const bool moving = way.startsWith(QLatin1String("move"));
        const bool publishing = way.startsWith(QLatin1String("publish"));
        const bool throughLink = way.contains(QLatin1String("link into"));
        const bool inPlace = way == QLatin1String("write in place");
        const bool free = publishing || way.contains(QLatin1String("nothing"))
                          || way.contains(QLatin1String("free"));
        QTemporaryDir dir;
        QString folder = dir.path();
        if (inPlace) {
            folder = dir.filePath(QStringLiteral("shut"));
            QVERIFY(QDir().mkdir(folder));
        }
        const QString target = folder + QStringLiteral("/target.csv");
        const QString moved = dir.filePath(QStringLiteral("moved.csv"));
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        QStringList left{QStringLiteral("target.csv")};
        if (throughLink) {
            QVERIFY(QDir().mkdir(elsewhere));
            QVERIFY(writeBytes(elsewhere + QStringLiteral("/linked.csv"), "the file the link leads to\n"));
            QVERIFY(QFile::link(elsewhere + QStringLiteral("/linked.csv"), target));
            left.prepend(QStringLiteral("elsewhere"));
        } else if (!free) {
            QVERIFY(writeBytes(target, "an earlier file of that name\n"));
        }
        if (inPlace)
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        const QString synced = FolderSyncs::folderIdentity(QFile::encodeName(throughLink ? elsewhere : folder));
        const QByteArray bytes = content();
        NewFile::Result result = NewFile::Result::Failed;
        NewFile::Refusal refused = NewFile::Refusal::Other;
        int error = -1;
        bool notSynced = false;
        {
            std::unique_ptr<RefusedLinks> links;
            if (way == QLatin1String("publish by a link"))
                links = std::make_unique<RefusedLinks>(EINVAL, 0);
            else if (way == QLatin1String("publish by a look and a rename"))
                links = std::make_unique<RefusedLinks>(EINVAL, EPERM);
            if (way.contains(QLatin1String("plain rename")))
                NewFile::setReplaceCallsForTesting(&noExchange, nullptr);
            std::unique_ptr<readchecks::WithoutCapabilities> user;
            if (inPlace) {
                user = std::make_unique<readchecks::WithoutCapabilities>(
                    std::initializer_list<int>{CAP_DAC_OVERRIDE});
                QVERIFY(user->ok());
            }
            NewFile file(folder);
            if (moving)
                QVERIFY(writeBytes(moved, bytes));
            else
                QVERIFY(writeThrough(file.scratchPath(), bytes));
            FolderSyncs syncs(QFile::encodeName(target), fails ? EIO : 0);
            if (moving) {
                result = NewFile::moveTo(QFile::encodeName(moved), QFile::encodeName(target), &refused, &error);
            } else if (publishing) {
                result = file.publishAs(target);
                error = file.systemError();
            } else {
                result = file.replace(QFile::encodeName(target), &refused);
                error = file.systemError();
            }
            notSynced = !moving && file.notSynced();
            NewFile::setReplaceCallsForTesting(nullptr, nullptr);
        }
        if (inPlace)
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        QCOMPARE(FolderSyncs::folders(), inPlace ? QStringList() : QStringList{synced});
        for (const FolderSyncs::Sync &sync : FolderSyncs::syncs())
            QVERIFY(sync.held == bytes);
        const bool failed = fails && !inPlace;
        QCOMPARE(result, failed ? NewFile::Result::Failed : NewFile::Result::Published);
        QCOMPARE(error, failed ? EIO : 0);
        if (!publishing)
            QCOMPARE(refused, failed ? NewFile::Refusal::NotSynced : NewFile::Refusal::None);
        if (!moving)
            QCOMPARE(notSynced, failed);
        // The new file is in place, and nothing of the writing is left, in either case.
        QVERIFY(fileBytes(target) == bytes);
        QCOMPARE(QFileInfo(target).isSymLink(), throughLink);
        QCOMPARE(folderEntries(folder), left);
        if (throughLink)
            QCOMPARE(folderEntries(elsewhere), QStringList{QStringLiteral("linked.csv")});
    }

    void newFileLostOnExchangeBack_data()
    {
        QTest::addColumn<bool>("moving"); // NewFile::moveTo, else NewFile::replace
        QTest::newRow("replace") << false;
        QTest::newRow("move") << true;
    }

    // A stranger is exchanged in under the target's name just before the new file takes its
    // place, and the new file is removed from under the name just before the stranger is
    // exchanged back: the stranger is given back to the name untouched, the examined file is
    // left where the other program put it, and the failure says that the name kept changing,
    // not that a folder is missing.
    void newFileLostOnExchangeBack()
    {
        QFETCH(bool, moving);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("target.csv"));
        const QString other = dir.filePath(QStringLiteral("other"));
        const QString moved = dir.filePath(QStringLiteral("moved.csv"));
        const QByteArray earlier("the examined file\n");
        QVERIFY(writeBytes(target, earlier));
        NONREGULAR_MAKE_OR_SKIP(other, QStringLiteral("FIFO"));
        NewFile::Result result = NewFile::Result::Published;
        NewFile::Refusal refused = NewFile::Refusal::None;
        int error = 0;
        {
            NewFile file(dir.path());
            if (moving)
                QVERIFY(writeBytes(moved, content()));
            else
                QVERIFY(writeThrough(file.scratchPath(), content()));
            NewFileLostOnExchangeBack race(QFile::encodeName(other));
            if (moving) {
                result = NewFile::moveTo(QFile::encodeName(moved), QFile::encodeName(target), &refused, &error);
            } else {
                result = file.replace(QFile::encodeName(target), &refused);
                error = file.systemError();
                QVERIFY(!file.mayBeIncomplete());
                QVERIFY(file.nameKeptChanging());
            }
            QCOMPARE(NewFileLostOnExchangeBack::exchanges(), 2);
        }
        QCOMPARE(result, NewFile::Result::Failed);
        QCOMPARE(refused, NewFile::Refusal::Other);
        QCOMPARE(error, EAGAIN);
        QVERIFY(vl::saveFailure(refused, error) != vl::SaveFailure::FolderMissing);
        QCOMPARE(nonregularnames::describe(target), QStringLiteral("FIFO"));
        QCOMPARE(fileBytes(other), earlier);
        QCOMPARE(folderEntries(dir.path()), (QStringList{QStringLiteral("other"), QStringLiteral("target.csv")}));
    }

    void socketsAtALongPath_data()
    {
        QTest::addColumn<QString>("kind"); // for nonregularnames::make
        for (const char *kind : {"socket", "link to a socket", "link to a socket in another folder"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    // A socket's address holds fewer than 108 bytes, a test folder's path need not (a long
    // temporary folder): the socket is made all the same, and refused as a target.
    void socketsAtALongPath()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QString(120, QLatin1Char('f')));
        QVERIFY(QDir().mkdir(folder));
        const QString target = folder + QStringLiteral("/report.csv");
        NONREGULAR_MAKE_OR_SKIP(target, kind);
        const QString before = nonregularnames::describe(target);
        QVERIFY2(before.contains(QLatin1String("socket")), qPrintable(before));
        const QStringList entries = nonregularnames::entries(folder);
        {
            NewFile file(folder);
            QVERIFY(writeThrough(file.scratchPath(), content()));
            NewFile::Refusal why = NewFile::Refusal::None;
            QCOMPARE(file.replace(QFile::encodeName(target), &why), NewFile::Result::Failed);
            QCOMPARE(why, NewFile::Refusal::NotRegularFile);
        }
        QCOMPARE(nonregularnames::describe(target), before);
        QCOMPARE(nonregularnames::entries(folder), entries);
    }

    // A socket whose own name is too long for any socket's address cannot be made here: the
    // helper says so, for the row to be skipped with the reason rather than failed.
    void socketNameNoAddressHolds()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QString(120, QLatin1Char('s')));
        QString why;
        bool notHere = false;
        QVERIFY(!nonregularnames::make(target, QStringLiteral("socket"), &why, &notHere));
        QVERIFY2(notHere, qPrintable(why));
        QVERIFY2(why.contains(QLatin1String("socket's address")), qPrintable(why));
        QCOMPARE(nonregularnames::entries(dir.path()), QStringList());
    }

    void replacedFileKeepsItsOwner_data()
    {
        QTest::addColumn<bool>("wholeRewrite"); // vl::replaceRegularFile, else NewFile::replace
        QTest::addColumn<bool>("mayGiveAway");  // root's right to give a file to another user
        for (const bool whole : {false, true}) {
            for (const bool give : {true, false}) {
                QTest::addRow("%s, %s", whole ? "whole rewrite" : "publish helper",
                              give ? "may give files away" : "may not give files away")
                    << whole << give;
            }
        }
    }

    // A file of another user and group keeps its owner, group and permissions: given to them
    // where the program may, else written in place (the same file, with the new bytes).
    void replacedFileKeepsItsOwner()
    {
        QFETCH(bool, wholeRewrite);
        QFETCH(bool, mayGiveAway);
        if (::geteuid() != 0)
            QSKIP("only root may make a file of another user");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("colleague.csv"));
        QVERIFY(writeBytes(file, "a colleague's file\n"));
        QVERIFY(::chown(QFile::encodeName(file).constData(), 12345, 12346) == 0);
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0664) == 0);
        const ino_t before = inodeOf(file);
        const QByteArray bytes = content();
        {
            std::unique_ptr<readchecks::WithoutCapabilities> user;
            if (!mayGiveAway) {
                user = std::make_unique<readchecks::WithoutCapabilities>(std::initializer_list<int>{CAP_CHOWN});
                QVERIFY(user->ok());
            }
            if (wholeRewrite) {
                QString error;
                QVERIFY2(vl::replaceRegularFile(file, bytes, bytes.size(), &error), qPrintable(error));
            } else {
                NewFile replacing(dir.path());
                QVERIFY(writeThrough(replacing.scratchPath(), bytes));
                QCOMPARE(replacing.replace(QFile::encodeName(file)), NewFile::Result::Published);
            }
        }
        QVERIFY(ownedBy(file, 12345, 12346));
        struct stat info;
        QVERIFY(::lstat(QFile::encodeName(file).constData(), &info) == 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0664));
        QCOMPARE(fileBytes(file), bytes);
        // Written in place only where the file could not be given away.
        QCOMPARE(inodeOf(file) == before, !mayGiveAway);
        QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("colleague.csv")});
    }

    void folderItMayNotWrite_data()
    {
        QTest::addColumn<bool>("existing"); // a file stands at the name
        QTest::addColumn<bool>("longer");   // that file is longer than the new one
        QTest::addColumn<bool>("cutShort"); // the write in place runs past the file size limit
        QTest::newRow("a file there") << true << false << false;
        QTest::newRow("a longer file there") << true << true << false;
        QTest::newRow("a file there, write cut short") << true << false << true;
        QTest::newRow("a new name") << false << false << false;
    }

    // In a folder where the program may not make a file, a file it may write is written in
    // place, from a copy written whole in the temporary folder first; only a write in place
    // that fails may leave it incomplete, and says so; a longer file is cut to the new length.
    // A new name cannot be made there.
    void folderItMayNotWrite()
    {
        QFETCH(bool, existing);
        QFETCH(bool, longer);
        QFETCH(bool, cutShort);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("shut"));
        QVERIFY(QDir().mkdir(folder));
        const QString target = folder + QStringLiteral("/report.csv");
        const QByteArray earlier = longer
                                       ? content()
                                             + QByteArray("an earlier file of that name, longer\n").repeated(1000)
                                       : QByteArray("an earlier file of that name\n");
        if (existing) {
            QVERIFY(writeBytes(target, earlier));
            QVERIFY(::chmod(QFile::encodeName(target).constData(), 0640) == 0);
        }
        const ino_t before = inodeOf(target);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        const QByteArray bytes = content();
        QStringList temporaries;
        {
            readchecks::WithoutCapabilities user{CAP_DAC_OVERRIDE};
            QVERIFY(user.ok());
            NewFile file(folder);
            QCOMPARE(QFileInfo(file.scratchPath()).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
            QVERIFY(writeThrough(file.scratchPath(), bytes));
            std::unique_ptr<FileSizeLimit> limit;
            if (cutShort) {
                limit = std::make_unique<FileSizeLimit>(4096);
                QVERIFY(limit->ok());
            }
            const NewFile::Result result = file.replace(QFile::encodeName(target));
            limit.reset();
            QCOMPARE(result, existing && !cutShort ? NewFile::Result::Published : NewFile::Result::Failed);
            QCOMPARE(file.mayBeIncomplete(), cutShort);
            if (result == NewFile::Result::Failed)
                QCOMPARE(file.systemError(), cutShort ? EFBIG : EACCES);
            temporaries.append(QFileInfo(file.scratchPath()).fileName());
        }
        QVERIFY(!QFileInfo::exists(QDir::temp().filePath(temporaries.first())));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        QCOMPARE(folderEntries(folder), existing ? QStringList{QStringLiteral("report.csv")} : QStringList());
        if (!existing)
            return;
        QCOMPARE(inodeOf(target), before);
        QCOMPARE(fileBytes(target), cutShort ? bytes.left(4096) : bytes);
        struct stat info;
        QVERIFY(::lstat(QFile::encodeName(target).constData(), &info) == 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0640));
    }

    // The copy written in the temporary folder, where every user may look, for a file in a
    // folder the program may not write: the user's alone while the writer fills it and until
    // it is written into the target, whatever the mask. What a file its user keeps private
    // holds is never there for others to read.
    void asideCopyIsPrivate()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("shut"));
        QVERIFY(QDir().mkdir(folder));
        const QString target = folder + QStringLiteral("/report.csv");
        QVERIFY(writeBytes(target, "a private file\n"));
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0600) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        const QByteArray bytes = content();
        {
            // The usual mask: a file made with the default mode is readable by everyone.
            Umask mask(022);
            readchecks::WithoutCapabilities user{CAP_DAC_OVERRIDE};
            QVERIFY(user.ok());
            NewFile file(folder);
            const QString aside = QFileInfo(file.scratchPath()).absolutePath();
            QCOMPARE(aside, QFileInfo(QDir::tempPath()).absoluteFilePath());
            // Another file held open there, readable by everyone, as the test runner's log is
            // when the build lies in the temporary folder: not the writer's.
            QTemporaryFile held(QDir(aside).filePath(QStringLiteral("held-XXXXXX")));
            QVERIFY(held.open());
            QVERIFY(::fchmod(held.handle(), 0644) == 0);
            const QVector<OpenFile> before = openFilesIn(aside);
            CheckedSaveFile writer(file.scratchPath());
            QVERIFY(writer.open());
            QVERIFY(writer.write(bytes));
            const QVector<mode_t> writing = modesOpenedSince(before, aside);
            QVERIFY(!writing.isEmpty());
            for (const mode_t mode : writing)
                QCOMPARE(mode & 077, mode_t(0));
            QVERIFY(writer.commit());
            QCOMPARE(modeOf(file.scratchPath()) & 077, mode_t(0));
            QCOMPARE(file.replace(QFile::encodeName(target)), NewFile::Result::Published);
            QVERIFY(!QFileInfo::exists(file.scratchPath()));
        }
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        QCOMPARE(fileBytes(target), bytes);
        QCOMPARE(modeOf(target), mode_t(0600));
    }

    void replacesThroughABindMount_data()
    {
        QTest::addColumn<bool>("copyNotSynced"); // the sync of the copy beside the target fails (EIO)
        QTest::newRow("synced") << false;
        QTest::newRow("the copy's sync fails") << true;
    }

    // A link whose target is the scratch file's own folder seen through a bind mount: the two
    // folders are one, yet a rename from one mount to the other fails (EXDEV). The new file is
    // then made beside the target, and the target is replaced. A copy whose data the disk did
    // not take does not replace it: the replace fails with the sync's error, and the target
    // stays as it was, with nothing left beside it.
    void replacesThroughABindMount()
    {
        QFETCH(bool, copyNotSynced);
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out"));
        const QString mounted = dir.filePath(QStringLiteral("mounted"));
        QVERIFY(QDir().mkpath(out));
        QVERIFY(QDir().mkpath(mounted));
        const QString file = out + QStringLiteral("/report.pdf");
        const QString link = out + QStringLiteral("/link.pdf");
        const QByteArray earlier("earlier\n");
        QVERIFY(writeBytes(file, earlier));
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0640) == 0);
        QVERIFY(QFile::link(mounted + QStringLiteral("/report.pdf"), link));
        const QByteArray bytes = content();
        // The child's answer: 0 as expected, else what went otherwise.
        const int status = withBindMount(out, mounted, [&] {
            NewFile replacing(out);
            if (!writeThrough(replacing.scratchPath(), bytes))
                return 2;
            if (!copyNotSynced)
                return replacing.replace(QFile::encodeName(link)) == NewFile::Result::Published ? 0 : 1;
            FileSyncs fault(EIO);
            NewFile::Refusal refused = NewFile::Refusal::None;
            if (replacing.replace(QFile::encodeName(link), &refused) != NewFile::Result::Failed)
                return 3;
            if (FileSyncs::calls() != 1)
                return 4;
            return refused == NewFile::Refusal::Other && replacing.systemError() == EIO
                           && !replacing.mayBeIncomplete()
                       ? 0
                       : 5;
        });
        if (status < 0)
            QSKIP("no bind mount may be made here");
        QCOMPARE(status, 0);
        QCOMPARE(fileBytes(file), copyNotSynced ? earlier : bytes);
        QVERIFY(QFileInfo(link).isSymLink());
        struct stat info;
        QVERIFY(::lstat(QFile::encodeName(file).constData(), &info) == 0 && S_ISREG(info.st_mode));
        QCOMPARE(info.st_mode & 07777, mode_t(0640));
        QCOMPARE(folderEntries(out), (QStringList{QStringLiteral("link.pdf"), QStringLiteral("report.pdf")}));
        QCOMPARE(folderEntries(mounted), QStringList());
    }

    void dropBox_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("synced"); // else NotSynced, the entry in place
        QTest::newRow("publish") << "publish" << true;
        QTest::newRow("replace nothing") << "replace nothing" << true;
        QTest::newRow("replace a file") << "replace a file" << true;
        // Its mode lets the new file be written, not read: it is opened to write.
        QTest::newRow("replace a file its owner may only write") << "replace a write-only file" << true;
        QTest::newRow("move onto a free name") << "move onto a free name" << true;
        QTest::newRow("move over a file") << "move over a file" << true;
        // A link opens no file to sync through: the folder's own refusal stands.
        QTest::newRow("move a link onto a free name") << "move a link onto a free name" << false;
    }

    // A folder the program may write and search but not read (a drop box) cannot be opened to
    // be synced once a new name was made there: the new file's file system is synced instead,
    // and the new file is saved.
    void dropBox()
    {
        QFETCH(QString, way);
        QFETCH(bool, synced);
        const bool moving = way.startsWith(QLatin1String("move"));
        const bool publishing = way == QLatin1String("publish");
        const bool existing = way.contains(QLatin1String("file")) && !way.contains(QLatin1String("free"));
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("box"));
        QVERIFY(QDir().mkdir(folder));
        const QString target = folder + QStringLiteral("/target.csv");
        const QString moved = dir.filePath(QStringLiteral("moved.csv"));
        if (existing) {
            QVERIFY(writeBytes(target, "an earlier file of that name\n"));
            if (way.contains(QLatin1String("write-only")))
                QVERIFY(::chmod(QFile::encodeName(target).constData(), 0200) == 0);
        }
        const QByteArray bytes = content();
        if (way.contains(QLatin1String("link")))
            QVERIFY(QFile::link(QStringLiteral("elsewhere.csv"), moved));
        else if (moving)
            QVERIFY(writeBytes(moved, bytes));
        NewFile::Result result = NewFile::Result::Failed;
        NewFile::Refusal refused = NewFile::Refusal::Other;
        int error = -1;
        bool notSynced = false;
        {
            DropBox box(folder);
            QVERIFY(box.ok());
            NewFile file(folder);
            if (!moving)
                QVERIFY(writeThrough(file.scratchPath(), bytes));
            if (moving) {
                result = NewFile::moveTo(QFile::encodeName(moved), QFile::encodeName(target), &refused, &error);
            } else if (publishing) {
                result = file.publishAs(target);
                refused = NewFile::Refusal::None;
                error = file.systemError();
            } else {
                result = file.replace(QFile::encodeName(target), &refused);
                error = file.systemError();
            }
            notSynced = !moving && file.notSynced();
        }
        QCOMPARE(result, synced ? NewFile::Result::Published : NewFile::Result::Failed);
        QCOMPARE(refused, synced ? NewFile::Refusal::None : NewFile::Refusal::NotSynced);
        QCOMPARE(error, synced ? 0 : EACCES);
        QVERIFY(!notSynced);
        QCOMPARE(folderEntries(folder), QStringList{QStringLiteral("target.csv")});
        if (way.contains(QLatin1String("link")))
            QCOMPARE(nonregularnames::describe(QFile::encodeName(target)).startsWith(QLatin1String("link")), true);
        else
            QVERIFY(fileBytes(target) == bytes);
    }

    void unreadableFolderSteps_data()
    {
        QTest::addColumn<bool>("replacing");   // replace a file, else publish
        QTest::addColumn<int>("syncError");    // of the file system's sync, 0: it syncs
        QTest::addColumn<QString>("fileOpen"); // "opens", "refused", "opens another"
        QTest::addColumn<QStringList>("opens");
        QTest::addColumn<int>("error"); // the call's, 0: Published
        for (const bool replacing : {false, true}) {
            const char *how = replacing ? "replace" : "publish";
            QTest::addRow("%s, synced", how) << replacing << 0 << "opens" << QStringList{"read"} << 0;
            QTest::addRow("%s, its file system's sync fails", how)
                << replacing << EIO << "opens" << QStringList{"read"} << EIO;
            QTest::addRow("%s, the new file cannot be opened either", how)
                << replacing << 0 << "refused" << QStringList{"read", "write"} << EACCES;
            QTest::addRow("%s, what opens is another file", how)
                << replacing << 0 << "opens another" << QStringList{"read"} << EACCES;
        }
    }

    // The steps of a sync through the new file where its folder may not be read: the file
    // just named is opened (to write where it may not be read), and only that very file's
    // file system is synced. Where that sync fails, or no such file opens, the call fails as
    // one whose folder could not be synced, with the new file in place.
    void unreadableFolderSteps()
    {
        QFETCH(bool, replacing);
        QFETCH(int, syncError);
        QFETCH(QString, fileOpen);
        QFETCH(QStringList, opens);
        QFETCH(int, error);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("box"));
        QVERIFY(QDir().mkdir(folder));
        const QString target = folder + QStringLiteral("/target.csv");
        const QString another = folder + QStringLiteral("/another.csv");
        QVERIFY(writeBytes(another, "another file\n"));
        if (replacing)
            QVERIFY(writeBytes(target, "an earlier file of that name\n"));
        const QByteArray bytes = content();
        const UnreadableFolder::FileOpen how = fileOpen == QLatin1String("opens")
                                                   ? UnreadableFolder::FileOpen::Opens
                                               : fileOpen == QLatin1String("refused")
                                                   ? UnreadableFolder::FileOpen::Refused
                                                   : UnreadableFolder::FileOpen::OpensAnother;
        NewFile::Result result = NewFile::Result::Failed;
        NewFile::Refusal refused = NewFile::Refusal::None;
        {
            NewFile file(folder);
            QVERIFY(writeThrough(file.scratchPath(), bytes));
            UnreadableFolder box(QFile::encodeName(folder), syncError, how, QFile::encodeName(another));
            result = replacing ? file.replace(QFile::encodeName(target), &refused) : file.publishAs(target);
            QCOMPARE(file.systemError(), error);
            QCOMPARE(file.notSynced(), error != 0);
            QCOMPARE(UnreadableFolder::folderRefusals(), 1);
            QCOMPARE(UnreadableFolder::fileOpens(), opens);
            const QStringList through = how == UnreadableFolder::FileOpen::Opens
                                            ? QStringList{UnreadableFolder::identityOf(QFile::encodeName(target))}
                                            : QStringList();
            QCOMPARE(UnreadableFolder::synced(), through);
        }
        QCOMPARE(result, error == 0 ? NewFile::Result::Published : NewFile::Result::Failed);
        if (replacing)
            QCOMPARE(refused, error == 0 ? NewFile::Refusal::None : NewFile::Refusal::NotSynced);
        QVERIFY(fileBytes(target) == bytes);
        QCOMPARE(fileBytes(another), QByteArray("another file\n"));
        QCOMPARE(folderEntries(folder),
                 (QStringList{QStringLiteral("another.csv"), QStringLiteral("target.csv")}));
    }

    // Every publishAs() answers for itself, as replace() does: after one whose new name could
    // not be synced, a later call (refused, the file being named already) does not say so
    // again; after a write in place that failed, a later call does not say that a file may be
    // incomplete.
    void publishAsStartsAfresh()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("target.csv"));
        {
            NewFile file(dir.path());
            QVERIFY(writeThrough(file.scratchPath(), content()));
            {
                FolderSyncs syncs(QFile::encodeName(target), EIO);
                QCOMPARE(file.publishAs(target), NewFile::Result::Failed);
                QVERIFY(file.notSynced());
                QCOMPARE(file.systemError(), EIO);
            }
            QCOMPARE(file.publishAs(dir.filePath(QStringLiteral("other.csv"))), NewFile::Result::Failed);
            QCOMPARE(file.systemError(), EEXIST);
            QVERIFY(!file.notSynced());
        }
        QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("target.csv")});

        const QString folder = dir.filePath(QStringLiteral("shut"));
        QVERIFY(QDir().mkdir(folder));
        const QString inPlace = folder + QStringLiteral("/report.csv");
        QVERIFY(writeBytes(inPlace, "an earlier file of that name\n"));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        {
            readchecks::WithoutCapabilities user{CAP_DAC_OVERRIDE};
            QVERIFY(user.ok());
            NewFile file(folder);
            QVERIFY(writeThrough(file.scratchPath(), content()));
            {
                FileSizeLimit limit(4096);
                QVERIFY(limit.ok());
                QCOMPARE(file.replace(QFile::encodeName(inPlace)), NewFile::Result::Failed);
            }
            QVERIFY(file.mayBeIncomplete());
            QCOMPARE(file.publishAs(folder + QStringLiteral("/new.csv")), NewFile::Result::Failed);
            QCOMPARE(file.systemError(), EACCES);
            QVERIFY(!file.mayBeIncomplete());
        }
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    }

    // The write in place syncs what it wrote, as every writer does: the scratch file reached
    // the disk, the write into the target did not, and the target may be incomplete.
    void writeInPlaceNotSynced()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("shut"));
        QVERIFY(QDir().mkdir(folder));
        const QString target = folder + QStringLiteral("/report.csv");
        QVERIFY(writeBytes(target, "an earlier file of that name\n"));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        {
            readchecks::WithoutCapabilities user{CAP_DAC_OVERRIDE};
            QVERIFY(user.ok());
            NewFile file(folder);
            FileSyncs fault(EIO, 2);
            QVERIFY(writeThrough(file.scratchPath(), content()));
            QCOMPARE(file.replace(QFile::encodeName(target)), NewFile::Result::Failed);
            QCOMPARE(FileSyncs::calls(), 2);
            QCOMPARE(file.systemError(), EIO);
            QVERIFY(file.mayBeIncomplete());
        }
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        QCOMPARE(folderEntries(folder), QStringList{QStringLiteral("report.csv")});
    }
};

QTEST_GUILESS_MAIN(TestNewFile)

#include "tst_newfile.moc"
