// Opening a file to read only when it is a regular file, decided on the open file and
// without waiting for a FIFO's writer; replacing a file whole only where a regular file or
// nothing is, and saying why a write that was cut short failed.

#include "foundation/core/regularfile.h"

#include "tests/support/diskfaults.h"
#include "tests/support/nonregularnames.h"
#include "tests/support/publishseam.h"
#include "tests/support/readchecks.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>

class TestRegularFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void opens_data();
    void opens();
    void opensWhatItMayNotRead();
    void kinds_data();
    void kinds();
    void linkChangesWhileFollowed_data();
    void linkChangesWhileFollowed();
    void namesTooLong_data();
    void namesTooLong();
    void replaces_data();
    void replaces();
    void refusesWhatItsReaderWouldNot_data();
    void refusesWhatItsReaderWouldNot();
    void writeFailureReasons_data();
    void writeFailureReasons();
    void writeCutShortSaysSo();
    void folderNotSyncedSaysSo();
    void fileNotSyncedSaysSo_data();
    void fileNotSyncedSaysSo();
    void nameKeptChanging_data();
    void nameKeptChanging();
    void fileInUseSaysSo();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestRegularFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QFile file(m_dir->filePath(QStringLiteral("plain.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write("contents"), qint64(8));
    file.close();
    QCOMPARE(::mkfifo(QFile::encodeName(m_dir->filePath(QStringLiteral("pipe"))).constData(), 0600), 0);
    QVERIFY(
        QFile::link(m_dir->filePath(QStringLiteral("plain.bin")), m_dir->filePath(QStringLiteral("to-plain"))));
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("pipe")), m_dir->filePath(QStringLiteral("to-pipe"))));
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("gone")), m_dir->filePath(QStringLiteral("dangling"))));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
    QVERIFY(nonregularnames::make(m_dir->filePath(QStringLiteral("socket")), QStringLiteral("socket")));
    QVERIFY(nonregularnames::make(m_dir->filePath(QStringLiteral("loop")), QStringLiteral("link to itself")));
}

void TestRegularFile::opens_data()
{
    QTest::addColumn<QString>("name"); // in the test folder, or an absolute path
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("why"); // how the reason ends, or begins with "cannot open"
    QTest::addColumn<int>("failure");
    QTest::addColumn<bool>("bytes"); // by the system's bytes of the path, else by its text
    const int none = int(vl::OpenFailure::None);
    const int notRegular = int(vl::OpenFailure::NotRegularFile);
    const int other = int(vl::OpenFailure::Other);
    for (const bool bytes : {false, true}) {
        const char *by = bytes ? "bytes" : "text";
        QTest::addRow("regular file, %s", by) << "plain.bin" << true << "" << none << bytes;
        QTest::addRow("link to a regular file, %s", by) << "to-plain" << true << "" << none << bytes;
        QTest::addRow("FIFO without a writer, %s", by)
            << "pipe" << false << "is not a regular file" << notRegular << bytes;
        QTest::addRow("link to a FIFO, %s", by)
            << "to-pipe" << false << "is not a regular file" << notRegular << bytes;
        QTest::addRow("folder, %s", by) << "folder" << false << "is not a regular file" << notRegular << bytes;
        QTest::addRow("device, %s", by) << "/dev/null" << false << "is not a regular file" << notRegular << bytes;
        QTest::addRow("socket, %s", by) << "socket" << false << "is not a regular file" << notRegular << bytes;
        QTest::addRow("link to itself, %s", by)
            << "loop" << false << "is not a regular file" << notRegular << bytes;
        QTest::addRow("missing, %s", by) << "nothing here" << false << "cannot open" << other << bytes;
        QTest::addRow("dangling link, %s", by) << "dangling" << false << "cannot open" << other << bytes;
    }
}

