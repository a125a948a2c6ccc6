#include "workspace/deviceform.h"

#include "ui_deviceform.h"

#include "devices/tabletdevice.h"
#include "documents/savebyformat.h"
#include "documents/tabletdevice_data.h"
#include "foundation/settings.h"
#include "foundation/statestylesheet.h"
#include "foundation/widgets/dialogseam.h"
#include "foundation/widgets/messages.h"
#include "foundation/widgets/windowplacement.h"
#include "workspace/autoprogpage.h"
#include "workspace/curveform.h"
#include "workspace/histogramform.h"
#include "workspace/loadingform.h"
#include "workspace/realtimeform.h"
#include "workspace/sequenceform.h"
#include "workspace/shortform.h"
#include "workspace/stateform.h"
#include "workspace/tableform.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimerEvent>

#include <memory>

namespace {

// Clears a flag when the scope ends, however it ends.
class FlagScope
{
public:
    explicit FlagScope(bool &flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope &) = delete;
    FlagScope &operator=(const FlagScope &) = delete;

private:
    bool &m_flag;
};

} // namespace

DeviceForm::DeviceForm(AutoProgPage *autoProg, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::DeviceForm)
{
    ui->setupUi(this);
    // The column is as narrow as its list; the pages take the rest of the width.
    for (QWidget *widget : {static_cast<QWidget *>(ui->ed_adapterState), static_cast<QWidget *>(ui->tx_adapterSn),
                            static_cast<QWidget *>(ui->ed_adapterSn), static_cast<QWidget *>(ui->tx_adapterSn_2),
                            static_cast<QWidget *>(ui->cb_nameFilter)})
        widget->setMaximumWidth(ui->list_deviceList->maximumWidth());
    ui->tx_adapterSn->setWordWrap(true);
    ui->tx_adapterSn_2->setWordWrap(true);
    ui->horizontalLayout->setStretch(1, 1);
    page = ShortPage;

    shortForm = new ShortForm(this);
    stateForm = new StateForm(this);
    curveForm = new CurveForm(this);
    histogramForm = new HistogramForm(this);
    tableForm = new TableForm(this);
    autoProgForm = autoProg;
    sequenceForm = new SequenceForm(nullptr);
    loadingForm = new LoadingForm(nullptr);
    realTimeForm = new RealTimeForm(nullptr);

    ui->stackedWidget->addWidget(shortForm);
    ui->stackedWidget->addWidget(stateForm);
    ui->stackedWidget->addWidget(curveForm);
    ui->stackedWidget->addWidget(histogramForm);
    ui->stackedWidget->addWidget(tableForm);
    m_resultPages = ResultPages(ui->stackedWidget, {StatePage, CurvePage, HistogramPage, TablePage}, stateForm,
                                curveForm, histogramForm, tableForm);
    if (autoProgForm) {
        m_autoProgSlot = autoProgForm;
        autoProgForm->setSession(&session);
    } else {
        m_autoProgSlot = new QWidget(this);
    }
    ui->stackedWidget->addWidget(m_autoProgSlot);

    connect(shortForm, &ShortForm::sg_showStateForm, this, &DeviceForm::sg_showStateForm);
    connect(shortForm, &ShortForm::sg_showRealTime, this, &DeviceForm::sl_showRealTime);
    connect(shortForm, &ShortForm::sg_startSequenceNewMission, this,
            &DeviceForm::sl_startSequenceNewMission);
    connect(shortForm, &ShortForm::sg_stopCurrentDevice, this, &DeviceForm::sl_stopCurrentDevice);
    connect(shortForm, &ShortForm::sg_updateDevice, this, &DeviceForm::sl_reloadDevice);
    connect(stateForm, &StateForm::sg_showRealTime, this, &DeviceForm::sl_showRealTime);
    connect(stateForm, &StateForm::sg_startSequenceNewMission, this,
            &DeviceForm::sl_startSequenceNewMission);
    connect(stateForm, &StateForm::sg_stopCurrentDevice, this, &DeviceForm::sl_stopCurrentDevice);
    connect(stateForm, &StateForm::sg_updateDevice, this, &DeviceForm::sl_reloadDevice);
    connect(stateForm, &StateForm::sg_unselectDevice, this, &DeviceForm::sl_unselectDevice);
    connect(curveForm, &CurveForm::sg_updateDevice, this, &DeviceForm::sl_reloadDevice);
    connect(histogramForm, &HistogramForm::sg_updateDevice, this, &DeviceForm::sl_reloadDevice);
    connect(tableForm, &TableForm::sg_updateDevice, this, &DeviceForm::sl_reloadDevice);
    connect(sequenceForm, &SequenceForm::sg_updateDataDevice, this, &DeviceForm::sl_updateInfoDevice);
    connect(sequenceForm, &SequenceForm::sg_unselectDevice, this, &DeviceForm::sl_unselectDevice);

    // Enter on a row acts like a click on it; a highlight dragged to another row is followed.
    ui->list_deviceList->installEventFilter(this);
    ui->list_deviceList->viewport()->installEventFilter(this);

    updateFamilyFilter();
    poll();
    timerId = startTimer(pollIntervalMs, Qt::CoarseTimer);
    showPage(CurrentPage);
}

