#include "foundation/settings.h"

#include "foundation/core/crc.h"
#include "foundation/core/newfile.h"
#include "foundation/core/regularfile.h"
#include "foundation/programinfo.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QtDebug>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

int reportInEnglish = 0;

void wipeSecret(void *data, size_t size)
{
    volatile unsigned char *p = static_cast<volatile unsigned char *>(data);
    for (size_t i = 0; i < size; ++i)
        p[i] = 0;
}

namespace {

const char *const versionText = programinfo::version;
// The file format was fixed with the stream format of Qt 5.6; later Qt versions default
// to newer stream versions, so the version is always set explicitly.
constexpr QDataStream::Version streamVersion = QDataStream::Qt_5_6;

std::unique_ptr<Settings> &holder()
{
    static std::unique_ptr<Settings> settings;
    return settings;
}

QString &testDir()
{
    static QString dir;
    return dir;
}

void prepare(QDataStream &stream)
{
    stream.setVersion(streamVersion);
    stream.setByteOrder(QDataStream::LittleEndian);
}

uint16_t crcOf(const QByteArray &data)
{
    return crc::crc16Modbus(reinterpret_cast<const uint8_t *>(data.constData()),
                            size_t(data.size()));
}

} // namespace

Settings::Settings()
    : m_dir(testDir().isEmpty() ? QDir::homePath() + QStringLiteral("/VLStation") : testDir())
{
    std::memset(password, 0xFF, sizeof password);
}

Settings::~Settings()
{
    wipeSecret(password, sizeof password);
}

Settings &Settings::instance()
{
    std::unique_ptr<Settings> &settings = holder();
    if (!settings) {
        settings.reset(new Settings);
        settings->load();
        settings->setPassword(nullptr);
    }
    return *settings;
}

void Settings::setStorageDirForTesting(const QString &dir)
{
    testDir() = dir;
}

void Settings::resetForTesting()
{
    holder().reset();
    reportInEnglish = 0;
}

QString Settings::dirPath() const
{
    return m_dir;
}

QString Settings::filePath() const
{
    return m_dir + QLatin1Char('/') + fileName;
}

QString Settings::rejectedFilePath() const
{
    return filePath() + QStringLiteral(".rejected");
}

QByteArray Settings::serialize() const
{
    QByteArray data;
    {
        QDataStream out(&data, QIODevice::WriteOnly);
        prepare(out);
        out << QString::fromLatin1(versionText) << qint32(language) << qint32(temperatureUnit)
            << qint32(temperatureDecimals) << qint32(humidityDecimals) << qint32(reserved)
            << qint32(addComment) << qint32(sensorFamily) << openDir << saveDir << checkDir
            << qint32(pdfColour) << qint32(progSettingsPool.size());
        for (const TabletProgSettings &s : progSettingsPool)
            out << s;
        out << progSettings << saveSettings << processingSettings;
    }
    const uint16_t crc = crcOf(data);
    data.append(char(crc & 0xFF));
    data.append(char(crc >> 8));
    return data;
}

bool Settings::save()
{
    m_saveFailed = !write();
    return !m_saveFailed;
}

bool Settings::keepRejectedFile()
{
    if (!m_keepRejected)
        return true;
    const QString path = filePath();
    const QString kept = rejectedFilePath();
    // Moved aside whole by one rename: nothing of it is opened or copied (a FIFO exchanged
    // for it would hold a copy up for ever, a sparse file would be written out in full). A
    // link is moved itself, and what it leads to is left as it is. A regular file left under
    // the other name by an earlier start is of an older rejected file; this one replaces it.
    // Anything else there (a folder, a link, a FIFO, a file the program may not write) is
    // left as it is, and so is the rejected file.
    NewFile::Refusal why = NewFile::Refusal::None;
    int code = 0;
    const bool moved = NewFile::moveTo(QFile::encodeName(path), QFile::encodeName(kept), &why, &code)
                       == NewFile::Result::Published;
    if (!moved && why == NewFile::Refusal::NotSynced) {
        // Moved, but the folder did not reach the disk: said, and not moved again (the name
        // of the settings file is free now, the next write makes it anew).
        qWarning().noquote() << "Warning: Settings::save: the rejected file" << path << "was kept as" << kept
                             << "but its folder could not be synced to the disk -"
                             << QString::fromLocal8Bit(std::strerror(code));
    } else if (!moved) {
        // The rejected file is not overwritten while it has not been kept.
        const QString reason = why == NewFile::Refusal::NotRegularFile ? QStringLiteral("it is not a regular file")
                               : why == NewFile::Refusal::Denied       ? QStringLiteral("no write permission")
                                                                 : QString::fromLocal8Bit(std::strerror(code));
        qWarning().noquote() << "Warning: Settings::save: cannot keep the rejected file" << path << "as" << kept
                             << "-" << reason;
        return false;
    }
    m_keepRejected = false;
    return true;
}

