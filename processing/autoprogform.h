#pragma once

#include "documents/savebyformat.h"
#include "workspace/autoprogpage.h"

#include <QDateTime>
#include <QDir>
#include <QString>
#include <QVector>

class CommentProgForm;
class LoadingForm;
class MsgForm;
class MultimediaSoundPlayer;
class TabletDevice;
class TabletDevice_Data;
class TabletProgSettingsForm;
class TabletSaveSettingsForm;
class TabletSession;

namespace Ui {
class AutoProgForm;
}

// The automatic processing page of the logger panel. Each logger the panel hands it is read
// (completely, or only its status when no save format is chosen), saved in the chosen formats
// into the autosave folder and programmed by the chosen mode; every outcome is a row of the
// results table, and a sound ends the logger's processing.
//
// No logger is cleared or re-missioned before its data are safely on disk: every file the
// save step wrote is checked on disk before the programming step runs, and a failure of any
// of them ends the logger's processing.
class AutoProgForm : public AutoProgPage
{
    Q_OBJECT

public:
    explicit AutoProgForm(QWidget *parent = nullptr);
    // Deletes the page's windows only; the logger in work (if any) is the session's.
    ~AutoProgForm() override;

    bool isReady() const override;
    void processDevice(TabletDevice *dev, bool ask) override;
    void setSession(TabletSession *session) override;

    // Adds a status row for the logger in work.
    void addResultRow(const QString &text);
    // Adds a status row for a logger by its model and ROM text.
    void addRow(const QString &model, const QString &romText, const QString &text);
    // Ends the work on the logger in work: drops what was read, plays the sound.
    void finishProcessing();

    bool readDevice();
    bool checkHeader();
    bool autosave();
    bool program();
    void startMission();
    void stopMission();
    void hibernate();
    // The logger's estimated current time, as wall-time fields in a Qt::UTC date-time.
    QDateTime loggerNow() const;

    // Highest number a saved file's name may carry ("base.ext", then "base_2.ext", ...).
    static constexpr int maxFileNumber = 9999;

    // The windows, for tests and the main window's grabs.
    TabletProgSettingsForm *progSettingsWindow() const { return progSettingsForm; }
    TabletSaveSettingsForm *saveSettingsWindow() const { return saveSettingsForm; }
    CommentProgForm *commentWindow() const { return commentForm; }
    LoadingForm *progressWindow() const { return loadingForm; }
    MsgForm *busyWindow() const { return msgForm; }
    TabletDevice *deviceInWork() const { return currentDevice; }
    const QVector<QVector<short>> &processedLoggers() const { return processedRoms; }

public slots:
    void sl_refreshHeadMsg();
    void sl_executeProgramming();
    void sl_cancelProgramming();

private slots:
    void on_bt_progSettings_clicked();
    void on_bt_saveSettings_clicked();
    void on_bt_clearTable_clicked();

private:
    // A repeat the user asked for while another logger was in work.
    struct Repeat
    {
        QVector<short> rom;
        QString model;
        QString romText;
    };
    // Processes dev, which was not processed yet or whose repeat was asked for.
    void process(TabletDevice *dev);
    // The repeats asked for meanwhile, once no logger is in work.
    void processWaitingRepeat();
    TabletDevice *findLogger(const QVector<short> &rom) const;
    // Writes one format of the snapshot under a new free name and checks the file on disk.
    bool saveFormat(TabletDevice_Data *snapshot, const QDir &dir, const QString &base, SaveFormat format);
    // The writing operations' failure row: the password text when protection is on.
    void reportWriteFailure();
    void setBad() { processResult = ResultBad; }
    void playSound(bool good);

    Ui::AutoProgForm *ui;
    LoadingForm *loadingForm;
    TabletProgSettingsForm *progSettingsForm;
    TabletSaveSettingsForm *saveSettingsForm;
    CommentProgForm *commentForm;
    MsgForm *msgForm;
    TabletDevice *currentDevice = nullptr;
    QVector<QVector<short>> processedRoms;
    // The outcome of the logger in work so far: its sound at the end.
    enum ProcessResult { ResultNone, ResultGood, ResultBad };
    ProcessResult processResult = ResultNone;
    MultimediaSoundPlayer *soundPlayer = nullptr; // made when first needed
    TabletSession *session = nullptr;
    QVector<Repeat> m_repeats;
};
