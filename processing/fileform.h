#pragma once

#include "workspace/viewparts.h"

#include <QString>
#include <QWidget>

class CheckFileForm;
class CurveForm;
class HistogramForm;
class ProcessingFileForm;
class StateForm;
class TableForm;
class TabletDevice_Data;

namespace Ui {
class FileForm;
}

// The file side of the main window: opens one logger data file at a time, shows its snapshot
// through its own state, curve, histogram and alarm-log views, exports it as a PDF report or
// a CSV table, and carries the signature check and the batch conversion as further pages.
class FileForm : public QWidget
{
    Q_OBJECT

public:
    explicit FileForm(QWidget *parent = nullptr);
    ~FileForm() override;

    // The codes of setPage; any other code shows the state view empty.
    enum Page : int {
        CurrentPage = 0, // the page already chosen, shown anew
        StatePage = 2,
        CurvePage = 3,
        HistogramPage = 4,
        TablePage = 5,
        BatchPage = 6,
        SignaturePage = 7
    };

    void setPage(int code);
    // Exports the open file as a PDF report or a CSV table, chosen by the target's name.
    void exportFile();

    int currentPage() const { return page; }
    // The snapshot of the open file, null while none is open; owned by the form.
    TabletDevice_Data *snapshot() const { return data; }
    StateForm *stateView() const { return stateForm; }
    CurveForm *curveView() const { return curveForm; }
    HistogramForm *histogramView() const { return histogramForm; }
    TableForm *tableView() const { return tableForm; }

public slots:
    // Asks for a data file and opens it; a file that does not open leaves the form as it was.
    void on_bt_open_clicked();

private:
    int page = StatePage;
    StateForm *stateForm = nullptr;
    CurveForm *curveForm = nullptr;
    HistogramForm *histogramForm = nullptr;
    TableForm *tableForm = nullptr;
    ResultPages m_resultPages; // the state, curve, histogram and table pages
    ProcessingFileForm *processingForm = nullptr;
    CheckFileForm *checkForm = nullptr;
    TabletDevice_Data *data = nullptr;
    QString lastDir;
    Ui::FileForm *ui = nullptr;
};
