#include "foundation/settings.h"

#include "foundation/core/crc.h"
#include "foundation/programinfo.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QtDebug>

#include <cstring>
#include <memory>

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

void Settings::save()
{
    const QByteArray data = serialize();
    const QString path = filePath();
    if (!QDir().mkpath(m_dir)) {
        qWarning().noquote() << "Warning: Settings::save: cannot create the folder" << m_dir;
        return;
    }
    QSaveFile file(path);
    // Unbuffered, so that a short write (disk full, size limit) shows in write()'s count:
    // a buffered QSaveFile lets commit() succeed after a short flush and replaces the
    // old file with a truncated one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        qWarning().noquote() << "Warning: Settings::save: cannot open" << path << "-"
                             << file.errorString();
        return;
    }
    if (file.write(data) != data.size() || !file.commit()) {
        qWarning().noquote() << "Warning: Settings::save: cannot write" << path << "-"
                             << file.errorString();
        file.cancelWriting();
    }
}

void Settings::load()
{
    QByteArray data;
    QFile file(filePath());
    if (file.open(QIODevice::ReadOnly))
        data = file.read(maxFileSize + 1);
    if (data.size() < 2 || data.size() > maxFileSize || crcOf(data) != 0)
        return;
    data.chop(2);

    QDataStream in(data);
    prepare(in);
    QString version;
    in >> version;
    if (version != QLatin1String(versionText))
        return;

    qint32 lang = 0, unit = 0, tDec = 0, hDec = 0, res = 0, comment = 0, family = 0, colour = 0;
    quint32 count = 0;
    QString open, saveTo, check;
    in >> lang >> unit >> tDec >> hDec >> res >> comment >> family >> open >> saveTo >> check
        >> colour >> count;

    // A count that the rest of the file cannot hold marks a damaged file; nothing may be
    // allocated from it.
    const qint64 left = qint64(data.size()) - in.device()->pos();
    if (qint64(count) * TabletProgSettings::minStreamSize > left)
        return;

    QVector<TabletProgSettings> pool;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        TabletProgSettings s;
        in >> s;
        pool.append(s);
    }
    if (in.status() != QDataStream::Ok)
        pool.clear();
    TabletProgSettings prog;
    TabletSaveSettings saveSet;
    ProcessingFileSettings processing;
    in >> prog >> saveSet >> processing;

    language = lang;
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
void change(Settings &settings, T &field, const T &value)
{
    if (field == value)
        return;
    field = value;
    settings.save();
}
} // namespace

void Settings::setSensorFamily(int value) { change(*this, sensorFamily, value); }
void Settings::setTemperatureUnit(int value) { change(*this, temperatureUnit, value); }
void Settings::setTemperatureDecimals(int value) { change(*this, temperatureDecimals, value); }
void Settings::setHumidityDecimals(int value) { change(*this, humidityDecimals, value); }
void Settings::setAddComment(int value) { change(*this, addComment, value); }
void Settings::setOpenDir(const QString &value) { change(*this, openDir, value); }
void Settings::setSaveDir(const QString &value) { change(*this, saveDir, value); }
void Settings::setCheckDir(const QString &value) { change(*this, checkDir, value); }
void Settings::setPdfColour(int value) { change(*this, pdfColour, value); }
void Settings::setProgSettings(const TabletProgSettings &value) { change(*this, progSettings, value); }
void Settings::setSaveSettings(const TabletSaveSettings &value) { change(*this, saveSettings, value); }
void Settings::setProcessingSettings(const ProcessingFileSettings &value)
{
    change(*this, processingSettings, value);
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

void Settings::storeProgSettings(const TabletProgSettings &s)
{
    const int i = indexOfProgSettings(s.name);
    if (i == progSettingsPool.size()) {
        progSettingsPool.append(s);
        save();
    } else if (progSettingsPool.at(i) != s) {
        progSettingsPool[i] = s;
        save();
    }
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
