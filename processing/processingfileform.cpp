#include "processing/processingfileform.h"

#include "documents/datafile.h"
#include "documents/savebyformat.h"
#include "documents/tabletdevice_data.h"
#include "foundation/core/newfile.h"
#include "foundation/core/regularfile.h"
#include "foundation/filepaths.h"
#include "foundation/settings.h"
#include "foundation/widgets/dialogseam.h"
#include "foundation/widgets/messages.h"
#include "foundation/widgets/openfolder.h"
#include "processing/filechoice.h"
#include "ui_processingfileform.h"
#include "workspace/viewparts.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTableWidgetItem>
#include <QUrl>

#include <memory>

ProcessingFileForm::ProcessingFileForm(QWidget *parent) : QWidget(parent), ui(new Ui::ProcessingFileForm)
{
    ui->setupUi(this);
    on_bt_clear_clicked();
    defaultOutPath = QDir::homePath() + QStringLiteral("/VLStation/Autosave");
    settings = Settings::instance().processingSettings;
    if (settings.outPath.isEmpty() || !QFileInfo(settings.outPath).isDir())
        settings.outPath = defaultOutPath;
    toUi();
}

ProcessingFileForm::~ProcessingFileForm()
{
    delete ui;
}

QTableWidget *ProcessingFileForm::table() const
{
    return ui->tb_table;
}

void ProcessingFileForm::toUi()
{
    ui->cb_pdfFlag->setChecked(settings.pdf);
    ui->cb_csvFlag->setChecked(settings.csv);
    ui->ed_outPath->setText(settings.outPath);
}

void ProcessingFileForm::fromUi()
{
    settings.pdf = ui->cb_pdfFlag->isChecked();
    settings.csv = ui->cb_csvFlag->isChecked();
    settings.outPath = ui->ed_outPath->text();
    Settings::instance().setProcessingSettings(settings);
}

bool ProcessingFileForm::checkOutPath()
{
    const QString path = ui->ed_outPath->text();
    // The default folder counts as usable unseen; it is made when a command needs it.
    if (path == defaultOutPath || QFileInfo(path).isDir())
        return true;
    if (!askYes(QObject::tr("Путь для формирования файлов `%1` не существует.\nСоздать?").arg(path)))
        return false;
    const QString absolute = QDir(path).absolutePath();
    if (QDir().mkpath(absolute)) {
        ui->ed_outPath->setText(absolute);
        return true;
    }
    if (!askYes(QObject::tr("Не удалось создать путь!\nВернуть путь по умолчанию?")))
        return false;
    ui->ed_outPath->setText(defaultOutPath);
    return true;
}

bool ProcessingFileForm::makeOutPath()
{
    const QString path = ui->ed_outPath->text();
    if (QFileInfo(path).isDir() || QDir().mkpath(QDir(path).absolutePath()))
        return true;
    showMessage(QObject::tr("Ошибка: Путь `%1` не доступен!").arg(path), MessageKind::Error);
    return false;
}

void ProcessingFileForm::addRow(const QString &source, const QString &result, const QString &resultTip)
{
    QTableWidget *t = ui->tb_table;
    const int row = t->rowCount();
    t->insertRow(row);
    t->setItem(row, 0, tableCell(source));
    QTableWidgetItem *cell = tableCell(result);
    // The tip shows the whole result too: the column may cut it short.
    if (!resultTip.isEmpty())
        cell->setToolTip(result + QLatin1Char('\n') + resultTip);
    t->setItem(row, 1, cell);
}

void ProcessingFileForm::on_bt_clear_clicked()
{
    QTableWidget *t = ui->tb_table;
    t->clear();
    t->setRowCount(0);
    t->setColumnCount(2);
    t->setColumnWidth(0, 500);
    t->setColumnWidth(1, 300);
    t->setHorizontalHeaderItem(0, tableCell(QObject::tr("Файл")));
    t->setHorizontalHeaderItem(1, tableCell(QObject::tr("Преобразован в")));
}