void TestRegularFile::opens()
{
    QFETCH(QString, name);
    QFETCH(bool, opened);
    QFETCH(QString, why);
    QFETCH(int, failure);
    QFETCH(bool, bytes);
    const QString path = name.startsWith(QLatin1Char('/')) ? name : m_dir->filePath(name);
    const auto open = [&](QFile &file, QString *error, vl::OpenFailure *kind) {
        return bytes ? vl::openRegularFile(file, QFile::encodeName(path), error, kind)
                     : vl::openRegularFile(file, path, error, kind);
    };
    QFile file;
    QString error = QStringLiteral("untouched");
    vl::OpenFailure kind = vl::OpenFailure::Denied;
    bool result = false;
    // A FIFO's open that waited for a writer would hang the test.
    QVERIFY2(readchecks::returnsPromptly(path, [&] { result = open(file, &error, &kind); }),
             "the open waited for a writer");
    QCOMPARE(result, opened);
    QCOMPARE(file.isOpen(), opened);
    QCOMPARE(int(kind), failure);
    if (opened) {
        QCOMPARE(error, QStringLiteral("untouched"));
        QCOMPARE(file.readAll(), QByteArray("contents"));
        return;
    }
    QVERIFY2(error.contains(path), qPrintable(error));
    QVERIFY2(why.startsWith(QLatin1String("cannot open")) ? error.startsWith(why) : error.endsWith(why),
             qPrintable(error));
    QVERIFY(!open(file, nullptr, nullptr)); // without a reason asked for
}

// A file the program may not read: told apart from the other reasons.
void TestRegularFile::opensWhatItMayNotRead()
{
    const QString path = m_dir->filePath(QStringLiteral("plain.bin"));
    QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    for (const bool bytes : {false, true}) {
        QFile file;
        QString error;
        vl::OpenFailure kind = vl::OpenFailure::None;
        bool opened = true;
        readchecks::withoutReadRights([&] {
            opened = bytes ? vl::openRegularFile(file, QFile::encodeName(path), &error, &kind)
                           : vl::openRegularFile(file, path, &error, &kind);
        });
        QVERIFY(!opened);
        QCOMPARE(int(kind), int(vl::OpenFailure::Denied));
        QVERIFY2(error.startsWith(QStringLiteral("cannot open ") + path + QStringLiteral(": ")),
                 qPrintable(error));
    }
}

// Every kind of name, made in the test folder as "name".
void TestRegularFile::kinds_data()
{
    QTest::addColumn<QString>("kind"); // as nonregularnames::make takes it, or "absent"
    QTest::addColumn<int>("expected");
    QTest::newRow("absent") << "absent" << int(vl::NameKind::Absent);
    QTest::newRow("regular file") << "regular file" << int(vl::NameKind::RegularFile);
    QTest::newRow("link to a regular file") << "link to a regular file" << int(vl::NameKind::RegularFile);
    for (const QString &kind : nonregularnames::refusedKinds())
        QTest::newRow(qPrintable(kind)) << kind << int(vl::NameKind::Other);
}

void TestRegularFile::kinds()
{
    QFETCH(QString, kind);
    QFETCH(int, expected);
    const QString path = m_dir->filePath(QStringLiteral("name"));
    QString why;
    if (kind != QLatin1String("absent") && !nonregularnames::make(path, kind, &why))
        QSKIP(qPrintable(QStringLiteral("cannot be made here: ") + why));
    const QString before = nonregularnames::describe(path);
    for (const bool bytes : {false, true}) {
        QString error = QStringLiteral("untouched");
        QCOMPARE(int(bytes ? vl::nameKind(QFile::encodeName(path), &error) : vl::nameKind(path, &error)),
                 expected);
        QCOMPARE(error, expected == int(vl::NameKind::Other) ? path + QStringLiteral(" is not a regular file")
                                                             : QStringLiteral("untouched"));
    }
    QCOMPARE(nonregularnames::describe(path), before);
    // A name under a folder that is missing or is a file is not there either.
    QCOMPARE(vl::nameKind(m_dir->filePath(QStringLiteral("plain.bin/x"))), vl::NameKind::Absent);
    QCOMPARE(vl::nameKind(m_dir->filePath(QStringLiteral("none/x"))), vl::NameKind::Absent);
    QCOMPARE(vl::nameKind(QFile::encodeName(m_dir->filePath(QStringLiteral("none/x")))), vl::NameKind::Absent);
}

namespace {

// What another program does to a link just before nameKind follows it: once, removes the link
// or the file it leads to and puts `then` (for nonregularnames::make) under that name; or, at
// every look, puts a new link that leads nowhere in the link's place.
struct ChangeBeforeFollow
{
    ChangeBeforeFollow(const QString &removed, const QString &then)
    {
        what() = removed;
        later() = then;
        trouble().clear();
        vl::setNameKindCallForTesting(&change);
    }
    ~ChangeBeforeFollow() { vl::setNameKindCallForTesting(nullptr); }
    ChangeBeforeFollow(const ChangeBeforeFollow &) = delete;
    ChangeBeforeFollow &operator=(const ChangeBeforeFollow &) = delete;

