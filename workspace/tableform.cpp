#include "workspace/tableform.h"

TableForm::TableForm(QWidget *parent) : QWidget(parent) {}
TableForm::~TableForm() = default;
void TableForm::setDevice(TabletDevice *d) { device = d; }
void TableForm::fill() {}
void TableForm::clear() {}
void TableForm::on_bt_update_clicked() { emit sg_updateDevice(); }
