#pragma once

class QString;
class QTableWidgetItem;
class QwtPlot;
class QwtPlotPicker;

// The look every plot of the workspace shares: white canvas, axes 0..100 until data come,
// a light grey grid, and a point picker on the canvas that reports clicks and drags. The
// caller connects the picker's appended and moved signals.
QwtPlotPicker *setUpPlot(QwtPlot *plot);

// A table cell as every results table shows it: the text left-aligned, centred vertically.
QTableWidgetItem *tableCell(const QString &text);
