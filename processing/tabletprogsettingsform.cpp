#include "processing/tabletprogsettingsform.h"

#include "foundation/settings.h"

TabletProgSettingsForm::TabletProgSettingsForm(QWidget *parent)
    : QWidget(parent)
    , ui(nullptr)
    , calendar(nullptr)
    , poolForm(nullptr)
{
    setObjectName(QStringLiteral("TabletProgSettingsForm"));
    setWindowTitle(tr("Параметры программирования регистраторов"));
    setWindowModality(Qt::ApplicationModal);
    appliedSettings = Settings::instance().progSettings;
    appliedSettings.progMode = 0;
}

TabletProgSettingsForm::~TabletProgSettingsForm() = default;

void TabletProgSettingsForm::open()
{
    show();
}

bool TabletProgSettingsForm::wipesUnsavedLogs(const TabletProgSettings &settings,
                                              const TabletSaveSettings &save)
{
    return settings.progMode == 1 && !save.vld && !save.pdf && !save.csv;
}

void TabletProgSettingsForm::sl_calendarAnswer(QDate) {}
void TabletProgSettingsForm::sl_settingsPoolAnswer(const TabletProgSettings *) {}
void TabletProgSettingsForm::timerEvent(QTimerEvent *) {}
void TabletProgSettingsForm::on_cb_progMode_activated(int) {}
void TabletProgSettingsForm::on_ed_tLow_editingFinished() {}
void TabletProgSettingsForm::on_ed_tHigh_editingFinished() {}
void TabletProgSettingsForm::on_ed_hLow_editingFinished() {}
void TabletProgSettingsForm::on_ed_hHigh_editingFinished() {}
void TabletProgSettingsForm::on_cb_hEnable_clicked(bool) {}
void TabletProgSettingsForm::on_cb_mStartDtDisable_clicked(bool) {}
void TabletProgSettingsForm::on_bt_mCalendar_clicked() {}
void TabletProgSettingsForm::on_cb_cMode_activated(int) {}
void TabletProgSettingsForm::on_bt_save_clicked() {}
void TabletProgSettingsForm::on_bt_load_clicked() {}
void TabletProgSettingsForm::on_bt_apply_clicked() {}
void TabletProgSettingsForm::on_bt_cancel_clicked() { hide(); }
void TabletProgSettingsForm::on_ed_mPcTz_valueChanged(int) {}
void TabletProgSettingsForm::settingsToUi(const TabletProgSettings &) {}
TabletProgSettings TabletProgSettingsForm::settingsFromUi() const { return appliedSettings; }
int TabletProgSettingsForm::intervalSeconds() const { return 0; }
void TabletProgSettingsForm::refreshPcTime() {}
void TabletProgSettingsForm::parseThreshold(Quantity, QLineEdit *, double &) {}
QString TabletProgSettingsForm::thresholdText(Quantity, double) { return QString(); }
