#pragma once

#include <QDate>
#include <QWidget>

namespace Ui {
class CalendarForm;
}

// Picks the start date of a mission's measurements on a month calendar. The owner opens it
// with showWithDate() and takes the choice from sg_endEdit(); "Отмена", Escape and the
// title-bar close hide it without a signal.
class CalendarForm : public QWidget
{
    Q_OBJECT

public:
    static const QDate firstDate; // 2000-01-01
    static const QDate lastDate;  // 2099-12-31

    explicit CalendarForm(QWidget *parent = nullptr);
    ~CalendarForm() override;

    // Selects date (an invalid date: today on the program's clock; outside the calendar's
    // range: the nearer bound), shows its month and the window. Does not wait.
    void showWithDate(const QDate &date);

signals:
    void sg_endEdit(QDate date);

private slots:
    void on_bt_ok_clicked();
    void on_bt_cancel_clicked();

private:
    Ui::CalendarForm *ui;
};
