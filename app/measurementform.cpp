/*
 * Builds the window from its form; closing only hides it, ready to be shown again.
 */
#include "app/measurementform.h"

#include "ui_measurementform.h"

MeasurementForm::MeasurementForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::MeasurementForm)
{
    ui->setupUi(this);
}

MeasurementForm::~MeasurementForm()
{
    delete ui;
}

void MeasurementForm::on_bt_close_clicked()
{
    hide();
}
