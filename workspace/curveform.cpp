#include "workspace/curveform.h"

CurveAxisCaption::CurveAxisCaption() = default;
CurveAxisCaption::~CurveAxisCaption() = default;
QwtText CurveAxisCaption::label(double) const { return QwtText(); }
void CurveAxisCaption::setTimeBase(const QDateTime &s, int i)
{
    start = s;
    interval = i;
    invalidate();
}
void CurveAxisCaption::invalidate() { invalidateCache(); }

CurveForm::CurveForm(QWidget *parent) : QWidget(parent) {}
CurveForm::~CurveForm() = default;
void CurveForm::setDevice(TabletDevice *d) { device = d; }
void CurveForm::fill() {}
void CurveForm::clear() {}
void CurveForm::tick() {}
void CurveForm::do_pickerClick(const QPointF &) {}
void CurveForm::on_cb_select_currentIndexChanged(int) {}
void CurveForm::on_sb_view_sliderMoved(int) {}
void CurveForm::on_bt_view_in_clicked() {}
void CurveForm::on_bt_view_out_clicked() {}
void CurveForm::on_bt_view_all_clicked() {}
void CurveForm::on_bt_view_update_clicked() { emit sg_updateDevice(); }
void CurveForm::timerEvent(QTimerEvent *) {}
