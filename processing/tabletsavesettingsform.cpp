/*
 * Edits the autosave formats and folder, with the widgets as a draft and settings as the applied
 * record. open() fills the widgets from the record, and Apply copies them back, stores the record
 * and emits the signal. checkPath() guards both Apply and opening the folder; it may rewrite the
 * path field, so the field has to be read after it.
 */
#include "processing/tabletsavesettingsform.h"

#include "foundation/settings.h"
#include "foundation/widgets/dialogseam.h"
#include "foundation/widgets/messages.h"
#include "foundation/widgets/openfolder.h"
#include "foundation/widgets/settingswarning.h"

#include "ui_tabletsavesettingsform.h"

#include <QDir>

TabletSaveSettingsForm::TabletSaveSettingsForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TabletSaveSettingsForm)
{
    ui->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    defaultPath = QDir::homePath() + QStringLiteral("/VLStation/Autosave");
    settings = Settings::instance().saveSettings;
    // An empty path needs its own test because QDir takes it as the working folder, which would
    // pass exists(). The fallback changes only this copy until Apply stores it.
    if (settings.path.isEmpty() || !QDir(settings.path).exists())
        settings.path = defaultPath;
}

TabletSaveSettingsForm::~TabletSaveSettingsForm()
{
    delete ui;
}

void TabletSaveSettingsForm::open()
{
    settingsToUi();
    show();
}

void TabletSaveSettingsForm::settingsToUi()
{
    ui->cb_vldFlag->setChecked(settings.vld);
    ui->cb_pdfFlag->setChecked(settings.pdf);
    ui->cb_csvFlag->setChecked(settings.csv);
    ui->ed_path->setText(settings.path);
}

void TabletSaveSettingsForm::settingsFromUi()
{
    settings.vld = ui->cb_vldFlag->isChecked();
    settings.pdf = ui->cb_pdfFlag->isChecked();
    settings.csv = ui->cb_csvFlag->isChecked();
    settings.path = ui->ed_path->text();
}

bool TabletSaveSettingsForm::checkPath()
{
    const QString path = ui->ed_path->text();
    // The default folder passes without a question even if missing; on_bt_openPath_clicked()
    // creates it when needed.
    if (path == defaultPath)
        return true;
    // An empty text would name the working folder; it is taken as a folder that is missing.
    if (!path.isEmpty() && QDir(path).exists())
        return true;
    if (!askYes(QObject::tr("Путь `%1` не существует.\nСоздать?").arg(path)))
        return false;
    // A relative path is pinned to the current working folder: "logs" under /data becomes
    // /data/logs, and that full path goes into the field. An empty text skips creation and leads
    // to the offer of the default folder.
    const QString absolute = QDir(path).absolutePath();
    if (!path.isEmpty() && QDir().mkpath(absolute)) {
        ui->ed_path->setText(absolute);
        return true;
    }
    if (!askYes(QObject::tr("Не удалось создать путь!\nВернуть путь по умолчанию?")))
        return false;
    ui->ed_path->setText(defaultPath);
    return true;
}

void TabletSaveSettingsForm::on_bt_changePath_clicked()
{
    const QString dir = DialogSeam::instance().existingDirectory(
        this, QObject::tr("Выбор папки"), ui->ed_path->text(), QFileDialog::DontResolveSymlinks);
    // A cancelled folder dialog returns an empty string, which must not erase the path.
    if (!dir.isEmpty())
        ui->ed_path->setText(dir);
}

void TabletSaveSettingsForm::on_bt_openPath_clicked()
{
    if (!checkPath())
        return;
    const QString path = ui->ed_path->text();
    const QDir dir(path);
    if (!dir.exists() && !QDir().mkpath(dir.absolutePath())) {
        showMessage(QObject::tr("Ошибка: Путь `%1` не доступен!").arg(path), MessageKind::Error);
        return;
    }
    openFolder(dir.absolutePath());
}

void TabletSaveSettingsForm::on_bt_apply_clicked()
{
    if (!checkPath())
        return;
    settingsFromUi();
    // The signal is sent whether or not the write succeeded, since settings already holds the new
    // values.
    const bool written = Settings::instance().setSaveSettings(settings);
    hide();
    emit sg_settingsDone();
    if (!written)
        showSettingsNotWritten(Settings::instance().filePath(), Settings::instance().lastSaveTooLarge(),
                               Settings::instance().lastSaveNotSynced());
}

void TabletSaveSettingsForm::on_bt_cancel_clicked()
{
    // Draft edits stay in the widgets until the next open() overwrites them from settings.
    hide();
}
