#include "workspace/stateform.h"

#include <QLineEdit>

StateForm_SetComment::StateForm_SetComment(QWidget *parent) : QWidget(parent) {}
StateForm_SetComment::~StateForm_SetComment() = default;
void StateForm_SetComment::open(const QString &, int max) { maxLength = max; }
void StateForm_SetComment::on_bt_ok_clicked() {}
void StateForm_SetComment::on_bt_cancel_clicked() { hide(); }

StateForm::StateForm(QWidget *parent) : QWidget(parent) {}
StateForm::~StateForm() = default;
void StateForm::setDevice(TabletDevice *d) { device = d; }
void StateForm::showInfo() {}
void StateForm::showStatus(const QString &, int) {}
void StateForm::sl_commentComplite(QString) {}
void StateForm::on_bt_state_showRealTime_clicked() { emit sg_showRealTime(); }
void StateForm::on_bt_state_getVoltage_clicked() {}
void StateForm::on_bt_state_setComment_clicked() {}
void StateForm::on_bt_state_update_clicked() { emit sg_updateDevice(); }
void StateForm::on_bt_mission_start_clicked() { emit sg_startSequenceNewMission(); }
void StateForm::on_bt_mission_stop_clicked() { emit sg_stopCurrentDevice(); }
void StateForm::on_bt_hibernate_off_clicked() {}
void StateForm::on_bt_hibernate_on_clicked() {}
