/*
 * Ties the menus to the two sides of the window. A page action goes through selectPage, which
 * changes the stack, the command states, the check marks and the forms' pages together. A unit or
 * decimals action goes through a setter that marks the choice, stores it in Settings, updates the
 * shared format object, refreshes both forms and only then warns of a failed write. At start
 * applyStoredSettings replays stored values through the same handlers, so marks, formats and
 * settings agree; it needs both forms to exist by then.
 */
#include "app/mainform.h"

#include "ui_mainform.h"

#include "app/compatibilityform.h"
#include "app/measurementform.h"
#include "app/progversionform.h"
#include "app/supportedlistform.h"
#include "app/vendorform.h"
#include "foundation/humidityformat.h"
#include "foundation/programinfo.h"
#include "foundation/settings.h"
#include "foundation/temperatureformat.h"
#include "foundation/widgets/messages.h"
#include "foundation/widgets/settingswarning.h"
#include "processing/autoprogform.h"
#include "processing/fileform.h"
#include "workspace/deviceform.h"
#include "workspace/passwordform.h"

namespace {

// The window's page stack: the logger side, then the file side.
constexpr int deviceStackPage = 0;
constexpr int fileStackPage = 1;
// The file page of an action of the logger side: none.
constexpr int noFilePage = -1;

} // namespace

MainForm::MainForm(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainForm)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("VL Station v") + QString::fromLatin1(programinfo::version));

    deviceForm = new DeviceForm(new AutoProgForm, this);
    fileForm = new FileForm(this);
    // The order of these two calls must match deviceStackPage and fileStackPage, which selectPage
    // uses as indices. The stack also becomes the parent of both forms and deletes them.
    ui->stackedWidget->addWidget(deviceForm);
    ui->stackedWidget->addWidget(fileForm);

    // Made without a parent, so these are top-level windows that Qt does not delete along with
    // this one; the destructor has to.
    progVersionForm = new ProgVersionForm;
    supportedListForm = new SupportedListForm;
    measurementForm = new MeasurementForm;
    vendorForm = new VendorForm;
    compatibilityForm = new CompatibilityForm;
    passwordForm = new PasswordForm;

    // The logger side gets its page first, because the unit and decimals handlers run by
    // applyStoredSettings ask deviceForm to show its current page again.
    on_a_device_short_triggered(false);
    applyStoredSettings();
    connect(deviceForm, &DeviceForm::sg_showStateForm, this, &MainForm::on_a_device_state_triggered);
    ui->a_password_set->setEnabled(Settings::instance().passwordEnabled);
}

// Deletes the parentless windows by hand. deviceForm and fileForm are left out on purpose: they
// belong to the stack, and a delete here would need care not to clash with Qt's own child
// deletion.
MainForm::~MainForm()
{
    delete progVersionForm;
    progVersionForm = nullptr;
    delete supportedListForm;
    supportedListForm = nullptr;
    delete measurementForm;
    measurementForm = nullptr;
    delete vendorForm;
    vendorForm = nullptr;
    delete compatibilityForm;
    compatibilityForm = nullptr;
    delete passwordForm;
    passwordForm = nullptr;
    delete ui;
}

// These accessors are defined here and not in the header, since turning the pointers into QWidget
// * needs the full classes, which the header only declares.
QWidget *MainForm::progVersionWindow() const { return progVersionForm; }
QWidget *MainForm::supportedListWindow() const { return supportedListForm; }
QWidget *MainForm::measurementWindow() const { return measurementForm; }
QWidget *MainForm::vendorWindow() const { return vendorForm; }
QWidget *MainForm::compatibilityWindow() const { return compatibilityForm; }
QWidget *MainForm::passwordWindow() const { return passwordForm; }

