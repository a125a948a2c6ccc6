/*
 * Copies the models from weblinks once and fills the list in the same order, so a list row is also
 * an index into devices.
 */
#include "app/supportedlistform.h"

#include "ui_supportedlistform.h"

#include <QDesktopServices>
#include <QUrl>

SupportedListForm::SupportedListForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::SupportedListForm)
    , devices(weblinks::models())
{
    ui->setupUi(this);
    // A leftover row from the form would shift the indices.
    ui->list_support->clear();
    for (const weblinks::Model &model : devices)
        ui->list_support->addItem(model.name);
}

SupportedListForm::~SupportedListForm()
{
    delete ui;
}

void SupportedListForm::on_bt_close_clicked()
{
    hide();
}

void SupportedListForm::on_list_support_itemDoubleClicked(QListWidgetItem *item)
{
    Q_UNUSED(item);
    const int row = ui->list_support->currentRow();
    if (row < 0 || row >= devices.size())
        return;
    const QString url = devices.at(row).url;
    // DI-1H, for example, has an empty url and opens the catalogue.
    QDesktopServices::openUrl(QUrl(url.isEmpty() ? weblinks::catalogue() : url));
}

void SupportedListForm::on_bt_openOnSite_clicked()
{
    QDesktopServices::openUrl(QUrl(weblinks::catalogue()));
}