DeviceForm::~DeviceForm()
{
    // Nothing may keep a logger object once the session has deleted them.
    if (timerId != 0)
        killTimer(timerId);
    currentDevice = nullptr;
    shortForm->setDevice(nullptr);
    stateForm->setDevice(nullptr);
    curveForm->setDevice(nullptr);
    histogramForm->setDevice(nullptr);
    tableForm->setDevice(nullptr);
    sequenceForm->open(nullptr);
    realTimeForm->showForDevice(nullptr);
    if (autoProgForm)
        autoProgForm->setSession(nullptr);
    ui->list_deviceList->removeEventFilter(this);

    delete realTimeForm;
    delete loadingForm;
    delete sequenceForm;
    delete ui;
    session.endSession();
    session.clearDevices();
}

void DeviceForm::stopPollTimerForTesting()
{
    if (timerId != 0) {
        killTimer(timerId);
        timerId = 0;
    }
}

void DeviceForm::timerEvent(QTimerEvent *)
{
    poll();
}

void DeviceForm::poll()
{
    // The poll's own information box is a nested loop in which the timer fires again.
    if (polling)
        return;
    if (page == FilePage || busy || !sequenceForm->isHidden() || (autoProgForm && !autoProgForm->isReady()))
        return;
    FlagScope running(polling);

    const QVector<short> rom = currentDevice ? currentDevice->rom : QVector<short>();
    const bool changed = session.scan();

    // A search that broke off before the adapter's ID chip tells no adapter state: the panel
    // keeps a state shown that the scan bears out (the adapter found, an unknown adapter). In
    // place of one it disproves (no adapter, a silent line: the adapter answered, and devices
    // gave their presence), and before any state was told, it shows the form's own text, as
    // the search goes on.
    const bool adapterTold = session.lastScanToldAdapterState();
    if (!session.adapterStateStands()) {
        ui->ed_adapterState->setText(tr("Идёт поиск адаптера..."));
        ui->ed_adapterState->setStyleSheet(QString());
        ui->ed_adapterSn->clear();
    } else if (adapterTold) {
        switch (session.adapterState) {
        case TabletSession::NoAdapter:
            ui->ed_adapterState->setText(QObject::tr("Адаптер не найден"));
            ui->ed_adapterState->setStyleSheet(stateStyleSheet(ErrorState));
            ui->ed_adapterSn->setText(QObject::tr("Не определено"));
            break;
        case TabletSession::BusSilent:
            ui->ed_adapterState->setText(QObject::tr("Замыкание линии"));
            ui->ed_adapterState->setStyleSheet(stateStyleSheet(AttentionState));
            ui->ed_adapterSn->setText(QObject::tr("Не определено"));
            break;
        case TabletSession::NoIdChip:
            ui->ed_adapterState->setText(QObject::tr("Неизвестный адаптер"));
            ui->ed_adapterState->setStyleSheet(stateStyleSheet(ErrorState));
            ui->ed_adapterSn->setText(session.adapterIdText());
            break;
        default:
            ui->ed_adapterState->setText(QObject::tr("Адаптер найден"));
            ui->ed_adapterState->setStyleSheet(stateStyleSheet(GoodState));
            ui->ed_adapterSn->setText(session.adapterIdText());
            break;
        }
    }

    if (changed) {
        updateFamilyFilter();
        updateDeviceList();
        if (currentDevice) {
            // The scan may have deleted the selected object: only its ROM is used here.
            const int index = session.indexOfRom(rom);
            if (index < 0) {
                currentDevice = nullptr;
                takeLoggerFromPage();
                sequenceForm->open(nullptr);
                realTimeForm->showForDevice(nullptr);
                loadDevice(nullptr);
                if (page != AutoProcessingPage)
                    showMessage(QObject::tr("Выбранный регистратор был отключен"), MessageKind::Information);
            } else {
                currentDevice = session.devices.at(index);
                syncListSelection();
            }
        }
    }

    if (page == AutoProcessingPage) {
        // Automatic processing works a logger only through an adapter recognised by its ID
        // chip, and only a scan that met the ID chip on the line now tells that, whether its
        // search then ran to the end or broke off. A silent line, or a search that broke off
        // before the ID chip, did not meet the adapter: an adapter found that it keeps is an
        // earlier scan's, and the hand-over waits for a scan that meets it again.
        if (adapterTold && session.adapterState == TabletSession::AdapterFound && autoProgForm
            && autoProgForm->isReady()) {
            if (TabletDevice *device = session.nextDevice())
                handOver(device, false);
        }
    } else {
        session.markAllSeen();
    }
}

