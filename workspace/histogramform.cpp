#include "workspace/histogramform.h"

HistogramAxisCaption::HistogramAxisCaption() = default;
HistogramAxisCaption::~HistogramAxisCaption() = default;
QwtText HistogramAxisCaption::label(double) const { return QwtText(); }
void HistogramAxisCaption::invalidate() { invalidateCache(); }

HistogramForm::HistogramForm(QWidget *parent) : QWidget(parent) {}
HistogramForm::~HistogramForm() = default;
void HistogramForm::setDevice(TabletDevice *d) { device = d; }
void HistogramForm::fill() {}
void HistogramForm::clear() {}
void HistogramForm::do_pickerClick(const QPointF &) {}
void HistogramForm::on_bt_update_clicked() { emit sg_updateDevice(); }
