#pragma once

#include <QDateTime>
#include <QPointF>
#include <QString>
#include <QVector>
#include <QWidget>

#include <qwt_scale_draw.h>
#include <qwt_text.h>

class QwtPlot;
class QwtPlotCurve;
class QwtPlotPicker;
class TabletDevice;

namespace Ui {
class CurveForm;
}

// Labels of the curve view's x axis: the time of sample k is the chart start plus k times the
// interval, counted on the logger's own clock without any time-zone rule.
class CurveAxisCaption : public QwtScaleDraw
{
public:
    CurveAxisCaption();
    ~CurveAxisCaption() override;

    QwtText label(double value) const override;

    // Sets the start and interval and drops the cached tick labels, so the axis shows the new
    // times even when the tick values are the same as before.
    void setTimeBase(const QDateTime &start, int interval);
    // Drops the cached tick labels.
    void invalidate();

    QDateTime start;
    int interval = 0;
};

// The curve view: the chosen recorded field of a logger plotted against the sample number,
// with its thresholds, zoom, scroll and a picker that reads time and value.
class CurveForm : public QWidget
{
    Q_OBJECT

public:
    explicit CurveForm(QWidget *parent = nullptr);
    ~CurveForm() override;

    // The hosts' only entry: shows device, or clears the view for null.
    void setDevice(TabletDevice *device);
    void fill();
    void clear();

    QwtPlot *plotWidget() const { return plot; }
    CurveAxisCaption *axisScaleDraw() const { return axisCaption; }
    const QVector<double> &values() const { return yValues; }
    // Runs what the one-second timer runs: recentre on the scroll bar, and redraw when the
    // window, the axes or the content changed since the last redraw.
    void tick();

signals:
    void sg_updateDevice();

public slots:
    void do_pickerClick(const QPointF &fPos);
    void on_cb_select_currentIndexChanged(int index);
    void on_sb_view_sliderMoved(int position);
    void on_bt_view_in_clicked();
    void on_bt_view_out_clicked();
    void on_bt_view_all_clicked();
    void on_bt_view_update_clicked();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void resetContent();
    void fitTimeTicks();
    void zoom(double factor);
    void setWindow(double centre, double width);
    double widestWindow() const;
    void redraw();

    // What the last redraw showed; a tick that would show the same draws nothing.
    struct Drawn
    {
        bool valid = false;
        quint64 content = 0;
        double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
        int xMajor = 0;
    };
    Drawn drawnNow() const;

    QVector<double> yValues;
    QString unitText;
    int kind = 0;
    Ui::CurveForm *ui = nullptr;
    QwtPlot *plot = nullptr;
    QwtPlotCurve *extentCurve = nullptr;
    QwtPlotCurve *dataCurve = nullptr;
    QwtPlotCurve *lowCurve = nullptr;
    QwtPlotCurve *highCurve = nullptr;
    CurveAxisCaption *axisCaption = nullptr;
    TabletDevice *device = nullptr;
    // What setDevice recorded: whether the shown logger has series. The timer decides from
    // this and never calls the logger.
    bool showing = false;
    double extentLast = 1.0;
    quint64 m_content = 0; // counts every change of the curves, the labels or the thresholds
    Drawn m_drawn;
};
