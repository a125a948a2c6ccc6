// Opening a file to read only when it is a regular file, decided on the open file and
// without waiting for a FIFO's writer.

#include "foundation/core/regularfile.h"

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

QTEST_GUILESS_MAIN(TestRegularFile)
#include "tst_regularfile.moc"