    static QString &what()
    {
        static QString w;
        return w;
    }
    static QString &later()
    {
        static QString l;
        return l;
    }
    static QString &trouble()
    {
        static QString t;
        return t;
    }
    static void change(const char *link)
    {
        const QByteArray name(link);
        if (what() == QLatin1String("at every look")) {
            nonregularnames::replaceByNewLink(name, "nowhere", &trouble());
            return;
        }
        if (what().isEmpty())
            return;
        const QByteArray removed = what() == QLatin1String("link") ? name : name + ".target";
        what().clear();
        nonregularnames::removeAndMake(removed, later(), &trouble());
    }
};

} // namespace

void TestRegularFile::linkChangesWhileFollowed_data()
{
    QTest::addColumn<QString>("removed"); // "link", "its file", or "at every look"
    QTest::addColumn<QString>("then");    // put under the name removed, for nonregularnames::make
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("error"); // for Other, %1 the path
    const QString notRegular = QStringLiteral("%1 is not a regular file");
    QTest::newRow("link removed") << "link"
                                  << "" << int(vl::NameKind::Absent) << QString();
    QTest::newRow("link removed, then a regular file")
        << "link"
        << "regular file" << int(vl::NameKind::RegularFile) << QString();
    QTest::newRow("link removed, then another link to a regular file")
        << "link"
        << "link to a regular file" << int(vl::NameKind::RegularFile) << QString();
    QTest::newRow("link removed, then a link to itself")
        << "link"
        << "link to itself" << int(vl::NameKind::Other) << notRegular;
    QTest::newRow("link removed, then a FIFO") << "link"
                                               << "FIFO" << int(vl::NameKind::Other) << notRegular;
    QTest::newRow("its file removed") << "its file"
                                      << "" << int(vl::NameKind::Other) << notRegular;
    QTest::newRow("its file removed, then a regular file")
        << "its file"
        << "regular file" << int(vl::NameKind::RegularFile) << QString();
    QTest::newRow("a new link at every look")
        << "at every look"
        << "" << int(vl::NameKind::Other) << QStringLiteral("cannot examine %1: the name kept changing");
}

// A link to a regular file changes between the look at the name and the look at what it leads
// to: the name is examined again, so a link removed is no link that leads nowhere, and a name
// that changes at every look ends in a reason rather than in a loop.
void TestRegularFile::linkChangesWhileFollowed()
{
    QFETCH(QString, removed);
    QFETCH(QString, then);
    QFETCH(int, expected);
    QFETCH(QString, error);
    const QString path = m_dir->filePath(QStringLiteral("name"));
    NONREGULAR_MAKE_OR_SKIP(path, QStringLiteral("link to a regular file"));
    QString why = QStringLiteral("untouched");
    int kind = -1;
    {
        ChangeBeforeFollow change(removed, then);
        kind = int(vl::nameKind(path, &why));
        QVERIFY2(ChangeBeforeFollow::trouble().isEmpty(), qPrintable(ChangeBeforeFollow::trouble()));
        QVERIFY(ChangeBeforeFollow::what().isEmpty() || removed == QLatin1String("at every look"));
    }
    QCOMPARE(kind, expected);
    QCOMPARE(why, error.isEmpty() ? QStringLiteral("untouched") : error.arg(path));
}

void TestRegularFile::namesTooLong_data()
{
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<int>("folders"); // of 200 bytes each, missing, between the test folder and the name
    QTest::addColumn<bool>("tooLong");
    QTest::newRow("name of 255 bytes") << 255 << 0 << false;
    QTest::newRow("name of 256 bytes") << 256 << 0 << true;
    QTest::newRow("name of 259 bytes") << 259 << 0 << true;
    QTest::newRow("path longer than a path may be") << 10 << 21 << true;
}

