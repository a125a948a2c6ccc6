/*
 * Checks files chosen by the user and shows one numbered row per file with its verdict. Both
 * buttons start their dialog at the folder kept in the settings, and a cancelled dialog returns
 * before the table or the setting is touched. After a choice the old rows go, the folder is
 * stored, and each path passes through addFileRow(), which picks the verdict, to addRow(), which
 * shows it.
 */
#include "processing/checkfileform.h"

#include "documents/datafile.h"
#include "foundation/filepaths.h"
#include "foundation/settings.h"
#include "foundation/widgets/dialogseam.h"
#include "foundation/widgets/messages.h"
#include "processing/filechoice.h"
#include "ui_checkfileform.h"
#include "workspace/viewparts.h"

#include <QFile>
#include <QTableWidgetItem>

CheckFileForm::CheckFileForm(QWidget *parent) : QWidget(parent), ui(new Ui::CheckFileForm)
{
    ui->setupUi(this);
    ui->tb_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    clearTable();
}

CheckFileForm::~CheckFileForm()
{
    delete ui;
}

QTableWidget *CheckFileForm::table() const
{
    return ui->tb_table;
}

void CheckFileForm::clearTable()
{
    QTableWidget *t = ui->tb_table;
    // clear() drops the header items too, so the loop below sets them again; it also takes a
    // widened verdict column back to 200.
    t->clear();
    t->setRowCount(0);
    t->setColumnCount(3);
    const int widths[3] = {50, 500, 200};
    const QString headers[3] = {QString(), QObject::tr("Файл"), QObject::tr("Подпись")};
    for (int c = 0; c < 3; ++c) {
        t->setColumnWidth(c, widths[c]);
        t->setHorizontalHeaderItem(c, tableCell(headers[c]));
    }
}

void CheckFileForm::addFileRow(const QString &name, const QByteArray &nativePath)
{
    // Only a denied read gets its own text; every other result except success, a failed open
    // included, shows the signature as invalid.
    vl::OpenFailure failure = vl::OpenFailure::None;
    if (isDataFile(nativePath, &failure))
        addRow(name, QObject::tr("Подпись подтверждена"));
    else if (failure == vl::OpenFailure::Denied)
        addRow(name, fileReadRefusedText());
    else
        addRow(name, QObject::tr("Подпись недействительна"));
}

void CheckFileForm::addRow(const QString &name, const QString &verdict)
{
    QTableWidget *t = ui->tb_table;
    // The count before the insertion is the new row's index: the first row has index 0 and shows
    // 1.
    const int row = t->rowCount();
    t->insertRow(row);
    t->setItem(row, 0, tableCell(QString::number(row + 1)));
    t->setItem(row, 1, tableCell(name));
    t->setItem(row, 2, tableCell(verdict));
    // The verdict column widens to its longest verdict, so that none is cut short. The grid
    // line takes a pixel of the column; a verdict one pixel short would wrap its last word
    // away.
    const int verdictWidth = t->sizeHintForIndex(t->model()->index(row, 2)).width() + (t->showGrid() ? 1 : 0);
    // The column only grows: a need of 231 widens 200 to 231, and a later need of 150 leaves it
    // there.
    if (verdictWidth > t->columnWidth(2))
        t->setColumnWidth(2, verdictWidth);
}

void CheckFileForm::on_check_file_clicked()
{
    Settings &settings = Settings::instance();
    lastDir = settings.checkDir;
    const QString path = DialogSeam::instance().openFileName(this, QObject::tr("Открыть файл"), lastDir,
                                                             dataFileFilter());
    if (path.isEmpty())
        return;
    clearTable();
    // Set before the row is added, because the shown name is made relative to it.
    lastDir = parentDirPath(path);
    settings.setCheckDir(lastDir);
    addFileRow(relativeFilePath(lastDir, path), QFile::encodeName(path));
}

void CheckFileForm::on_check_folder_clicked()
{
    Settings &settings = Settings::instance();
    lastDir = settings.checkDir;
    const QString folder = DialogSeam::instance().existingDirectory(
        this, QObject::tr("Выбор папки"), lastDir, QFileDialog::DontResolveSymlinks);
    if (folder.isEmpty())
        return;
    clearTable();
    lastDir = folder;
    settings.setCheckDir(lastDir);
    // Each file read by the bytes of its name, which reach names in any encoding.
    bool listed = false;
    const QList<QByteArray> files = regularFilesIn(folder, &listed);
    // Tells an unreadable folder from one with no files to list, which leaves the table empty
    // without a message.
    if (!listed) {
        showMessage(folderUnlistedText(folder), MessageKind::Error);
        return;
    }
    // The paths are absolute, so a slash is always found: "/data/a.vld" is shown as "a.vld".
    for (const QByteArray &path : files)
        addFileRow(shownFileName(path.mid(path.lastIndexOf('/') + 1)), path);
}