void ProcessingFileForm::on_bt_changePath_clicked()
{
    const QString folder = DialogSeam::instance().existingDirectory(
        this, QObject::tr("Выбор папки"), ui->ed_outPath->text(), QFileDialog::DontResolveSymlinks);
    if (!folder.isEmpty())
        ui->ed_outPath->setText(folder);
}

void ProcessingFileForm::on_bt_openPath_clicked()
{
    if (!checkOutPath())
        return;
    fromUi();
    if (!makeOutPath())
        return;
    openFolder(QDir(ui->ed_outPath->text()).absolutePath());
}

void ProcessingFileForm::on_bt_procFile_clicked()
{
    if (!checkOutPath())
        return;
    const QString path = DialogSeam::instance().openFileName(this, QObject::tr("Открыть файл"),
                                                             settings.lastSourceDir, dataFileFilter());
    if (path.isEmpty())
        return;
    fromUi();
    settings.lastSourceDir = parentDirPath(path);
    Settings::instance().setProcessingSettings(settings);
    if (!settings.pdf && !settings.csv) {
        showMessage(QObject::tr("Ошибка: Не выбран целевой формат преобразования файла."), MessageKind::Error);
        return;
    }
    if (!makeOutPath())
        return;
    convertFile(path, true);
}

void ProcessingFileForm::on_bt_procFolder_clicked()
{
    if (!checkOutPath())
        return;
    const QString folder = DialogSeam::instance().existingDirectory(
        this, QObject::tr("Выбор папки"), settings.lastSourceDir, QFileDialog::DontResolveSymlinks);
    if (folder.isEmpty())
        return;
    fromUi();
    settings.lastSourceDir = folder;
    Settings::instance().setProcessingSettings(settings);
    if (!settings.pdf && !settings.csv) {
        showMessage(QObject::tr("Ошибка: Не выбран целевой формат преобразования файлов."), MessageKind::Error);
        return;
    }
    if (!makeOutPath())
        return;
    // Listed once: what this run writes into the folder is not converted by it.
    // Each file by the bytes of its name, which reach names in any encoding.
    bool listed = false;
    const QList<QByteArray> sources = regularFilesIn(folder, &listed);
    if (!listed) {
        showMessage(folderUnlistedText(folder), MessageKind::Error);
        return;
    }
    for (const QByteArray &path : sources) {
        if (!convertSource(path, false))
            break;
    }
}

bool ProcessingFileForm::convertFile(const QString &source, bool singleFile)
{
    return convertSource(QFile::encodeName(source), singleFile);
}

bool ProcessingFileForm::convertSource(const QByteArray &source, bool singleFile)
{
    // The targets are named after the source's own file name, so they stay in the output
    // folder whatever the source's path holds. The row shows that name (each source lies
    // directly in the folder the rows are of).
    QByteArray base = source.mid(source.lastIndexOf('/') + 1);
    const QString rowName = shownFileName(base);
    vl::OpenFailure failure = vl::OpenFailure::None;
    std::unique_ptr<TabletDevice_Data> data(openDataFile(source, &failure));
    if (!data) {
        // A file that may not be read may be a data file under any name: it gets its row. A
        // damaged data file in a folder run still gets its row; other files do not.
        if (failure == vl::OpenFailure::Denied)
            addRow(rowName, fileReadRefusedText());
        else if (singleFile || source.toLower().endsWith(".vld"))
            addRow(rowName, QObject::tr("Файл не распознан."));
        return true;
    }
    const int dot = base.lastIndexOf('.');
    if (dot >= 0)
        base.truncate(dot);

    struct Step
    {
        bool on;
        const char *name;
        SaveFormat format;
    };
    const Step steps[2] = {{settings.pdf, "PDF", SaveFormat::Pdf}, {settings.csv, "CSV", SaveFormat::Csv}};
    QString result;
    // A file in place whose folder may not have reached the disk: the row's short mark, and
    // what it means on the cell's tip.
    QString tip;
    for (const Step &step : steps) {
        if (!step.on)
            continue;
        if (!result.isEmpty())
            result += QLatin1Char(' ');
        result += QLatin1String(step.name);
        switch (writeTarget(*data, base + '.' + saveFormatSuffix(step.format).toLatin1(), step.format)) {
        case Outcome::Written:
            break;
        case Outcome::Replaced:
            result += QObject::tr("(замена)");
            break;
        case Outcome::Skipped:
            result += QObject::tr("(пропуск)");
            break;
        case Outcome::Failed:
            result += QObject::tr("(ошибка)");
            break;
        case Outcome::TooLong:
            result += QObject::tr("(слишком длинное имя)");
            break;
        case Outcome::NotSynced:
            result += QObject::tr("(папка не записана)");
            tip = QObject::tr("Файл сохранён, но его папку не удалось записать на диск: сбой питания может "
                              "отменить сохранение.");
            break;
        case Outcome::Aborted:
            result += QObject::tr("(прервано)");
            addRow(rowName, result, tip);
            return false;
        }
    }
    addRow(rowName, result, tip);
    return true;
}