// A name longer than a name or a path may be holds nothing and can be given to nothing: it
// is neither absent nor something that stands there, and nothing is written under it.
void TestRegularFile::namesTooLong()
{
    QFETCH(int, nameLength);
    QFETCH(int, folders);
    QFETCH(bool, tooLong);
    QString path = m_dir->path();
    for (int i = 0; i < folders; ++i)
        path += QLatin1Char('/') + QString(200, QLatin1Char('f'));
    path += QLatin1Char('/') + QString(nameLength, QLatin1Char('n'));
    const QStringList entries = nonregularnames::entries(m_dir->path());
    for (const bool bytes : {false, true}) {
        QString error;
        QCOMPARE(bytes ? vl::nameKind(QFile::encodeName(path), &error) : vl::nameKind(path, &error),
                 tooLong ? vl::NameKind::TooLong : vl::NameKind::Absent);
        QCOMPARE(error, tooLong ? QStringLiteral("cannot examine %1: %2")
                                      .arg(path, QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)))
                                : QString());
    }
    QString error;
    QCOMPARE(vl::replaceRegularFile(path, "new contents", 100, &error), !tooLong && folders == 0);
    if (tooLong)
        QCOMPARE(nonregularnames::entries(m_dir->path()), entries);
}

// A rewrite goes over a regular file the program may write (through a link, which stays,
// also to another folder), or makes a missing one; any other name, and a file nobody may
// write, is left exactly as it was, and nothing of the write stays behind.
void TestRegularFile::replaces_data()
{
    QTest::addColumn<QString>("kind");  // as nonregularnames::make takes it, or "absent"
    QTest::addColumn<QString>("error"); // of the refusal, %1 the path; empty when written
    QTest::newRow("absent") << "absent" << QString();
    for (const nonregularnames::TargetKind &k : nonregularnames::targetKinds()) {
        QString error;
        if (!k.replaceable) {
            error = k.kind.contains(QLatin1String("read-only"))
                        ? QStringLiteral("cannot write %1: no write permission")
                        : QStringLiteral("%1 is not a regular file");
        }
        QTest::newRow(qPrintable(k.kind)) << k.kind << error;
    }
}

void TestRegularFile::replaces()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("name"));
    QString why;
    if (kind != QLatin1String("absent") && !nonregularnames::make(path, kind, &why))
        QSKIP(qPrintable(QStringLiteral("cannot be made here: ") + why));
    const QString before = nonregularnames::describe(path);
    const QStringList entries = nonregularnames::entries(dir.path());
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    const QStringList far = nonregularnames::entries(elsewhere);
    const QByteArray data("new contents");
    QString failure;
    const bool written = vl::replaceRegularFile(path, data, data.size(), &failure);
    QCOMPARE(nonregularnames::entries(elsewhere), far);
    if (!error.isEmpty()) {
        QVERIFY(!written);
        QCOMPARE(failure, error.arg(path));
        QCOMPARE(nonregularnames::describe(path), before);
        QCOMPARE(nonregularnames::entries(dir.path()), entries);
        return;
    }
    QVERIFY2(written, qPrintable(failure));
    QFile file;
    QVERIFY(vl::openRegularFile(file, path));
    QCOMPARE(file.readAll(), data);
    QCOMPARE(QFileInfo(path).isSymLink(), kind.startsWith(QLatin1String("link")));
    QCOMPARE(nonregularnames::entries(dir.path()).size(), qMax(entries.size(), 1));
    if (kind != QLatin1String("absent")) {
        const QString own = QString::fromLatin1(QByteArray("target's own bytes").toHex());
        QCOMPARE(nonregularnames::describe(path), QString(before).replace(own, QString::fromLatin1(data.toHex())));
    }
}

void TestRegularFile::refusesWhatItsReaderWouldNot_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("written");
    QTest::newRow("at the limit") << 100 << true;
    QTest::newRow("one byte past it") << 101 << false;
}

// The size a reader accepts bounds the write: a larger one leaves the earlier file.
void TestRegularFile::refusesWhatItsReaderWouldNot()
{
    QFETCH(int, size);
    QFETCH(bool, written);
    const QString path = m_dir->filePath(QStringLiteral("plain.bin"));
    QString error;
    QCOMPARE(vl::replaceRegularFile(path, QByteArray(size, 'x'), 100, &error), written);
    QFile file;
    QVERIFY(vl::openRegularFile(file, path));
    QCOMPARE(file.readAll(), written ? QByteArray(size, 'x') : QByteArray("contents"));
    if (!written)
        QCOMPARE(error, path + QStringLiteral(" would take 101 bytes, more than the 100 bytes it may hold"));
}

