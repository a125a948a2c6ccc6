// "Открыть папку" of the forms that name an output folder: the folder goes to the desktop,
// and when the desktop refuses it (no file manager, no launcher) an error box says so. And
// what the file side asks of a name before it opens one: whether it is a regular file, is
// taken at all, is a data file; asked of every kind of name, by its text and by its bytes.

#include "processing/filechoice.h"
#include "processing/processingfileform.h"
#include "processing/tabletsavesettingsform.h"

#include "documents/datafile.h"
#include "foundation/core/crc.h"

#include "tests/support/datafiles.h"
#include "tests/support/desktopurls.h"
#include "tests/support/nonregularnames.h"
#include "tests/support/readchecks.h"
#include "tests/support/scripteddialogs.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <ftw.h>
#include <memory>
#include <unistd.h>

namespace {

const QString kRefused = QStringLiteral("Ошибка: Не удалось открыть папку `%1`!");

} // namespace

class TestOpenFolder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void openFolder_data();
    void openFolder();
    void namesOfEveryKind_data();
    void namesOfEveryKind();
    void nameThatIsNotText();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<datafiles::SettingsScope> m_settings;
};

void TestOpenFolder::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_settings = std::make_unique<datafiles::SettingsScope>(m_dir->filePath(QStringLiteral("settings")));
}

void TestOpenFolder::cleanup()
{
    m_settings.reset();
    // Removed by the system's bytes, the folder itself too: Qt's own removal goes by names as
    // text and leaves behind a name that is none.
    const QString path = m_dir->path();
    ::nftw(
        QFile::encodeName(path).constData(),
        [](const char *name, const struct stat *, int flag, FTW *) {
            return (flag == FTW_DP ? ::rmdir(name) : ::unlink(name)) == 0 ? 0 : -1;
        },
        16, FTW_DEPTH | FTW_PHYS);
    m_dir.reset();
    QVERIFY2(!QFileInfo::exists(path), qPrintable(path + QStringLiteral(" is left behind")));
}

void TestOpenFolder::openFolder_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("desktopOpens");
    for (const char *form : {"autosave settings", "batch conversion"}) {
        QTest::addRow("%s, opened", form) << QString::fromLatin1(form) << true;
        QTest::addRow("%s, no file manager", form) << QString::fromLatin1(form) << false;
    }
}

void TestOpenFolder::openFolder()
{
    QFETCH(QString, form);
    QFETCH(bool, desktopOpens);
    const QString folder = m_dir->filePath(QStringLiteral("Выход"));
    QVERIFY(QDir().mkpath(folder));
    std::unique_ptr<QWidget> window;
    if (form == QLatin1String("autosave settings")) {
        auto *settings = new TabletSaveSettingsForm;
        window.reset(settings);
        settings->open();
        settings->findChild<QLineEdit *>(QStringLiteral("ed_path"))->setText(folder);
    } else {
        window = std::make_unique<ProcessingFileForm>();
        window->show();
        window->findChild<QLineEdit *>(QStringLiteral("ed_outPath"))->setText(folder);
    }
    ScriptedDialogs dialogs;
    std::unique_ptr<DesktopUrls> desktop(desktopOpens ? new DesktopUrls : nullptr);
    window->findChild<QPushButton *>(QStringLiteral("bt_openPath"))->click();
    if (desktopOpens) {
        QCOMPARE(desktop->opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
        QVERIFY(dialogs.asked.isEmpty());
        return;
    }
    QCOMPARE(dialogs.askedTexts(), QStringList{kRefused.arg(folder)});
    QCOMPARE(dialogs.asked.at(0).title, QStringLiteral("Ошибка"));
    QCOMPARE(dialogs.asked.at(0).icon, DialogSeam::Icon::Critical);
}

namespace {

// A valid data file of a small image.
QByteArray dataFileBytes()
{
    QVector<short> rom{0x21, 1, 2, 3, 4, 5, 6};
    uint8_t bytes[7];
    for (int i = 0; i < 7; ++i)
        bytes[i] = uint8_t(rom.at(i));
    rom.append(short(crc::crc8Maxim(bytes, 7)));
    return datafile::encode(QVector<uchar>(64, 0x11), rom);
}

} // namespace

void TestOpenFolder::namesOfEveryKind_data()
{
    QTest::addColumn<QString>("kind"); // as nonregularnames::make takes it, or "absent"
    QTest::addColumn<bool>("regular");
    QTest::addColumn<bool>("taken");
    QTest::newRow("absent") << "absent" << false << false;
    QTest::newRow("regular file") << "regular file" << true << true;
    QTest::newRow("link to a regular file") << "link to a regular file" << true << true;
    for (const QString &kind : nonregularnames::refusedKinds())
        QTest::newRow(qPrintable(kind)) << kind << false << true;
}

void TestOpenFolder::namesOfEveryKind()
{
    QFETCH(QString, kind);
    QFETCH(bool, regular);
    QFETCH(bool, taken);
    const QString path = m_dir->filePath(QStringLiteral("name.vld"));
    QString why;
    if (kind != QLatin1String("absent") && !nonregularnames::make(path, kind, &why))
        QSKIP(qPrintable(QStringLiteral("cannot be made here: ") + why));
    // A regular file holds a valid data file.
    const QString file = kind.startsWith(QLatin1String("link")) ? path + QStringLiteral(".target") : path;
    if (regular)
        QVERIFY(writeBytes(file, dataFileBytes()));
    const QString before = nonregularnames::describe(path);
    const QByteArray bytes = QFile::encodeName(path);
    QCOMPARE(vl::nameKind(path) == vl::NameKind::RegularFile, regular);
    QCOMPARE(vl::nameKind(bytes) == vl::NameKind::RegularFile, regular);
    QCOMPARE(nameTaken(path), taken);
    QCOMPARE(nameTaken(bytes), taken);
    bool data[2] = {!regular, !regular};
    const auto read = [&] {
        data[0] = isDataFile(path);
        data[1] = isDataFile(bytes);
    };
    QVERIFY2(readchecks::returnsPromptly(path, read), "the read waited for a writer");
    QCOMPARE(data[0], regular);
    QCOMPARE(data[1], regular);
    QCOMPARE(nonregularnames::describe(path), before);
}

// A name in another encoding is reached by its bytes, whatever it holds.
void TestOpenFolder::nameThatIsNotText()
{
    const QByteArray folder = QFile::encodeName(m_dir->path()) + '/';
    const QByteArray file = folder + "\xcf\xf0\xe8\xe1\xee\xf0.vld"; // Windows-1251 Cyrillic
    const QByteArray fifo = folder + "\xea\xe0\xed\xe0\xeb.vld";
    const QByteArray bytes = dataFileBytes();
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    QVERIFY(!namedByText(file));
    QVERIFY(vl::nameKind(file) == vl::NameKind::RegularFile);
    QVERIFY(nameTaken(file));
    QVERIFY(isDataFile(file));
    QVERIFY(vl::nameKind(fifo) != vl::NameKind::RegularFile);
    QVERIFY(nameTaken(fifo));
    QVERIFY(!nameTaken(folder + "\xff.vld"));
    bool data = true;
    QVERIFY2(readchecks::returnsPromptly(fifo, [&] { data = isDataFile(fifo); }), "the read waited for a writer");
    QVERIFY(!data);
}

QTEST_MAIN(TestOpenFolder)
#include "tst_openfolder.moc"