namespace {

// The target's bytes under a scratch name of the output folder.
bool writeScratch(TabletDevice_Data &data, SaveFormat format, const QDir &folder,
                  std::unique_ptr<NewFile> &written)
{
    written = std::make_unique<NewFile>(folder.absolutePath());
    return writeSaveFormat(data, format, written->scratchPath()).isEmpty();
}

} // namespace

ProcessingFileForm::Outcome ProcessingFileForm::writeTarget(TabletDevice_Data &data, const QByteArray &fileName,
                                                            SaveFormat format)
{
    const QDir folder(settings.outPath);
    QByteArray target = QFile::encodeName(folder.absolutePath());
    if (!target.endsWith('/'))
        target += '/';
    target += fileName;
    // Nothing stands under a name longer than a name may be, and nothing can be made there.
    if (vl::nameKind(target) == vl::NameKind::TooLong)
        return Outcome::TooLong;
    std::unique_ptr<NewFile> written;
    for (;;) {
        if (nameTaken(target)) {
            // A data file is never replaced by a conversion, whatever the user would answer.
            if (isDataFile(target))
                return Outcome::Skipped;
            const QStringList buttons{QObject::tr("Заменить"), QObject::tr("Пропустить"), QObject::tr("Прервать")};
            const int answer = askChoice(QObject::tr("Действие"),
                                         QObject::tr("Файл %1 уже существует!").arg(shownFileName(fileName)),
                                         buttons, 0);
            if (answer == 1)
                return Outcome::Skipped;
            if (answer != 0)
                return Outcome::Aborted;
            // The question ran an event loop: the name may have become a data file meanwhile.
            if (isDataFile(target))
                return Outcome::Skipped;
            // Whatever the encoding of its name, the file is written whole under a scratch
            // name (or the one already written), then put in the target's place in one
            // rename, only when the target is a regular file (or a link to one) it may write.
            if (!written && !writeScratch(data, format, folder, written))
                return Outcome::Failed;
            switch (written->replace(target)) {
            case NewFile::Result::Published:
                return Outcome::Replaced;
            case NewFile::Result::Failed:
                return written->notSynced() ? Outcome::NotSynced : Outcome::Failed;
            case NewFile::Result::Taken:
                // Gone, and taken again while the file was written: asked about anew.
                continue;
            }
        }
        // A new target: written once under a scratch name, then named only if the name is
        // still free.
        if (!written && !writeScratch(data, format, folder, written))
            return Outcome::Failed;
        switch (written->publishAs(target)) {
        case NewFile::Result::Published:
            return Outcome::Written;
        case NewFile::Result::Failed:
            return written->notSynced() ? Outcome::NotSynced : Outcome::Failed;
        case NewFile::Result::Taken:
            break;
        }
        // The name was taken while the file was written: ask about it as about any other.
    }
}
