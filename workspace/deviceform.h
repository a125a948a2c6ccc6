#pragma once

#include "devices/tabletsession.h"
#include "workspace/viewparts.h"

#include <QModelIndex>
#include <QString>
#include <QVector>
#include <QWidget>

class AutoProgPage;
class CurveForm;
class HistogramForm;
class LoadingForm;
class RealTimeForm;
class SequenceForm;
class ShortForm;
class StateForm;
class TableForm;
class TabletDevice;

namespace Ui {
class DeviceForm;
}

// The logger panel: owns the 1-Wire session and so every logger object, polls the adapter
// every 4000 ms, lists the attached loggers under a family filter, reads the selected one
// and shows it on one of its pages, and carries the commands on the selected logger.
//
// Every question, message box and file dialog of a command is a nested event loop in which
// the poll may run and delete logger objects. A command therefore keeps the ROM code of its
// logger and, after each such loop, goes on only while that logger is still the selected,
// fully read object of the session's device list.
class DeviceForm : public QWidget
{
    Q_OBJECT

public:
    // autoProg: the automatic-processing page (may be null: no automatic processing); the
    // panel takes it as its child, hands it the session and shows it as its page 7.
    explicit DeviceForm(AutoProgPage *autoProg, QWidget *parent = nullptr);
    ~DeviceForm() override;

    // The codes of showPage.
    enum Page : int {
        CurrentPage = 0, // the page now shown, anew
        FilePage = 1,    // the main window shows its file side: no logger shown, the poll idles
        ShortPage = 2,
        StatePage = 3,
        CurvePage = 4,
        HistogramPage = 5,
        TablePage = 6,
        AutoProcessingPage = 7
    };

    void showPage(int code);

    // Selects and reads device; null deselects.
    void loadDevice(TabletDevice *device);

    // For tests: what the panel holds.
    int currentPage() const { return page; }
    TabletDevice *selectedDevice() const { return currentDevice; }
    TabletSession &tabletSession() { return session; }
    bool isBusy() const { return busy; }
    const QVector<int> &listedDevices() const { return rowDevices; }
    ShortForm *shortPage() const { return shortForm; }
    StateForm *statePage() const { return stateForm; }
    CurveForm *curvePage() const { return curveForm; }
    AutoProgPage *autoProgPage() const { return autoProgForm; }
    SequenceForm *wizard() const { return sequenceForm; }
    LoadingForm *progressDialog() const { return loadingForm; }
    RealTimeForm *clockViewer() const { return realTimeForm; }

    // One poll of the bus, as the timer runs it.
    void poll();
    // Tests: the timer no longer polls; they poll by hand.
    void stopPollTimerForTesting();

    // Milliseconds between two polls.
    static constexpr int pollIntervalMs = 4000;

signals:
    void sg_showStateForm(bool voidBool);

public slots:
    void sl_startSequenceNewMission();
    void sl_stopCurrentDevice();
    void sl_saveCurrentDevice();
    void sl_reloadDevice();
    void sl_unselectDevice();
    void sl_showRealTime();
    void sl_updateInfoDevice();

private slots:
    void on_list_deviceList_clicked(const QModelIndex &index);
    void on_cb_nameFilter_activated(int index);

protected:
    // The poll; the event is not looked at.
    void timerEvent(QTimerEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateFamilyFilter();
    void updateDeviceList();
    void syncListSelection();
    // The page now shown gets no logger.
    void takeLoggerFromPage();
    // The selected, fully read logger; else null after the message that says why
    // (unreadWarning when it was not read).
    TabletDevice *readSelection(const QString &unreadWarning) const;
    // The selected logger when it is still the object with this ROM in the device list and
    // fully read; else null.
    TabletDevice *stillSelected(const QVector<short> &rom) const;
    // The logger of the list's current row, or null.
    TabletDevice *highlightedDevice() const;
    // After the highlight moved by other means than a click: reads the logger it now shows,
    // as a click does; on the automatic-processing page only drops a selection it left.
    void followHighlight();
    // Hands device to automatic processing and drops the selection when processing
    // emptied the selected logger's image.
    void handOver(TabletDevice *device, bool ask);
    // Deselects the selected logger when automatic processing emptied its image.
    void dropEmptiedSelection();

    int page = ShortPage;
    ShortForm *shortForm = nullptr;
    StateForm *stateForm = nullptr;
    CurveForm *curveForm = nullptr;
    HistogramForm *histogramForm = nullptr;
    TableForm *tableForm = nullptr;
    ResultPages m_resultPages; // the state, curve, histogram and table pages
    AutoProgPage *autoProgForm = nullptr;
    QWidget *m_autoProgSlot = nullptr;    // the stack's automatic-processing page
    QVector<short> m_processedRom;        // the selected logger, while handed to processing
    QPersistentModelIndex m_pressedIndex; // the row a mouse press in the list was on
    SequenceForm *sequenceForm = nullptr;
    LoadingForm *loadingForm = nullptr;
    RealTimeForm *realTimeForm = nullptr;
    TabletDevice *currentDevice = nullptr;
    TabletSession session;
    bool busy = false;
    QVector<int> rowDevices;
    QString saveDir;
    Ui::DeviceForm *ui = nullptr;
    bool polling = false; // a poll runs (its own box is open)
    int timerId = 0;
};
