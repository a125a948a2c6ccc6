#pragma once

#include "app/weblinks.h"

#include <QVector>
#include <QWidget>

class QListWidgetItem;

namespace Ui {
class SupportedListForm;
}

// The supported logger models; each opens its chip's product page, or the catalogue where
// the chip has none. A window of its own, hidden by "Закрыть".
class SupportedListForm : public QWidget
{
    Q_OBJECT

public:
    explicit SupportedListForm(QWidget *parent = nullptr);
    ~SupportedListForm() override;

    // The rows of the list, in its order.
    const QVector<weblinks::Model> &models() const { return devices; }

private slots:
    void on_bt_close_clicked();
    void on_list_support_itemDoubleClicked(QListWidgetItem *item);
    void on_bt_openOnSite_clicked();

private:
    Ui::SupportedListForm *ui;
    QVector<weblinks::Model> devices;
};
