#pragma once

#include "foundation/tabletsavesettings.h"

#include <QString>
#include <QWidget>

namespace Ui {
class TabletSaveSettingsForm;
}

// The autosave settings of automatic processing: the formats each logger is saved in and
// the folder. Apply checks the folder (offering to create it), keeps the record in settings,
// stores it in the settings file and emits sg_settingsDone().
class TabletSaveSettingsForm : public QWidget
{
    Q_OBJECT

public:
    explicit TabletSaveSettingsForm(QWidget *parent = nullptr);
    ~TabletSaveSettingsForm() override;

    // Shows settings in the widgets and the window.
    void open();
    // Tests the folder in the path field, asking to create it; false: the caller stops.
    bool checkPath();
    void settingsToUi();
    void settingsFromUi();

    // The applied record; the folder is the default one when the stored folder is empty or
    // missing.
    TabletSaveSettings settings;
    QString defaultPath;

signals:
    void sg_settingsDone();

private slots:
    void on_bt_changePath_clicked();
    void on_bt_openPath_clicked();
    void on_bt_apply_clicked();
    void on_bt_cancel_clicked();

private:
    Ui::TabletSaveSettingsForm *ui;
};
