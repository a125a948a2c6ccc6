/*
 * Builds the note window from its form, hides it on close so that it can be shown again, and
 * passes weblinks::portableReader() to the desktop's URL handler.
 */
#include "app/compatibilityform.h"

#include "ui_compatibilityform.h"

#include "app/weblinks.h"

#include <QDesktopServices>
#include <QUrl>

CompatibilityForm::CompatibilityForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::CompatibilityForm)
{
    ui->setupUi(this);
}

CompatibilityForm::~CompatibilityForm()
{
    delete ui;
}

void CompatibilityForm::on_bt_close_clicked()
{
    hide();
}

void CompatibilityForm::on_bt_openOnSite_clicked()
{
    QDesktopServices::openUrl(QUrl(weblinks::portableReader()));
}
