/*
 * Shows the stored named records as a list and lets the user save, load, delete or reorder them.
 * List row i stands for the record at index i in Settings, so reordering and deleting change the
 * store first and the list only once the store has accepted. open() picks the mode and refills the
 * list; saving or loading then leaves the result in the settings member, emits its address and
 * hides the window.
 */
#include "processing/tabletprogsettingspoolform.h"

#include "ui_tabletprogsettingspoolform.h"

#include "foundation/settings.h"
#include "foundation/widgets/messages.h"
#include "foundation/widgets/settingswarning.h"

#include <QCoreApplication>

TabletProgSettingsPoolForm::TabletProgSettingsPoolForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TabletProgSettingsPoolForm)
{
    ui->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
}

TabletProgSettingsPoolForm::~TabletProgSettingsPoolForm()
{
    delete ui;
}

void TabletProgSettingsPoolForm::open(const TabletProgSettings *record)
{
    show();
    // The window is painted before the list is filled.
    QCoreApplication::processEvents();

    const bool saving = record != nullptr;
    setWindowTitle(saving ? tr("Сохранение настроек") : tr("Загрузка настроек"));

    const Settings &stored = Settings::instance();
    ui->list_settingsList->clear();
    for (int i = 0; i < stored.progSettingsCount(); ++i)
        ui->list_settingsList->addItem(stored.progSettingsAt(i).name);
    // With no row selected, Load asks for a choice and the move and delete buttons do nothing.
    ui->list_settingsList->setCurrentRow(-1);

    ui->ed_settingsName->setVisible(saving);
    ui->bt_save->setVisible(saving);
    ui->bt_load->setVisible(!saving);
    if (!saving)
        return;

    const QString name = record->name.isEmpty() ? tr("Набор настроек 1") : record->name;
    ui->ed_settingsName->setText(name);
    // Preselects the set this save would overwrite, if the name is already listed.
    for (int row = 0; row < ui->list_settingsList->count(); ++row) {
        if (ui->list_settingsList->item(row)->text() == name) {
            ui->list_settingsList->setCurrentRow(row);
            break;
        }
    }
    // The copy frees the window from the caller's record; its name is replaced only when Save is
    // pressed.
    settings = *record;
}

void TabletProgSettingsPoolForm::on_list_settingsList_clicked(const QModelIndex &item)
{
    ui->ed_settingsName->setText(item.data().toString());
}

void TabletProgSettingsPoolForm::on_bt_up_clicked() { move(false); }
void TabletProgSettingsPoolForm::on_bt_down_clicked() { move(true); }

void TabletProgSettingsPoolForm::move(bool down)
{
    const int row = ui->list_settingsList->currentRow();
    Settings &stored = Settings::instance();
    if (row < 0 || !stored.moveProgSettings(row, down))
        return;
    QListWidgetItem *item = ui->list_settingsList->takeItem(row);
    // Taking row 2 out slides old row 3 up to 2, so moving down inserts at 3, behind it; moving up
    // inserts at 1.
    const int to = down ? row + 1 : row - 1;
    ui->list_settingsList->insertItem(to, item);
    ui->list_settingsList->setCurrentRow(to);
    if (stored.lastSaveFailed())
        showSettingsNotWritten(stored.filePath(), stored.lastSaveTooLarge(), stored.lastSaveNotSynced());
}

void TabletProgSettingsPoolForm::on_bt_del_clicked()
{
    const int row = ui->list_settingsList->currentRow();
    if (row < 0 || row >= ui->list_settingsList->count())
        return;
    if (!askYes(tr("Удалить набор настроек?")))
        return;
    Settings &stored = Settings::instance();
    if (!stored.removeProgSettings(row))
        return;
    // takeItem() gives up ownership of the item, so it must be deleted here.
    delete ui->list_settingsList->takeItem(row);
    // Clears the selection so that a second press cannot delete the neighbouring set.
    ui->list_settingsList->setCurrentRow(-1);
    if (stored.lastSaveFailed())
        showSettingsNotWritten(stored.filePath(), stored.lastSaveTooLarge(), stored.lastSaveNotSynced());
}

void TabletProgSettingsPoolForm::on_bt_save_clicked()
{
    const QString name = ui->ed_settingsName->text();
    if (name.isEmpty()) {
        showMessage(tr("Необходимо ввести название для сохраняемого набора настроек."), MessageKind::Information);
        return;
    }
    settings.name = name;
    // Case counts: "Set" and "set" are two names and raise no question. Answering no keeps the
    // window open for another name.
    if (!ui->list_settingsList->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty()
        && !askYes(tr("Набор настроек с таким названием уже существует. Перезаписать?")))
        return;
    // Receivers get the record even when the file could not be written; the warning comes after
    // the window is hidden.
    const bool written = Settings::instance().storeProgSettings(settings);
    emit sg_done(&settings);
    hide();
    if (!written)
        showSettingsNotWritten(Settings::instance().filePath(), Settings::instance().lastSaveTooLarge(),
                               Settings::instance().lastSaveNotSynced());
}

void TabletProgSettingsPoolForm::on_bt_load_clicked()
{
    const int row = ui->list_settingsList->currentRow();
    if (row < 0) {
        showMessage(tr("Не выбран набор настроек для загрузки."), MessageKind::Information);
        return;
    }
    settings = Settings::instance().progSettingsAt(row);
    emit sg_done(&settings);
    hide();
}

void TabletProgSettingsPoolForm::on_bt_cancel_clicked()
{
    hide();
}