void DeviceForm::updateFamilyFilter()
{
    const QString remembered =
        ui->cb_nameFilter->currentIndex() >= 1 ? ui->cb_nameFilter->currentText() : QString();
    ui->cb_nameFilter->clear();
    ui->cb_nameFilter->addItem(QObject::tr("Все семейства"));
    ui->cb_nameFilter->setCurrentIndex(0);
    QStringList added;
    for (TabletDevice *device : qAsConst(session.devices)) {
        if (!device)
            continue;
        const QString family = device->familyName();
        if (family.isEmpty() || added.contains(family))
            continue;
        added.append(family);
        ui->cb_nameFilter->addItem(family);
        if (!remembered.isEmpty() && family == remembered)
            ui->cb_nameFilter->setCurrentIndex(ui->cb_nameFilter->count() - 1);
    }
}

void DeviceForm::updateDeviceList()
{
    ui->list_deviceList->clear();
    rowDevices.clear();
    const QString filter =
        ui->cb_nameFilter->currentIndex() >= 1 ? ui->cb_nameFilter->currentText() : QString();
    for (int i = 0; i < session.devices.size(); ++i) {
        TabletDevice *device = session.devices.at(i);
        if (!device || (!filter.isEmpty() && device->familyName() != filter))
            continue;
        ui->list_deviceList->addItem(device->romString() + QLatin1Char(' ') + device->modelName());
        rowDevices.append(i);
    }
}

void DeviceForm::syncListSelection()
{
    const int index = session.indexOf(currentDevice);
    const int row = index < 0 ? -1 : rowDevices.indexOf(index);
    ui->list_deviceList->setCurrentRow(row);
}

void DeviceForm::takeLoggerFromPage()
{
    if (page != AutoProcessingPage && !m_resultPages.release(page))
        shortForm->setDevice(nullptr);
}

void DeviceForm::showPage(int code)
{
    dropEmptiedSelection();
    if (code != CurrentPage && code != page) {
        takeLoggerFromPage();
        page = code;
    }
    switch (page) {
    case ShortPage:
        ui->stackedWidget->setCurrentWidget(shortForm);
        shortForm->setDevice(currentDevice);
        break;
    case AutoProcessingPage:
        ui->stackedWidget->setCurrentWidget(m_autoProgSlot);
        break;
    default:
        if (!m_resultPages.show(page, currentDevice)) {
            ui->stackedWidget->setCurrentWidget(shortForm);
            shortForm->setDevice(nullptr);
        }
        break;
    }
    updateFamilyFilter();
    updateDeviceList();
    syncListSelection();
}

TabletDevice *DeviceForm::readSelection(const QString &unreadWarning) const
{
    if (!currentDevice) {
        showMessage(QObject::tr("Регистратор не выбран"), MessageKind::Information);
        return nullptr;
    }
    if (!currentDevice->isReadComplete()) {
        showMessage(unreadWarning, MessageKind::Warning);
        return nullptr;
    }
    return currentDevice;
}

TabletDevice *DeviceForm::stillSelected(const QVector<short> &rom) const
{
    if (!currentDevice || currentDevice->rom != rom)
        return nullptr;
    const int index = session.indexOfRom(rom);
    if (index < 0 || session.devices.at(index) != currentDevice)
        return nullptr;
    return currentDevice->isReadComplete() ? currentDevice : nullptr;
}