bool Settings::write()
{
    m_tooLarge = false;
    m_notSynced = false;
    const QByteArray data = serialize();
    const QString path = filePath();
    if (data.size() > maxFileSize) {
        // The next start would reject such a file and with it every setting.
        m_tooLarge = true;
        qWarning().noquote() << "Warning: Settings::save: the settings would take" << data.size()
                             << "bytes, more than the" << maxFileSize << "bytes the reader accepts;" << path
                             << "is left as it was";
        return false;
    }
    if (!QDir().mkpath(m_dir)) {
        qWarning().noquote() << "Warning: Settings::save: cannot create the folder" << m_dir;
        return false;
    }
    QString why;
    // Checked before the rejected file is moved aside: a name that is not a regular file is
    // left where it is.
    const vl::NameKind kind = vl::nameKind(path, &why);
    if (kind == vl::NameKind::Other || kind == vl::NameKind::TooLong) {
        qWarning().noquote() << "Warning: Settings::save:" << why << "- it is left as it is";
        return false;
    }
    if (!keepRejectedFile())
        return false;
    if (!vl::replaceRegularFile(path, data, maxFileSize, &why, &m_notSynced)) {
        qWarning().noquote() << "Warning: Settings::save:" << why;
        return false;
    }
    return true;
}

void Settings::load()
{
    m_keepRejected = false;
    QString why;
    switch (vl::nameKind(filePath(), &why)) {
    case vl::NameKind::Absent:
        return; // a first start
    case vl::NameKind::Other:
    case vl::NameKind::TooLong:
        // Not a file this program wrote; it is neither read nor moved aside, and no write
        // replaces it.
        qWarning().noquote() << "Warning: Settings::load:" << why
                             << "- the defaults are used and it is left as it is";
        return;
    case vl::NameKind::RegularFile:
        break;
    }
    if (!read()) {
        // The defaults stand in for the file; the next save would replace it, so it is
        // kept aside first.
        m_keepRejected = true;
        qWarning().noquote() << "Warning: Settings::load: rejected" << filePath()
                             << "- the defaults are used; the file is kept as"
                             << rejectedFilePath() << "when the settings are next written";
    }
}

bool Settings::read()
{
    QByteArray data;
    QFile file;
    if (vl::openRegularFile(file, filePath()))
        data = file.read(maxFileSize + 1);
    if (data.size() < 2 || data.size() > maxFileSize || crcOf(data) != 0)
        return false;
    data.chop(2);

    QDataStream in(data);
    prepare(in);
    QString version;
    in >> version;
    if (version != QLatin1String(versionText))
        return false;

    qint32 lang = 0, unit = 0, tDec = 0, hDec = 0, res = 0, comment = 0, family = 0, colour = 0;
    quint32 count = 0;
    QString open, saveTo, check;
    in >> lang >> unit >> tDec >> hDec >> res >> comment >> family >> open >> saveTo >> check
        >> colour >> count;
    if (in.status() != QDataStream::Ok)
        return false;

    // A count that the rest of the file cannot hold marks a damaged file; nothing may be
    // allocated from it.
    const qint64 left = qint64(data.size()) - in.device()->pos();
    if (qint64(count) * TabletProgSettings::minStreamSize > left)
        return false;

    QVector<TabletProgSettings> pool;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        TabletProgSettings s;
        in >> s;
        pool.append(s);
    }
    TabletProgSettings prog;
    TabletSaveSettings saveSet;
    ProcessingFileSettings processing;
    in >> prog >> saveSet >> processing;
    // A stream that ran past the end read zeros and garbage into the fields; one that ends
    // before the check holds records this format does not know. Both are damage the CRC
    // cannot show, so the file is rejected like any other.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return false;

    // A language the menu does not offer would be "corrected" by the main window with the
    // restart notice and a rewrite; it is held at the default instead.
    language = lang == 0 || lang == 1 ? lang : 0;
    temperatureUnit = unit;
    temperatureDecimals = tDec;
    humidityDecimals = hDec;
    reserved = res;
    addComment = comment;
    sensorFamily = family;
    openDir = open;
    saveDir = saveTo;
    checkDir = check;
    pdfColour = colour;
    progSettingsPool = pool;
    progSettings = prog;
    saveSettings = saveSet;
    processingSettings = processing;
    reportInEnglish = language != 0 ? 1 : 0;
    return true;
}