// Replays the stored choices through the menu handlers, so each one also passes through its
// Settings setter again. A value no case names takes the default branch: temperatureDecimals of 7
// ends as index 0, which is one decimal.
void MainForm::applyStoredSettings()
{
    const Settings &s = Settings::instance();
    if (s.language != 0)
        on_a_language_en_triggered(false);
    else
        on_a_language_ru_triggered(false);
    // setChecked emits no triggered signal, so on_a_sensType_vl_triggered does not run and nothing
    // is stored here.
    ui->a_sensType_vl->setChecked(s.sensorFamily > 0);
    switch (s.temperatureUnit) {
    case TemperatureFormat::Fahrenheit:
        on_a_temperature_d2_triggered(false);
        break;
    case TemperatureFormat::Kelvin:
        on_a_temperature_d3_triggered(false);
        break;
    default: on_a_temperature_d1_triggered(false); break;
    }
    // The stored number is an index, one less than the decimals shown: 2 selects p3, which gives
    // three decimals.
    switch (s.temperatureDecimals) {
    case 1: on_a_temperature_p2_triggered(false); break;
    case 2: on_a_temperature_p3_triggered(false); break;
    case 3: on_a_temperature_p4_triggered(false); break;
    default: on_a_temperature_p1_triggered(false); break;
    }
    switch (s.humidityDecimals) {
    case 1: on_a_humidity_p2_triggered(false); break;
    case 2: on_a_humidity_p3_triggered(false); break;
    case 3: on_a_humidity_p4_triggered(false); break;
    default: on_a_humidity_p1_triggered(false); break;
    }
    ui->a_autoiSave_addComment->setChecked(s.addComment > 0);
    if (s.pdfColour == 1)
        on_a_pdf_colourful_triggered(false);
    else
        on_a_pdf_black_triggered(false);
}

// Covers the page actions of both sides, since only one page is marked at a time across the two
// menus. A new page action has to be added here, or its mark would stay on after leaving the page.
void MainForm::uncheckPageActions()
{
    for (QAction *action : {ui->a_device_short, ui->a_device_state, ui->a_device_curve,
                            ui->a_device_autoProg, ui->a_file_info, ui->a_file_curve,
                            ui->a_file_processing, ui->a_file_validation})
        action->setChecked(false);
}

void MainForm::setDeviceActionsEnabled(bool enabled)
{
    ui->a_device_newMission->setEnabled(enabled);
    ui->a_device_stopMission->setEnabled(enabled);
    ui->a_device_save->setEnabled(enabled);
}

// A negative filePage decides the side. For the short page, filePage is -1, so the stack goes to
// index 0, the logger commands are enabled and fileForm keeps its page.
void MainForm::selectPage(QAction *action, int devicePage, int filePage, bool exportEnabled)
{
    const bool fileSide = filePage >= 0;
    ui->stackedWidget->setCurrentIndex(fileSide ? fileStackPage : deviceStackPage);
    setDeviceActionsEnabled(!fileSide);
    ui->a_file_export->setEnabled(exportEnabled);
    uncheckPageActions();
    // Comes after the unchecking, which clears this action too. It also restores the mark when the
    // user picks the page already shown, because a click toggles a checkable action off before the
    // slot runs.
    action->setChecked(true);
    // On the file side devicePage is ignored and the logger panel is told FilePage, so it learns
    // that it is no longer in front.
    deviceForm->showPage(fileSide ? DeviceForm::FilePage : devicePage);
    if (fileSide)
        fileForm->setPage(filePage);
}

void MainForm::on_a_device_short_triggered(bool)
{
    selectPage(ui->a_device_short, DeviceForm::ShortPage, noFilePage, false);
}
void MainForm::on_a_device_state_triggered(bool)
{
    selectPage(ui->a_device_state, DeviceForm::StatePage, noFilePage, false);
}
void MainForm::on_a_device_curve_triggered(bool)
{
    selectPage(ui->a_device_curve, DeviceForm::CurvePage, noFilePage, false);
}
void MainForm::on_a_device_autoProg_triggered(bool)
{
    selectPage(ui->a_device_autoProg, DeviceForm::AutoProcessingPage, noFilePage, false);
}
// The info and curve pages leave export enabled; the processing and validation pages below pass
// false and disable it.
void MainForm::on_a_file_info_triggered(bool)
{
    selectPage(ui->a_file_info, DeviceForm::FilePage, FileForm::StatePage, true);
}
void MainForm::on_a_file_curve_triggered(bool)
{
    selectPage(ui->a_file_curve, DeviceForm::FilePage, FileForm::CurvePage, true);
}
void MainForm::on_a_file_processing_triggered(bool)
{
    selectPage(ui->a_file_processing, DeviceForm::FilePage, FileForm::BatchPage, false);
}
void MainForm::on_a_file_validation_triggered(bool)
{
    selectPage(ui->a_file_validation, DeviceForm::FilePage, FileForm::SignaturePage, false);
}