void TestRegularFile::writeFailureReasons_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    QTest::newRow("disk full") << ENOSPC << "the disk is full";
    QTest::newRow("quota used up") << EDQUOT << "the disk quota is used up";
    QTest::newRow("file size limit") << EFBIG << "the write was cut short by the file size limit";
    QTest::newRow("part taken, no reason") << 0 << "the write was cut short";
    QTest::newRow("input/output error") << EIO << QString::fromLocal8Bit(std::strerror(EIO));
}

void TestRegularFile::writeFailureReasons()
{
    QFETCH(int, code);
    QFETCH(QString, reason);
    QCOMPARE(vl::writeFailureReason(code), reason);
}

// A write that the file size limit cuts short says so, and leaves the earlier file.
void TestRegularFile::writeCutShortSaysSo()
{
    const QString path = m_dir->filePath(QStringLiteral("plain.bin"));
    QString error;
    bool written = true;
    {
        FileSizeLimit limit(100);
        QVERIFY(limit.ok());
        written = vl::replaceRegularFile(path, QByteArray(1000, 'x'), 1000, &error);
    }
    QVERIFY(!written);
    QCOMPARE(error, QStringLiteral("cannot write %1: the write was cut short by the file size limit").arg(path));
    QCOMPARE(fileBytes(path), QByteArray("contents"));
    QCOMPARE(folderEntries(m_dir->path()).filter(QStringLiteral("plain.bin")), QStringList{"plain.bin"});
}

