/*
 * Owns the snapshot of one opened data file and lends it to the result view on top, while two
 * further pages, conversion and signature check, work without it. setPage() does all the lending:
 * it takes the snapshot back from the page being left, then hands the current one to the page
 * being shown. Opening a file therefore swaps the pointer first, redisplays the page and only then
 * deletes the old snapshot. Export works on the same snapshot, whichever page is visible.
 */
#include "processing/fileform.h"

#include "documents/datafile.h"
#include "documents/savebyformat.h"
#include "documents/tabletdevice_data.h"
#include "foundation/filepaths.h"
#include "foundation/settings.h"
#include "foundation/widgets/dialogseam.h"
#include "foundation/widgets/messages.h"
#include "processing/checkfileform.h"
#include "processing/filechoice.h"
#include "processing/processingfileform.h"
#include "ui_fileform.h"
#include "workspace/curveform.h"
#include "workspace/histogramform.h"
#include "workspace/stateform.h"
#include "workspace/tableform.h"

#include <QFile>
#include <QFileInfo>

FileForm::FileForm(QWidget *parent) : QWidget(parent), ui(new Ui::FileForm)
{
    ui->setupUi(this);
    page = StatePage;
    data = nullptr;
    lastDir.clear();
    stateForm = new StateForm(this);
    curveForm = new CurveForm(this);
    histogramForm = new HistogramForm(this);
    tableForm = new TableForm(this);
    processingForm = new ProcessingFileForm(this);
    checkForm = new CheckFileForm(this);
    ui->stackedWidget->addWidget(stateForm);
    ui->stackedWidget->addWidget(curveForm);
    ui->stackedWidget->addWidget(histogramForm);
    ui->stackedWidget->addWidget(tableForm);
    ui->stackedWidget->addWidget(processingForm);
    ui->stackedWidget->addWidget(checkForm);
    // Codes and views are listed in the same order, StatePage with stateForm up to TablePage with
    // tableForm; a new result page has to be added to both.
    m_resultPages = ResultPages(ui->stackedWidget, {StatePage, CurvePage, HistogramPage, TablePage}, stateForm,
                                curveForm, histogramForm, tableForm);
    // CurrentPage keeps page at StatePage and runs only the display half of setPage(), with data
    // still null, so the form starts on the state page without a file.
    setPage(CurrentPage);
}

FileForm::~FileForm()
{
    // The views go with the form after this body; none may hold the snapshot by then.
    stateForm->setDevice(nullptr);
    curveForm->setDevice(nullptr);
    histogramForm->setDevice(nullptr);
    tableForm->setDevice(nullptr);
    delete data;
    data = nullptr;
    // The generated Ui object is no QObject, so no parent frees it; the widgets it points to are
    // children of the form and go with it.
    delete ui;
}

// Going from state to curve, code 3 differs from 0 and from page 2: the state page is released,
// page becomes 3 and the curve page gets data. CurrentPage skips the release and only shows the
// page again, which is how a newly opened file reaches the view.
void FileForm::setPage(int code)
{
    if (code != CurrentPage && code != page) {
        // Any other code showed the state view (empty).
        if (page != BatchPage && page != SignaturePage && !m_resultPages.release(page))
            stateForm->setDevice(nullptr);
        page = code;
    }
    switch (page) {
    case BatchPage:
        ui->stackedWidget->setCurrentWidget(processingForm);
        break;
    case SignaturePage:
        ui->stackedWidget->setCurrentWidget(checkForm);
        break;
    default:
        // A code that is no result page, say 9, ends here: the state view is shown with null even
        // while a file is open, and currentPage() goes on returning 9.
        if (!m_resultPages.show(page, data)) {
            ui->stackedWidget->setCurrentWidget(stateForm);
            stateForm->setDevice(nullptr);
        }
        break;
    }
    ui->group_common->setVisible(page != BatchPage && page != SignaturePage);
}

void FileForm::on_bt_open_clicked()
{
    Settings &settings = Settings::instance();
    lastDir = settings.openDir;
    const QString path = DialogSeam::instance().openFileName(this, QObject::tr("Открыть файл"), lastDir,
                                                             dataFileFilter());
    if (path.isEmpty())
        return;
    lastDir = parentDirPath(path);
    // Stored before the file is tried, so the next dialog starts in this folder even when the file
    // does not open; a cancelled dialog stores nothing.
    settings.setOpenDir(lastDir);
    // Only a regular file is read, checked on what was opened: a FIFO never keeps it waiting.
    vl::OpenFailure failure = vl::OpenFailure::None;
    TabletDevice_Data *opened = openDataFile(path, &failure);
    if (!opened) {
        showMessage(failure == vl::OpenFailure::Denied ? fileReadRefusedText()
                                                       : QObject::tr("Ошибка обработки файла"),
                    MessageKind::Error);
        return;
    }
    // Until setPage() has handed out the new pointer, the view on top still holds the old
    // snapshot, so that one is deleted last. From here on the form owns opened.
    TabletDevice_Data *previous = data;
    data = opened;
    ui->ed_filename->setText(path);
    setPage(CurrentPage);
    delete previous;
}

void FileForm::exportFile()
{
    if (!data) {
        showMessage(QStringLiteral("Файл не выбран. Необходимо открыть файл регистратора."),
                    MessageKind::Information);
        return;
    }
    Settings &settings = Settings::instance();
    lastDir = settings.saveDir;
    const QString pdfFilter = QStringLiteral("Pdf (*.pdf)");
    const QString csvFilter = QObject::tr("Таблица") + QStringLiteral(" (*.csv)");
    QString chosenFilter;
    QString path = DialogSeam::instance().saveFileName(nullptr, QObject::tr("Сохранить файл"), lastDir,
                                                       pdfFilter + QStringLiteral(";;") + csvFilter,
                                                       &chosenFilter);
    if (path.isEmpty())
        return;
    lastDir = parentDirPath(path);
    settings.setSaveDir(lastDir);

    // The writer follows the name's ending in any case. The dialog only confirmed the name
    // as typed, so a longer name that is taken is asked about here.
    bool suffixAdded = false;
    // path is passed as a variable because the call may lengthen it; suffixAdded then tells that
    // it is no longer the name the dialog confirmed.
    const SaveFormat format = chooseSaveFormat(path, chosenFilter, {SaveFormat::Pdf, SaveFormat::Csv},
                                               suffixAdded);
    if (suffixAdded && nameTaken(path)
        && !askYes(QObject::tr("Файл %1 уже существует.\nЗаменить?").arg(QFileInfo(path).fileName())))
        return;
    // The text returned is the error to show; an empty one means the file was saved.
    const QString error = saveUnderChosenName(*data, format, path);
    if (error.isEmpty())
        showMessage(QObject::tr("Сохранение завершено"), MessageKind::Information);
    else
        showMessage(error, MessageKind::Error);
}