void DeviceForm::loadDevice(TabletDevice *device)
{
    if (busy)
        return;
    busy = true;
    // The read processes events and the shown page may call into its logger meanwhile:
    // it gets it back, read, at the end.
    takeLoggerFromPage();
    currentDevice = device;
    const int result = loadingForm->load(device);
    switch (result) {
    case LoadingForm::NotIdentified:
        if (device->hasPassword())
            showMessage(QObject::tr("Не удаётся прочитать регистратор. Возможно, он защищён паролем."),
                        MessageKind::Error);
        else
            showMessage(QObject::tr("Ошибка! Не удаётся прочитать регистратор."), MessageKind::Error);
        currentDevice = nullptr;
        break;
    case LoadingForm::StepFailed:
        showMessage(QObject::tr("Ошибка при чтении данных с регистратора!"), MessageKind::Error);
        currentDevice = nullptr;
        break;
    case LoadingForm::Cancelled:
        currentDevice = nullptr;
        break;
    default:
        updateFamilyFilter();
        updateDeviceList();
        break;
    }
    busy = false;
    syncListSelection();
    showPage(CurrentPage);
}

void DeviceForm::sl_reloadDevice()
{
    if (!currentDevice)
        return;
    takeLoggerFromPage();
    currentDevice->clearData();
    loadDevice(currentDevice);
}

void DeviceForm::sl_unselectDevice()
{
    loadDevice(nullptr);
}

void DeviceForm::sl_updateInfoDevice()
{
    showPage(CurrentPage);
}

void DeviceForm::sl_startSequenceNewMission()
{
    TabletDevice *device = readSelection(QObject::tr("Перед запуском необходимо считать данные с устойства"));
    if (!device)
        return;
    if (!device->useSessionPassword()) {
        showMessage(QObject::tr("Ошибка! Возможно, регистратор защищён паролем"), MessageKind::Error);
        return;
    }
    const QVector<short> rom = device->rom;
    if (device->isMissionRunning()) {
        if (!askYes(QObject::tr("Запуск новой миссии прервёт выполнение текущей.\nПродолжить?")))
            return;
        if (!(device = stillSelected(rom)))
            return;
    }
    if (device->hasLogInfo() && device->missionSampleCount() > 0) {
        if (!askYes(QObject::tr("Запуск новой миссии удалит текущие замеры.\nПродолжить?")))
            return;
        if (!(device = stillSelected(rom)))
            return;
    }
    placeOver(sequenceForm, this);
    sequenceForm->open(device);
}

void DeviceForm::sl_stopCurrentDevice()
{
    TabletDevice *device = readSelection(QObject::tr("Перед остановкой необходимо считать данные регистратора"));
    if (!device)
        return;
    if (!device->isMissionRunning()) {
        showMessage(QObject::tr("Регистратор уже остановлен"), MessageKind::Information);
        return;
    }
    if (!device->useSessionPassword()) {
        showMessage(QObject::tr("Ошибка! Возможно, регистратор защищён паролем"), MessageKind::Error);
        return;
    }
    const QVector<short> rom = device->rom;
    if (!askYes(QObject::tr("Выполнение миссии будет прервано. Продолжить?")))
        return;
    if (!(device = stillSelected(rom)))
        return;
    if (device->stopMission()) {
        showMessage(QObject::tr("Миссия успешно остановлена"), MessageKind::Information);
    } else if (device->hasPassword() && device->isPasswordEnabled()) {
        showMessage(QObject::tr("Ошибка: Возможно, защищено паролем"), MessageKind::Error);
    } else {
        showMessage(QObject::tr("Ошибка при работе с регистратором"), MessageKind::Error);
    }
    // The logger keeps its data; the object drops what it read, so that the next
    // selection reads it anew.
    if ((device = stillSelected(rom))) {
        takeLoggerFromPage();
        device->clearData();
    }
    loadDevice(nullptr);
}

void DeviceForm::sl_saveCurrentDevice()
{
    TabletDevice *device = readSelection(QObject::tr("Перед сохранением необходимо считать данные регистратора"));
    if (!device)
        return;
    // From here on only the snapshot is used: the dialog lets the poll run.
    std::unique_ptr<TabletDevice_Data> snapshot(TabletDevice_Data::create(device));
    if (!snapshot) {
        showMessage(QObject::tr("Сохранение не выполнено"), MessageKind::Error);
        return;
    }
    saveDir = Settings::instance().saveDir;
    const QString filter = QObject::tr("Бинарный") + QStringLiteral(" (*.vld);;Pdf (*.pdf);;")
                           + QObject::tr("Таблица") + QStringLiteral(" (*.csv)");
    QString selectedFilter;
    QString name = DialogSeam::instance().saveFileName(nullptr, QObject::tr("Сохранить файл"),
                                                       saveDir, filter, &selectedFilter);
    if (name.isEmpty())
        return;
    // The folder of the file, also when that folder does not exist (the write then fails
    // with its own message, and the next dialog starts there all the same).
    saveDir = QFileInfo(name).absolutePath();
    Settings::instance().setSaveDir(saveDir);

    bool suffixAdded = false;
    const SaveFormat format = chooseSaveFormat(
        name, selectedFilter, {SaveFormat::DataFile, SaveFormat::Pdf, SaveFormat::Csv}, suffixAdded);
    // The dialog asked about replacing the name as typed only; the longer name is asked
    // about here.
    if (suffixAdded && QFileInfo::exists(name)
        && !askYes(QObject::tr("Файл %1 уже существует.\nЗаменить его?").arg(QDir::toNativeSeparators(name))))
        return;

    const QString error = saveUnderChosenName(*snapshot, format, name);
    if (error.isEmpty())
        showMessage(QObject::tr("Сохранение завершено"), MessageKind::Information);
    else
        showMessage(error, MessageKind::Error);
}

