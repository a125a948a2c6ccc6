#pragma once

#include "foundation/tabletprogsettings.h"

#include <QWidget>

class QModelIndex;

namespace Ui {
class TabletProgSettingsPoolForm;
}

// The named sets of programming parameters kept in the settings file: lists them in their
// stored order (row i is the set at i), saves a record under a name, loads a set back,
// deletes sets and moves them up and down. The programming settings editor owns it and
// opens it in save mode with a record or in load mode without one.
class TabletProgSettingsPoolForm : public QWidget
{
    Q_OBJECT

public:
    explicit TabletProgSettingsPoolForm(QWidget *parent = nullptr);
    ~TabletProgSettingsPoolForm() override;

    // settings given: save mode, offering to store a copy of it; null: load mode.
    void open(const TabletProgSettings *settings);

signals:
    // After a save or a load; settingsPtr points at a member, so receivers copy at once.
    void sg_done(const TabletProgSettings *settingsPtr);

private slots:
    void on_list_settingsList_clicked(const QModelIndex &item);
    void on_bt_up_clicked();
    void on_bt_down_clicked();
    void on_bt_del_clicked();
    void on_bt_save_clicked();
    void on_bt_load_clicked();
    void on_bt_cancel_clicked();

private:
    void move(bool down);

    Ui::TabletProgSettingsPoolForm *ui;
    TabletProgSettings settings;
};