// The three logger commands are passed on without a check of the side, since selectPage disables
// their actions while the file side is shown.
void MainForm::on_a_device_newMission_triggered(bool) { deviceForm->sl_startSequenceNewMission(); }
void MainForm::on_a_device_stopMission_triggered(bool) { deviceForm->sl_stopCurrentDevice(); }
void MainForm::on_a_device_save_triggered(bool) { deviceForm->sl_saveCurrentDevice(); }
void MainForm::on_a_file_export_triggered(bool) { fileForm->exportFile(); }

// Moves to the file info page first, so the file side is in front when the open step starts, then
// runs the same slot as the form's own open button.
void MainForm::on_a_file_open_triggered(bool)
{
    on_a_file_info_triggered(false);
    fileForm->on_bt_open_clicked();
}

// The chosen action must be in the group, otherwise the whole group ends up unchecked. setChecked
// does not emit triggered, so the handlers are not entered again.
void MainForm::checkOnly(QAction *chosen, std::initializer_list<QAction *> group)
{
    for (QAction *action : group)
        action->setChecked(action == chosen);
}

void MainForm::refreshPages()
{
    deviceForm->showPage(DeviceForm::CurrentPage);
    fileForm->setPage(FileForm::CurrentPage);
}

// Takes the details of the failure from the last save, so it belongs after the setter whose result
// it gets and before any further save.
void MainForm::warnIfNotWritten(bool written)
{
    if (!written)
        showSettingsNotWritten(Settings::instance().filePath(), Settings::instance().lastSaveTooLarge(),
                               Settings::instance().lastSaveNotSynced());
}

void MainForm::on_a_sensType_vl_triggered(bool checked)
{
    const bool written = Settings::instance().setSensorFamily(checked ? 1 : 0);
    refreshPages();
    warnIfNotWritten(written);
}

// The unit is applied even when the write fails: the choice then holds for this run, and the
// warning tells that it was not kept.
void MainForm::setTemperatureUnit(QAction *action, int unit)
{
    checkOnly(action, {ui->a_temperature_d1, ui->a_temperature_d2, ui->a_temperature_d3});
    const bool written = Settings::instance().setTemperatureUnit(unit);
    // Must precede refreshPages, or the pages would be drawn again with the old unit.
    TemperatureFormat::instance().unit = unit;
    refreshPages();
    warnIfNotWritten(written);
}

void MainForm::on_a_temperature_d1_triggered(bool)
{
    setTemperatureUnit(ui->a_temperature_d1, TemperatureFormat::Celsius);
}
void MainForm::on_a_temperature_d2_triggered(bool)
{
    setTemperatureUnit(ui->a_temperature_d2, TemperatureFormat::Fahrenheit);
}
void MainForm::on_a_temperature_d3_triggered(bool)
{
    setTemperatureUnit(ui->a_temperature_d3, TemperatureFormat::Kelvin);
}

void MainForm::setTemperatureDecimals(QAction *action, int index)
{
    checkOnly(action, {ui->a_temperature_p1, ui->a_temperature_p2, ui->a_temperature_p3,
                       ui->a_temperature_p4});
    const bool written = Settings::instance().setTemperatureDecimals(index);
    // The index counts from 0 and the decimals from 1: p1 stores 0 and shows one decimal, p4
    // stores 3 and shows four.
    TemperatureFormat::instance().decimals = index + 1;
    refreshPages();
    warnIfNotWritten(written);
}

void MainForm::on_a_temperature_p1_triggered(bool) { setTemperatureDecimals(ui->a_temperature_p1, 0); }
void MainForm::on_a_temperature_p2_triggered(bool) { setTemperatureDecimals(ui->a_temperature_p2, 1); }
void MainForm::on_a_temperature_p3_triggered(bool) { setTemperatureDecimals(ui->a_temperature_p3, 2); }
void MainForm::on_a_temperature_p4_triggered(bool) { setTemperatureDecimals(ui->a_temperature_p4, 3); }