void DeviceForm::sl_showRealTime()
{
    TabletDevice *device = readSelection(QObject::tr("Перед просмотром необходимо считать данные регистратора"));
    if (!device)
        return;
    realTimeForm->showForDevice(device);
}

TabletDevice *DeviceForm::highlightedDevice() const
{
    const int row = ui->list_deviceList->currentRow();
    if (row < 0 || row >= rowDevices.size())
        return nullptr;
    const int index = rowDevices.at(row);
    return index >= 0 && index < session.devices.size() ? session.devices.at(index) : nullptr;
}

void DeviceForm::on_list_deviceList_clicked(const QModelIndex &)
{
    const int row = ui->list_deviceList->currentRow();
    if (row < 0 || row >= rowDevices.size())
        return;
    TabletDevice *device = highlightedDevice();
    if (page == AutoProcessingPage) {
        // The click hands the row over without selecting it: a selection of another row
        // ends here, so that no command acts on a logger the list no longer highlights.
        if (currentDevice && device != currentDevice)
            currentDevice = nullptr;
        if (autoProgForm && autoProgForm->isReady() && device)
            handOver(device, true);
        return;
    }
    loadDevice(device);
}

void DeviceForm::followHighlight()
{
    TabletDevice *device = highlightedDevice();
    if (!device || device == currentDevice)
        return;
    if (page == AutoProcessingPage) {
        currentDevice = nullptr;
        return;
    }
    loadDevice(device);
}

void DeviceForm::handOver(TabletDevice *device, bool ask)
{
    if (device == currentDevice)
        m_processedRom = device->rom;
    autoProgForm->processDevice(device, ask);
    dropEmptiedSelection();
}

void DeviceForm::dropEmptiedSelection()
{
    // Automatic processing empties the image of every logger it works on, also when it ends
    // after processDevice has returned; a selection left with no data would show an empty
    // logger as read and leave the commands nothing to act on.
    if (busy || m_processedRom.isEmpty())
        return;
    if (!currentDevice || currentDevice->rom != m_processedRom) {
        m_processedRom.clear();
        return;
    }
    if (currentDevice->isReadComplete()) {
        // Processing left it as it was, or has not finished with it yet.
        if (!autoProgForm || autoProgForm->isReady())
            m_processedRom.clear();
        return;
    }
    m_processedRom.clear();
    currentDevice = nullptr;
    takeLoggerFromPage();
    syncListSelection();
}

void DeviceForm::on_cb_nameFilter_activated(int)
{
    updateDeviceList();
    syncListSelection();
    // A filter that hides the selected logger deselects it.
    if (currentDevice && ui->list_deviceList->currentRow() < 0)
        loadDevice(nullptr);
}

bool DeviceForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->list_deviceList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            on_list_deviceList_clicked(ui->list_deviceList->currentIndex());
            return true;
        }
        // The list moves its highlight here rather than after the filter, so that the move
        // is seen at once. A key the list ignores still goes on to its parents: the event
        // stays unaccepted.
        const int before = ui->list_deviceList->currentRow();
        static_cast<QObject *>(ui->list_deviceList)->event(event);
        if (ui->list_deviceList->currentRow() != before)
            followHighlight();
        return true;
    }
    if (watched == ui->list_deviceList->viewport()) {
        // Pressed on one row and released elsewhere, or pressed with another button than the
        // left one, the list has moved its highlight without a click: that highlight is
        // followed as a key move is (before the list handles the release, which leaves the
        // highlight where it is).
        if (event->type() == QEvent::MouseButtonPress) {
            m_pressedIndex = ui->list_deviceList->indexAt(static_cast<QMouseEvent *>(event)->pos());
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton || ui->list_deviceList->indexAt(mouse->pos()) != m_pressedIndex)
                followHighlight();
        }
    }
    return QWidget::eventFilter(watched, event);
}