// A file that took its place but whose folder could not be synced to the disk: the write
// fails, saying that the file was written and what is wrong, and the new file is in place.
void TestRegularFile::folderNotSyncedSaysSo()
{
    const QString path = m_dir->filePath(QStringLiteral("plain.bin"));
    QString error;
    bool written = true;
    {
        FolderSyncs syncs(QFile::encodeName(path), EIO);
        written = vl::replaceRegularFile(path, "new contents", 100, &error);
        QCOMPARE(FolderSyncs::folders(),
                 QStringList{FolderSyncs::folderIdentity(QFile::encodeName(m_dir->path()))});
    }
    QVERIFY(!written);
    QCOMPARE(error, QStringLiteral("%1 was written, but its folder could not be synced to the disk: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(EIO))));
    QCOMPARE(fileBytes(path), QByteArray("new contents"));
    QCOMPARE(folderEntries(m_dir->path()).filter(QStringLiteral("plain.bin")), QStringList{"plain.bin"});
}

void TestRegularFile::fileNotSyncedSaysSo_data()
{
    // "over a file", "a new name", "in place" (over a file in a folder it may not write)
    QTest::addColumn<QString>("way");
    for (const char *way : {"over a file", "a new name", "in place"})
        QTest::newRow(way) << QString::fromLatin1(way);
}

// A file whose data the disk did not take is not written: the text gives the system's
// reason, the earlier file stays as it was, and nothing is left in the folder or the
// temporary folder. Written again under the same fault it fails again; once the disk takes
// the data it is written.
void TestRegularFile::fileNotSyncedSaysSo()
{
    QFETCH(QString, way);
    const bool inPlace = way == QLatin1String("in place");
    const bool existing = way != QLatin1String("a new name");
    const QString folder = m_dir->filePath(QStringLiteral("settings"));
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/Settings.bin");
    if (existing)
        QVERIFY(writeBytes(path, "contents"));
    const auto shut = [&](bool closed) {
        return QFile::setPermissions(folder, closed ? QFile::ReadOwner | QFile::ExeOwner
                                                    : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    PrivateTemporaryFolder temp;
    QVERIFY(temp.ok());
    QStringList errors;
    bool written = false;
    {
        std::unique_ptr<readchecks::WithoutCapabilities> user;
        if (inPlace) {
            QVERIFY(shut(true));
            user = std::make_unique<readchecks::WithoutCapabilities>(std::initializer_list<int>{CAP_DAC_OVERRIDE});
            QVERIFY(user->ok());
        }
        {
            FileSyncs fault(EIO);
            for (int attempt = 0; attempt < 2; ++attempt) {
                QString error;
                QVERIFY(!vl::replaceRegularFile(path, "new contents", 100, &error));
                errors << error;
            }
            QCOMPARE(FileSyncs::calls(), 2);
        }
        QCOMPARE(folderEntries(temp.path()), QStringList());
        QVERIFY(shut(false));
        QCOMPARE(folderEntries(folder), existing ? QStringList{"Settings.bin"} : QStringList());
        QCOMPARE(fileBytes(path), existing ? QByteArray("contents") : QByteArray());
        QVERIFY(shut(inPlace));
        written = vl::replaceRegularFile(path, "new contents", 100);
    }
    QVERIFY(shut(false));
    const QString failed =
        QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(EIO)));
    QCOMPARE(errors, (QStringList{failed, failed}));
    QVERIFY(written);
    QCOMPARE(fileBytes(path), QByteArray("new contents"));
    QCOMPARE(folderEntries(folder), QStringList{"Settings.bin"});
    QCOMPARE(folderEntries(temp.path()), QStringList());
}

void TestRegularFile::nameKeptChanging_data()
{
    QTest::addColumn<int>("taken");      // namings that find the name taken, -1: every one
    QTest::addColumn<bool>("linkRacer"); // a new link leading nowhere at every look instead
    QTest::addColumn<bool>("written");
    QTest::newRow("taken once, free at the retry") << 1 << false << true;
    QTest::newRow("taken at the retry too") << 2 << false << false;
    QTest::newRow("taken three times") << 3 << false << false;
    QTest::newRow("taken at every naming") << -1 << false << false;
    QTest::newRow("a new link at every look") << 0 << true << false;
}

// Another program makes the name just before the file is given it and removes it again, or
// puts a new link there at every look: the write is retried once, and a name that will not
// hold still fails as such, not as a name that is taken. Nothing of the write is left.
void TestRegularFile::nameKeptChanging()
{
    QFETCH(int, taken);
    QFETCH(bool, linkRacer);
    QFETCH(bool, written);
    const QString folder = m_dir->filePath(QStringLiteral("settings"));
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/Settings.bin");
    if (linkRacer) {
        QVERIFY(writeBytes(folder + QStringLiteral("/linked.bin"), "contents"));
        QVERIFY(QFile::link(QStringLiteral("linked.bin"), path));
    }
    QString error;
    bool done = false;
    {
        const NameRacer racer(linkRacer, taken);
        done = vl::replaceRegularFile(path, "new contents", 100, &error);
        if (racer.takesTheName())
            QCOMPARE(NameTakenAtNaming::namings(), 2);
    }
    QVERIFY2(LinkKeepsChanging::trouble().isEmpty(), qPrintable(LinkKeepsChanging::trouble()));
    QCOMPARE(done, written);
    if (written) {
        QCOMPARE(fileBytes(path), QByteArray("new contents"));
        QCOMPARE(folderEntries(folder), QStringList{"Settings.bin"});
        return;
    }
    QCOMPARE(error, QStringLiteral("cannot write %1: the name kept changing").arg(path));
    if (linkRacer) {
        QCOMPARE(nonregularnames::describe(QFile::encodeName(path)), QStringLiteral("link to nowhere (absent)"));
        QCOMPARE(fileBytes(folder + QStringLiteral("/linked.bin")), QByteArray("contents"));
        QCOMPARE(folderEntries(folder), (QStringList{"Settings.bin", "linked.bin"}));
    } else {
        QCOMPARE(folderEntries(folder), QStringList());
    }
}

// Another program holds a lease on the file (a file server for its client), and the file is
// written in place (its folder may not be written): the system refuses the write, and the
// text says that the file is in use, not that its name kept changing. The file stays as it
// was, and nothing is left in the temporary folder.
void TestRegularFile::fileInUseSaysSo()
{
    const QString folder = m_dir->filePath(QStringLiteral("settings"));
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/Settings.bin");
    QVERIFY(writeBytes(path, "contents"));
    PrivateTemporaryFolder temp;
    QVERIFY(temp.ok());
    QString error;
    bool written = true;
    {
        ReadLease lease(path);
        if (!lease.ok())
            QSKIP(qPrintable(QStringLiteral("the kernel takes no lease on a file here: ") + lease.why()));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        readchecks::WithoutCapabilities user{CAP_DAC_OVERRIDE};
        QVERIFY(user.ok());
        written = vl::replaceRegularFile(path, "new contents", 100, &error);
        QVERIFY(lease.asked());
    }
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(!written);
    QCOMPARE(error, QStringLiteral("cannot write %1: the file is in use by another program").arg(path));
    QCOMPARE(fileBytes(path), QByteArray("contents"));
    QCOMPARE(folderEntries(folder), QStringList{"Settings.bin"});
    QCOMPARE(folderEntries(temp.path()), QStringList());
}

QTEST_GUILESS_MAIN(TestRegularFile)
#include "tst_regularfile.moc"
