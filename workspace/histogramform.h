#pragma once

#include <QPointF>
#include <QString>
#include <QVector>
#include <QWidget>

#include <qwt_scale_draw.h>
#include <qwt_text.h>

class QwtPlot;
class QwtPlotHistogram;
class QwtPlotPicker;
class TabletDevice;

namespace Ui {
class HistogramForm;
}

// Labels of the histogram view's x axis: the value range of the bin under each tick.
class HistogramAxisCaption : public QwtScaleDraw
{
public:
    HistogramAxisCaption();
    ~HistogramAxisCaption() override;

    QwtText label(double value) const override;
    // Drops the cached tick labels.
    void invalidate();

    QVector<QString> labels;
    QVector<QString> rangeTexts;
    QString emptyText;
};

// The histogram view: one bar per bin of the logger's histogram, labelled with each bin's
// value range; a picker reads a bar's range and count.
class HistogramForm : public QWidget
{
    Q_OBJECT

public:
    explicit HistogramForm(QWidget *parent = nullptr);
    ~HistogramForm() override;

    // The hosts' only entry: shows device, or clears the view for null.
    void setDevice(TabletDevice *device);
    void fill();
    void clear();

    QwtPlot *plotWidget() const { return plot; }
    HistogramAxisCaption *axisScaleDraw() const { return axisCaption; }
    const QVector<double> &binCounts() const { return counts; }

signals:
    void sg_updateDevice();

public slots:
    void do_pickerClick(const QPointF &fPos);
    void on_bt_update_clicked();

private:
    void clearPick();

    QVector<double> counts;
    Ui::HistogramForm *ui = nullptr;
    QwtPlot *plot = nullptr;
    QwtPlotHistogram *histogram = nullptr;
    HistogramAxisCaption *axisCaption = nullptr;
    TabletDevice *device = nullptr;
    bool lowerBoundFlip = false;
};
