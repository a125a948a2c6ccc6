/*
 * Copies the version and build date from programinfo into two labels once, at construction;
 * closing only hides the window, so the same object can return.
 */
#include "app/progversionform.h"

#include "ui_progversionform.h"

#include "foundation/programinfo.h"

ProgVersionForm::ProgVersionForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ProgVersionForm)
{
    ui->setupUi(this);
    ui->lb_version_value->setText(QString::fromLatin1(programinfo::version));
    ui->lb_buildDT_value->setText(QString::fromLatin1(programinfo::buildDate));
}

ProgVersionForm::~ProgVersionForm()
{
    delete ui;
}

void ProgVersionForm::on_bt_close_clicked()
{
    hide();
}
