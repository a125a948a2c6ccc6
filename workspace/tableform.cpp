/*
 * Copies a logger's alarm log into a read-only table widget. setDevice stores the pointer, empties
 * the view and calls fill only for a logger with such a log. The update button merely emits a
 * signal.
 */
#include "workspace/tableform.h"

#include "devices/tabletdevice.h"
#include "workspace/viewparts.h"
#include "ui_tableform.h"

#include <QTableWidgetItem>

TableForm::TableForm(QWidget *parent) : QWidget(parent), ui(new Ui::TableForm)
{
    ui->setupUi(this);
    ui->tb_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

TableForm::~TableForm()
{
    delete ui;
}

void TableForm::setDevice(TabletDevice *newDevice)
{
    device = newDevice;
    clear();
    if (device && device->hasAlarmLog())
        fill();
}

void TableForm::clear()
{
    ui->tb_table->clear();
    ui->tb_table->setRowCount(0);
    ui->tb_table->setColumnCount(0);
    ui->bt_update->setVisible(device && device->isDevice() && device->hasAlarmLog());
}

// Needs a device and an emptied table: rows are appended to those present, so calling it twice
// without clear doubles them.
void TableForm::fill()
{
    ui->bt_update->setVisible(device->isDevice());
    const QVector<QVector<QString>> *table = device->alarmLog();
    if (!table || table->isEmpty())
        return;
    const QVector<QString> &header = table->first();
    const int columns = header.size();
    ui->tb_table->setColumnCount(columns);
    for (int j = 0; j < columns; ++j)
        ui->tb_table->setHorizontalHeaderItem(j, tableCell(header.at(j)));
    // Row 0 became the headers, so data start at 1.
    for (int r = 1; r < table->size(); ++r) {
        const QVector<QString> &row = table->at(r);
        const int at = ui->tb_table->rowCount();
        ui->tb_table->insertRow(at);
        // Cells beyond the header's columns are dropped; with 4 headers, a row of 3 leaves its
        // last cell empty.
        const int used = qMin(columns, row.size());
        for (int j = 0; j < used; ++j)
            ui->tb_table->setItem(at, j, tableCell(row.at(j)));
    }
    // Columns as wide as their texts, so that no time is cut short.
    ui->tb_table->resizeColumnsToContents();
}

void TableForm::on_bt_update_clicked()
{
    emit sg_updateDevice();
}