bool Settings::setLanguage(int value)
{
    if (language == value)
        return false;
    language = value;
    save();
    return true;
}

namespace {
template <typename T>
bool change(Settings &settings, T &field, const T &value)
{
    if (field == value)
        return true;
    T before = std::exchange(field, value);
    if (settings.save())
        return true;
    // A value the file cannot hold is not kept: the settings stay as stored.
    if (settings.lastSaveTooLarge())
        field = std::move(before);
    return false;
}
} // namespace

bool Settings::setSensorFamily(int value) { return change(*this, sensorFamily, value); }
bool Settings::setTemperatureUnit(int value) { return change(*this, temperatureUnit, value); }
bool Settings::setTemperatureDecimals(int value) { return change(*this, temperatureDecimals, value); }
bool Settings::setHumidityDecimals(int value) { return change(*this, humidityDecimals, value); }
bool Settings::setAddComment(int value) { return change(*this, addComment, value); }
bool Settings::setOpenDir(const QString &value) { return change(*this, openDir, value); }
bool Settings::setSaveDir(const QString &value) { return change(*this, saveDir, value); }
bool Settings::setCheckDir(const QString &value) { return change(*this, checkDir, value); }
bool Settings::setPdfColour(int value) { return change(*this, pdfColour, value); }
bool Settings::setProgSettings(const TabletProgSettings &value) { return change(*this, progSettings, value); }
bool Settings::setSaveSettings(const TabletSaveSettings &value) { return change(*this, saveSettings, value); }
bool Settings::setProcessingSettings(const ProcessingFileSettings &value)
{
    return change(*this, processingSettings, value);
}

int Settings::progSettingsCount() const
{
    return progSettingsPool.size();
}

TabletProgSettings Settings::progSettingsAt(int i) const
{
    if (i < 0 || i >= progSettingsPool.size())
        return TabletProgSettings();
    return progSettingsPool.at(i);
}

int Settings::indexOfProgSettings(const QString &name) const
{
    for (int i = 0; i < progSettingsPool.size(); ++i) {
        if (progSettingsPool.at(i).name == name)
            return i;
    }
    return progSettingsPool.size();
}

bool Settings::storeProgSettings(const TabletProgSettings &s)
{
    const int i = indexOfProgSettings(s.name);
    if (i < progSettingsPool.size() && progSettingsPool.at(i) == s)
        return true;
    const QVector<TabletProgSettings> before = progSettingsPool;
    if (i == progSettingsPool.size())
        progSettingsPool.append(s);
    else
        progSettingsPool[i] = s;
    if (save())
        return true;
    // A set the file cannot hold is not kept as if it were stored.
    if (m_tooLarge)
        progSettingsPool = before;
    return false;
}

bool Settings::removeProgSettings(int i)
{
    if (i < 0 || i >= progSettingsPool.size())
        return false;
    progSettingsPool.remove(i);
    save();
    return true;
}

bool Settings::moveProgSettings(int i, bool down)
{
    const int count = progSettingsPool.size();
    if (i < 0 || i >= count)
        return false;
    const int j = down ? i + 1 : i - 1;
    if (j < 0 || j >= count)
        return false;
    std::swap(progSettingsPool[i], progSettingsPool[j]);
    save();
    return true;
}

void Settings::setPassword(const unsigned char *bytes)
{
    if (bytes)
        std::memcpy(password, bytes, sizeof password);
    else
        std::memset(password, 0xFF, sizeof password);
}