void MainForm::setHumidityDecimals(QAction *action, int index)
{
    checkOnly(action, {ui->a_humidity_p1, ui->a_humidity_p2, ui->a_humidity_p3, ui->a_humidity_p4});
    const bool written = Settings::instance().setHumidityDecimals(index);
    // Same shift as for the temperature: index 2 from p3 gives three decimals.
    HumidityFormat::instance().decimals = index + 1;
    refreshPages();
    warnIfNotWritten(written);
}

void MainForm::on_a_humidity_p1_triggered(bool) { setHumidityDecimals(ui->a_humidity_p1, 0); }
void MainForm::on_a_humidity_p2_triggered(bool) { setHumidityDecimals(ui->a_humidity_p2, 1); }
void MainForm::on_a_humidity_p3_triggered(bool) { setHumidityDecimals(ui->a_humidity_p3, 2); }
void MainForm::on_a_humidity_p4_triggered(bool) { setHumidityDecimals(ui->a_humidity_p4, 3); }

// Flips the stored value and ignores the action's own state, then sets the mark from the result: a
// stored 0 becomes 1 and checked, a stored 1 becomes 0 and unchecked.
void MainForm::on_a_autoiSave_addComment_triggered(bool)
{
    Settings &s = Settings::instance();
    const bool on = s.addComment == 0;
    const bool written = s.setAddComment(on ? 1 : 0);
    ui->a_autoiSave_addComment->setChecked(on);
    warnIfNotWritten(written);
}

// Switching on opens the password window to ask for one; switching off passes null as the
// password. The flag is set before the page is refreshed, so the panel is shown again with the new
// state.
void MainForm::on_a_password_enable_triggered(bool checked)
{
    Settings &s = Settings::instance();
    s.passwordEnabled = checked;
    ui->a_password_set->setEnabled(checked);
    if (checked)
        passwordForm->show();
    else
        s.setPassword(nullptr);
    // The panel is refreshed only while it is in front. On the file side it stays on FilePage, and
    // the next logger page action calls showPage anyway.
    if (ui->stackedWidget->currentIndex() == deviceStackPage)
        deviceForm->showPage(DeviceForm::CurrentPage);
}

void MainForm::on_a_password_set_triggered(bool)
{
    passwordForm->show();
}

// Unlike the unit and decimals setters, this one refreshes no page.
void MainForm::setPdfColour(QAction *action, int colour)
{
    checkOnly(action, {ui->a_pdf_black, ui->a_pdf_colourful});
    warnIfNotWritten(Settings::instance().setPdfColour(colour));
}

void MainForm::on_a_pdf_black_triggered(bool) { setPdfColour(ui->a_pdf_black, 0); }
void MainForm::on_a_pdf_colourful_triggered(bool) { setPdfColour(ui->a_pdf_colourful, 1); }

void MainForm::setLanguage(QAction *action, int language)
{
    checkOnly(action, {ui->a_language_en, ui->a_language_ru});
    Settings &s = Settings::instance();
    // A false answer ends here with neither notice nor warning. The stored language comes through
    // here at start as well, so a true answer then would bring up a message.
    if (!s.setLanguage(language))
        return;
    // A choice the file does not keep would not hold at the next start either: the warning
    // says so instead of the notice.
    if (s.lastSaveFailed())
        warnIfNotWritten(false);
    else
        showMessage(QObject::tr("In order for the changes to take effect, need restart the program."),
                    MessageKind::Information);
}

// English is 1 and Russian 0; applyStoredSettings takes any nonzero value as English.
void MainForm::on_a_language_en_triggered(bool) { setLanguage(ui->a_language_en, 1); }
void MainForm::on_a_language_ru_triggered(bool) { setLanguage(ui->a_language_ru, 0); }

// The information windows are built once and their close buttons only hide them, so show() brings
// back the same object.
void MainForm::on_a_info_progVersion_triggered(bool) { progVersionForm->show(); }
void MainForm::on_a_info_supportedDevice_triggered(bool) { supportedListForm->show(); }
void MainForm::on_a_info_measurement_triggered(bool) { measurementForm->show(); }
void MainForm::on_a_info_vendor_triggered(bool) { vendorForm->show(); }
void MainForm::on_a_info_compatibility_triggered(bool) { compatibilityForm->show(); }
