#include "workspace/viewparts.h"

#include "workspace/valueaxisdraw.h"

#include <qwt_picker_machine.h>
#include <qwt_plot.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_picker.h>

#include <QPen>
#include <QTableWidgetItem>

QwtPlotPicker *setUpPlot(QwtPlot *plot)
{
    plot->setCanvasBackground(QBrush(Qt::white, Qt::SolidPattern));
    plot->setAxisScaleDraw(QwtPlot::yLeft, new ValueAxisDraw);
    plot->setAxisScale(QwtPlot::yLeft, 0.0, 100.0, 0.0);
    plot->setAxisScale(QwtPlot::xBottom, 0.0, 100.0, 0.0);
    plot->updateAxes();

    auto *grid = new QwtPlotGrid;
    grid->setMajorPen(QPen(QBrush(QColor(192, 192, 192)), 1, Qt::SolidLine, Qt::SquareCap,
                           Qt::BevelJoin));
    grid->attach(plot);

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
