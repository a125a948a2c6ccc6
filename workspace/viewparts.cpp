/*
 * Holds the common plot and cell setup and switches between the four result views. show and
 * release both go through onView, which maps a page code to its view and runs the given action on
 * it. Ownership of the views stays outside ResultPages.
 */
#include "workspace/viewparts.h"

#include "workspace/curveform.h"
#include "workspace/histogramform.h"
#include "workspace/stateform.h"
#include "workspace/tableform.h"
#include "workspace/valueaxisdraw.h"

#include <qwt_picker_machine.h>
#include <qwt_plot.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_picker.h>

#include <QPen>
#include <QStackedWidget>
#include <QTableWidgetItem>

QwtPlotPicker *setUpPlot(QwtPlot *plot)
{
    plot->setCanvasBackground(QBrush(Qt::white, Qt::SolidPattern));
    // The plot takes ownership of the scale draw.
    plot->setAxisScaleDraw(QwtPlot::yLeft, new ValueAxisDraw);
    // A step of 0 lets Qwt choose the tick distance.
    plot->setAxisScale(QwtPlot::yLeft, 0.0, 100.0, 0.0);
    plot->setAxisScale(QwtPlot::xBottom, 0.0, 100.0, 0.0);
    plot->updateAxes();

    auto *grid = new QwtPlotGrid;
    grid->setMajorPen(QPen(QBrush(QColor(192, 192, 192)), 1, Qt::SolidLine, Qt::SquareCap,
                           Qt::BevelJoin));
    grid->attach(plot);

    // As a child of the canvas, the picker is deleted with it.
    auto *picker = new QwtPlotPicker(QwtPlot::xBottom, QwtPlot::yLeft,
                                     QwtPicker::CrossRubberBand, QwtPicker::AlwaysOff,
                                     plot->canvas());
    picker->setRubberBandPen(QPen(Qt::red));
    picker->setTrackerPen(QPen(Qt::black));
    picker->setStateMachine(new QwtPickerDragPointMachine);
    return picker;
}

QTableWidgetItem *tableCell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return item;
}

ResultPages::ResultPages(QStackedWidget *stack, const Codes &codes, StateForm *state, CurveForm *curve,
                         HistogramForm *histogram, TableForm *table)
    : m_stack(stack)
    , m_codes(codes)
    , m_state(state)
    , m_curve(curve)
    , m_histogram(histogram)
    , m_table(table)
{
}

// The views share only their setDevice signature, not a base class declaring it, so the action is
// a generic lambda instantiated for each view type.
template <typename Action>
bool ResultPages::onView(int code, Action action) const
{
    // A default-built object has no stack and null views; without this check, code -1 would match
    // and reach a null view.
    if (!m_stack)
        return false;
    if (code == m_codes.state)
        action(m_state);
    else if (code == m_codes.curve)
        action(m_curve);
    else if (code == m_codes.histogram)
        action(m_histogram);
    else if (code == m_codes.table)
        action(m_table);
    else
        return false;
    return true;
}

bool ResultPages::show(int code, TabletDevice *device) const
{
    // The page is made current before it receives the device.
    return onView(code, [this, device](auto *view) {
        m_stack->setCurrentWidget(view);
        view->setDevice(device);
    });
}

bool ResultPages::release(int code) const
{
    return onView(code, [](auto *view) { view->setDevice(nullptr); });
}
