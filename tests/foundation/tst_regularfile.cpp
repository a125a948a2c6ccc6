// Opening a file to read only when it is a regular file, decided on the open file and
// without waiting for a FIFO's writer; replacing a file whole only where a regular file or
// nothing is.

#include "foundation/core/regularfile.h"

#include "tests/support/nonregularnames.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestRegularFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void opens_data();
    void opens();
    void kinds_data();
    void kinds();
    void replaces_data();
    void replaces();
    void refusesWhatItsReaderWouldNot_data();
    void refusesWhatItsReaderWouldNot();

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
}

void TestRegularFile::opens_data()
{
    QTest::addColumn<QString>("name"); // in the test folder, or an absolute path
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("why"); // how the reason ends, or begins with "cannot open"
    QTest::newRow("regular file") << "plain.bin" << true << "";
    QTest::newRow("link to a regular file") << "to-plain" << true << "";
    QTest::newRow("FIFO without a writer") << "pipe" << false << "is not a regular file";
    QTest::newRow("link to a FIFO") << "to-pipe" << false << "is not a regular file";
    QTest::newRow("folder") << "folder" << false << "is not a regular file";
    QTest::newRow("device") << "/dev/null" << false << "is not a regular file";
    QTest::newRow("missing") << "nothing here" << false << "cannot open";
    QTest::newRow("dangling link") << "dangling" << false << "cannot open";
}

void TestRegularFile::opens()
{
    QFETCH(QString, name);
    QFETCH(bool, opened);
    QFETCH(QString, why);
    const QString path = name.startsWith(QLatin1Char('/')) ? name : m_dir->filePath(name);
    QFile file;
    QString error = QStringLiteral("untouched");
    QCOMPARE(vl::openRegularFile(file, path, &error), opened);
    QCOMPARE(file.isOpen(), opened);
    if (opened) {
        QCOMPARE(error, QStringLiteral("untouched"));
        QCOMPARE(file.readAll(), QByteArray("contents"));
        return;
    }
    QVERIFY2(error.contains(path), qPrintable(error));
    QVERIFY2(why.startsWith(QLatin1String("cannot open")) ? error.startsWith(why) : error.endsWith(why),
             qPrintable(error));
    QVERIFY(!vl::openRegularFile(file, path)); // without a reason asked for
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
    QString error = QStringLiteral("untouched");
    QCOMPARE(int(vl::nameKind(path, &error)), expected);
    QCOMPARE(error, expected == int(vl::NameKind::Other) ? path + QStringLiteral(" is not a regular file")
                                                         : QStringLiteral("untouched"));
    QCOMPARE(nonregularnames::describe(path), before);
    // A name under a folder that is missing or is a file is not there either.
    QCOMPARE(vl::nameKind(m_dir->filePath(QStringLiteral("plain.bin/x"))), vl::NameKind::Absent);
    QCOMPARE(vl::nameKind(m_dir->filePath(QStringLiteral("none/x"))), vl::NameKind::Absent);
}

// A rewrite goes over a regular file (through a link, which stays), or makes a missing one;
// any other name is left exactly as it was, and nothing of the write stays behind.
void TestRegularFile::replaces_data()
{
    kinds_data();
}

void TestRegularFile::replaces()
{
    QFETCH(QString, kind);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("name"));
    QString why;
    if (kind != QLatin1String("absent") && !nonregularnames::make(path, kind, &why))
        QSKIP(qPrintable(QStringLiteral("cannot be made here: ") + why));
    const QString before = nonregularnames::describe(path);
    const QStringList entries = nonregularnames::entries(dir.path());
    const QByteArray data("new contents");
    QString error;
    const bool written = vl::replaceRegularFile(path, data, data.size(), &error);
    if (expected == int(vl::NameKind::Other)) {
        QVERIFY(!written);
        QCOMPARE(error, path + QStringLiteral(" is not a regular file"));
        QCOMPARE(nonregularnames::describe(path), before);
        QCOMPARE(nonregularnames::entries(dir.path()), entries);
        return;
    }
    QVERIFY2(written, qPrintable(error));
    QFile file;
    QVERIFY(vl::openRegularFile(file, path));
    QCOMPARE(file.readAll(), data);
    QCOMPARE(QFileInfo(path).isSymLink(), kind.startsWith(QLatin1String("link")));
    QCOMPARE(nonregularnames::entries(dir.path()).size(), qMax(entries.size(), 1));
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

QTEST_GUILESS_MAIN(TestRegularFile)
#include "tst_regularfile.moc"
