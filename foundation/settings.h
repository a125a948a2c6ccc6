#pragma once

#include "foundation/processingfilesettings.h"
#include "foundation/tabletprogsettings.h"
#include "foundation/tabletsavesettings.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstddef>

// Overwrites size bytes at data with zeros in a way the compiler cannot leave out, for a
// secret whose memory is about to be released.
void wipeSecret(void *data, size_t size);

// 1 when the loaded settings chose English; the PDF report picks its captions by it.
extern int reportInEnglish;

// The process-wide preferences, kept in "Settings.bin" in the folder "VLStation" of the
// user's home folder. Every setter that changes a value rewrites the whole file at once.
class Settings
{
public:
    static Settings &instance();

    // Tests: the folder that holds the settings file (empty: the home folder's
    // "VLStation"); takes effect at the next creation of the object.
    static void setStorageDirForTesting(const QString &dir);
    // Tests: destroys the object, so that the next instance() creates and loads it anew.
    static void resetForTesting();

    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;
    Settings(Settings &&) = delete;
    Settings &operator=(Settings &&) = delete;
    ~Settings(); // overwrites the session password

    // Reads the settings file. A missing or rejected file leaves the defaults; so does a
    // name that is not a regular file (a folder, FIFO, device...), which is logged and left
    // as it is.
    void load();
    // Rewrites the settings file; false (with a warning) when it could not be written, the
    // earlier file then staying as it was. Written only over a regular file (a link to one
    // stays a link) or a missing name, and only when the reader would accept it.
    bool save();
    // Whether the latest save() failed.
    bool lastSaveFailed() const { return m_saveFailed; }
    // Whether the latest save() was refused because the file would be larger than the reader
    // accepts (maxFileSize). The setters then put back the value they were given the
    // change for, so memory and file stay as they were; any other failed write keeps the
    // change in memory until the program closes.
    bool lastSaveTooLarge() const { return m_tooLarge; }
    // Whether the latest save() wrote the file, but its folder could not be synced to the
    // disk: the change is in the file, yet a power failure may still undo it.
    bool lastSaveNotSynced() const { return m_notSynced; }

    QString dirPath() const;
    QString filePath() const;
    // Where a settings file that load() rejected is moved (renamed) before the first save
    // writes a new one.
    QString rejectedFilePath() const;

    // True when the value changed (and the file was rewritten or the write failed: see
    // lastSaveFailed()).
    bool setLanguage(int value);
    // The other setters answer false only when the value changed and the file could not be
    // written; an equal value writes nothing and answers true.
    bool setSensorFamily(int value);
    bool setTemperatureUnit(int value);
    bool setTemperatureDecimals(int value);
    bool setHumidityDecimals(int value);
    bool setAddComment(int value);
    bool setOpenDir(const QString &value);
    bool setSaveDir(const QString &value);
    bool setCheckDir(const QString &value);
    bool setPdfColour(int value);
    bool setProgSettings(const TabletProgSettings &value);
    bool setSaveSettings(const TabletSaveSettings &value);
    bool setProcessingSettings(const ProcessingFileSettings &value);

    int progSettingsCount() const;
    TabletProgSettings progSettingsAt(int i) const;
    int indexOfProgSettings(const QString &name) const;
    // Adds s, or replaces the set of its name; false when the file could not be written.
    // A set that would make the file larger than the reader accepts is not kept.
    bool storeProgSettings(const TabletProgSettings &s);
    bool removeProgSettings(int i);
    bool moveProgSettings(int i, bool down);

    // Copies 8 bytes into password, or sets it blank (8 x 0xFF) when bytes is null.
    // Never saved.
    void setPassword(const unsigned char *bytes);

    // The file image of the current values (everything but the two session fields),
    // CRC trailer included.
    QByteArray serialize() const;

    int language = 0;            // 0 Russian, 1 English
    int sensorFamily = 1;        // above 0: ROM codes print CRC byte first
    int temperatureUnit = 0;     // 0 C, 1 F, 2 K
    int temperatureDecimals = 3; // index 0..3: 1..4 decimals
    int humidityDecimals = 3;
    int reserved = 0;            // kept and written back as read
    int addComment = 0;          // non-zero: comment goes into auto-save names
    QString openDir;
    QString saveDir;
    QString checkDir;
    QString fileName = QStringLiteral("Settings.bin");
    int pdfColour = 1;           // 1 colour charts, 0 black and white
    QVector<TabletProgSettings> progSettingsPool;
    TabletProgSettings progSettings;
    TabletSaveSettings saveSettings;
    ProcessingFileSettings processingSettings;
    bool passwordEnabled = false; // session only, never stored
    unsigned char password[8];    // session only, never stored; its address never changes

    // Largest file the reader accepts, and so the largest the writer writes; the file has
    // no natural size limit, so this only keeps a foreign or runaway file from being read
    // into memory whole.
    static constexpr qint64 maxFileSize = 16 * 1024 * 1024;

private:
    Settings();

    bool read();             // false: no valid settings file, nothing changed
    bool write();
    bool keepRejectedFile(); // false: the rejected file could not be moved aside

    QString m_dir; // folder of the settings file, fixed at creation
    bool m_keepRejected = false; // the file on disk was rejected and is not yet kept aside
    bool m_saveFailed = false;
    bool m_tooLarge = false;
    bool m_notSynced = false;
};
