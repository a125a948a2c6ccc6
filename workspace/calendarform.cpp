#include "workspace/calendarform.h"

#include "ui_calendarform.h"

#include "foundation/core/wallclock.h"

#include <QShortcut>

const QDate CalendarForm::firstDate(2000, 1, 1);
const QDate CalendarForm::lastDate(2099, 12, 31);

CalendarForm::CalendarForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::CalendarForm)
{
    ui->setupUi(this);
    // Enter or a double-click on a day finishes the choice; Escape cancels.
    connect(ui->calendarWidget, &QCalendarWidget::activated, this, &CalendarForm::on_bt_ok_clicked);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &CalendarForm::on_bt_cancel_clicked);
}

CalendarForm::~CalendarForm()
{
    delete ui;
}

void CalendarForm::showWithDate(const QDate &date)
{
    // The calendar ignores an invalid date and would keep what an earlier use selected.
    QDate chosen = date.isValid() ? date : vl::localNow().date();
    chosen = qBound(firstDate, chosen, lastDate);
    ui->calendarWidget->setSelectedDate(chosen);
    ui->calendarWidget->setCurrentPage(chosen.year(), chosen.month());
    ui->calendarWidget->setFocus();
    show();
}

void CalendarForm::on_bt_ok_clicked()
{
    emit sg_endEdit(ui->calendarWidget->selectedDate());
    hide();
}

void CalendarForm::on_bt_cancel_clicked()
{
    hide();
}
