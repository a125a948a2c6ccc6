#include "app/progversionform.h"

#include "ui_progversionform.h"

#include "foundation/programinfo.h"

namespace {
// The date on which version 1.17 was built.
const char *const buildDate = "2024-02-27";
} // namespace

ProgVersionForm::ProgVersionForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ProgVersionForm)
{
    ui->setupUi(this);
    ui->lb_version_value->setText(QString::fromLatin1(programinfo::version));
    ui->lb_buildDT_value->setText(QString::fromLatin1(buildDate));
}

ProgVersionForm::~ProgVersionForm()
{
    delete ui;
}

void ProgVersionForm::on_bt_close_clicked()
{
    hide();
}
