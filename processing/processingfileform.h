#pragma once

#include "documents/savebyformat.h"
#include "foundation/processingfilesettings.h"

#include <QString>
#include <QWidget>

class QTableWidget;
class TabletDevice_Data;

namespace Ui {
class ProcessingFileForm;
}

// The batch conversion: turns logger data files, one chosen file or every file of a chosen
// folder, into PDF reports and CSV tables in one output folder, asking before an existing
// target is replaced, and lists the outcome of each file.
class ProcessingFileForm : public QWidget
{
    Q_OBJECT

public:
    explicit ProcessingFileForm(QWidget *parent = nullptr);
    ~ProcessingFileForm() override;

    // The record to the widgets, and the widgets to the record (which is then stored).
    void toUi();
    void fromUi();
    // Whether the output folder in the field may be used; may ask to create it.
    bool checkOutPath();
    // A row of the table: the source's name and what it was converted to; resultTip, when not
    // empty, explains it on the result cell's tip, below the whole result.
    void addRow(const QString &source, const QString &result, const QString &resultTip = QString());
    // Converts one source file; false when the user chose to abort the run.
    bool convertFile(const QString &source, bool singleFile);

    const QString &defaultOutputFolder() const { return defaultOutPath; }
    QTableWidget *table() const;

public slots:
    void on_bt_changePath_clicked();
    void on_bt_openPath_clicked();
    void on_bt_procFile_clicked();
    void on_bt_procFolder_clicked();
    void on_bt_clear_clicked();

private:
    // NotSynced: the file is in place, but its folder could not be synced to the disk.
    enum class Outcome { Written, Replaced, Skipped, Aborted, Failed, TooLong, NotSynced };
    // The same as convertFile for the system's own bytes of the source's path; its targets
    // are named from the bytes of its name.
    bool convertSource(const QByteArray &source, bool singleFile);
    Outcome writeTarget(TabletDevice_Data &data, const QByteArray &fileName, SaveFormat format);
    // Creates the output folder when it is missing; reports a folder that cannot be made.
    bool makeOutPath();

    ProcessingFileSettings settings;
    QString defaultOutPath;
    Ui::ProcessingFileForm *ui = nullptr;
};
