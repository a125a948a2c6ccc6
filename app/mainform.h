#pragma once

#include <QMainWindow>

#include <initializer_list>

class CompatibilityForm;
class DeviceForm;
class FileForm;
class MeasurementForm;
class PasswordForm;
class ProgVersionForm;
class QAction;
class SupportedListForm;
class VendorForm;

namespace Ui {
class MainForm;
}

// The main window: a stack of the logger panel (page 0) and the file form (page 1), the menus
// that choose their pages and run their commands, the preferences and the information
// windows, which it owns with the session password window.
class MainForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainForm(QWidget *parent = nullptr);
    ~MainForm() override;

    // For tests: what the window holds.
    DeviceForm *devicePanel() const { return deviceForm; }
    FileForm *filePanel() const { return fileForm; }
    QWidget *progVersionWindow() const;
    QWidget *supportedListWindow() const;
    QWidget *measurementWindow() const;
    QWidget *vendorWindow() const;
    QWidget *compatibilityWindow() const;
    QWidget *passwordWindow() const;

private slots:
    void on_a_device_short_triggered(bool checked);
    void on_a_device_state_triggered(bool checked);
    void on_a_device_curve_triggered(bool checked);
    void on_a_device_newMission_triggered(bool checked);
    void on_a_device_stopMission_triggered(bool checked);
    void on_a_device_save_triggered(bool checked);
    void on_a_device_autoProg_triggered(bool checked);
    void on_a_file_open_triggered(bool checked);
    void on_a_file_info_triggered(bool checked);
    void on_a_file_curve_triggered(bool checked);
    void on_a_file_export_triggered(bool checked);
    void on_a_file_processing_triggered(bool checked);
    void on_a_file_validation_triggered(bool checked);
    void on_a_sensType_vl_triggered(bool checked);
    void on_a_temperature_d1_triggered(bool checked);
    void on_a_temperature_d2_triggered(bool checked);
    void on_a_temperature_d3_triggered(bool checked);
    void on_a_temperature_p1_triggered(bool checked);
    void on_a_temperature_p2_triggered(bool checked);
    void on_a_temperature_p3_triggered(bool checked);
    void on_a_temperature_p4_triggered(bool checked);
    void on_a_humidity_p1_triggered(bool checked);
    void on_a_humidity_p2_triggered(bool checked);
    void on_a_humidity_p3_triggered(bool checked);
    void on_a_humidity_p4_triggered(bool checked);
    void on_a_autoiSave_addComment_triggered(bool checked);
    void on_a_password_enable_triggered(bool checked);
    void on_a_password_set_triggered(bool checked);
    void on_a_pdf_black_triggered(bool checked);
    void on_a_pdf_colourful_triggered(bool checked);
    void on_a_info_progVersion_triggered(bool checked);
    void on_a_info_supportedDevice_triggered(bool checked);
    void on_a_info_measurement_triggered(bool checked);
    void on_a_info_vendor_triggered(bool checked);
    void on_a_info_compatibility_triggered(bool checked);
    void on_a_language_en_triggered(bool checked);
    void on_a_language_ru_triggered(bool checked);

private:
    void uncheckPageActions();
    void setDeviceActionsEnabled(bool enabled);
    // The page steps: the stack's side, the enabled commands, the check marks, the page codes.
    // filePage < 0: the logger side with devicePage; else the file side with filePage.
    void selectPage(QAction *action, int devicePage, int filePage, bool exportEnabled);
    // Checks chosen and unchecks the other members of its group.
    static void checkOnly(QAction *chosen, std::initializer_list<QAction *> group);
    // Both sides show their current page anew.
    void refreshPages();
    void setTemperatureUnit(QAction *action, int unit);
    void setTemperatureDecimals(QAction *action, int index);
    void setHumidityDecimals(QAction *action, int index);
    void setPdfColour(QAction *action, int colour);
    void setLanguage(QAction *action, int language);
    // One warning naming the settings file when a setter could not write it.
    static void warnIfNotWritten(bool written);
    void applyStoredSettings();

    DeviceForm *deviceForm = nullptr;
    FileForm *fileForm = nullptr;
    ProgVersionForm *progVersionForm = nullptr;
    SupportedListForm *supportedListForm = nullptr;
    MeasurementForm *measurementForm = nullptr;
    VendorForm *vendorForm = nullptr;
    CompatibilityForm *compatibilityForm = nullptr;
    PasswordForm *passwordForm = nullptr;
    Ui::MainForm *ui = nullptr;
};
