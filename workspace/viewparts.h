#pragma once

class CurveForm;
class HistogramForm;
class QStackedWidget;
class QString;
class QTableWidgetItem;
class QwtPlot;
class QwtPlotPicker;
class StateForm;
class TableForm;
class TabletDevice;

// The look every plot of the workspace shares: white canvas, axes 0..100 until data come,
// a light grey grid, and a point picker on the canvas that reports clicks and drags. The
// caller connects the picker's appended and moved signals.
QwtPlotPicker *setUpPlot(QwtPlot *plot);

// A table cell as every results table shows it: the text left-aligned, centred vertically.
QTableWidgetItem *tableCell(const QString &text);

// The four views of a logger's results (the state page, the curve, the histogram and the
// alarm table) as pages of a stack, under the page codes of the form that holds them: the
// logger panel and the file side show them and take the logger from them alike.
class ResultPages
{
public:
    // The form's page code of each view.
    struct Codes
    {
        int state;
        int curve;
        int histogram;
        int table;
    };

    // Holds no views: shows and releases nothing.
    ResultPages() = default;
    ResultPages(QStackedWidget *stack, const Codes &codes, StateForm *state, CurveForm *curve,
                HistogramForm *histogram, TableForm *table);

    // The view of code becomes the stack's current page and shows device (null: none); false,
    // with nothing done, when code is none of the four views'.
    bool show(int code, TabletDevice *device) const;
    // The view of code holds no logger any more; false, with nothing done, when code is none
    // of the four views'.
    bool release(int code) const;

private:
    // Runs action on the view of code; false when there is none.
    template <typename Action>
    bool onView(int code, Action action) const;

    QStackedWidget *m_stack = nullptr;
    Codes m_codes{-1, -1, -1, -1};
    StateForm *m_state = nullptr;
    CurveForm *m_curve = nullptr;
    HistogramForm *m_histogram = nullptr;
    TableForm *m_table = nullptr;
};
