#include "workspace/realtimeform.h"

#include "ui_realtimeform.h"

#include "devices/loggerclock.h"
#include "devices/tabletdevice.h"
#include "foundation/core/clock.h"
#include "foundation/core/wallclock.h"
#include "foundation/datetimeformats.h"
#include "foundation/durationtext.h"
#include "foundation/widgets/messages.h"

#include <QCloseEvent>
#include <QShortcut>
#include <QTimerEvent>

#include <climits>

namespace {

qint64 floorMod(qint64 value, qint64 divisor)
{
    const qint64 r = value % divisor;
    return r < 0 ? r + divisor : r;
}

} // namespace

RealTimeForm::RealTimeForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::RealTimeForm)
{
    ui->setupUi(this);
    // The fields hold a whole date-time with seconds, and a difference of many days.
    const QFontMetrics metrics(ui->ed_currDT_deviceDT->font());
    const int width = metrics.horizontalAdvance(QStringLiteral("0000-00-00 00:00 [00]")) + 24;
    for (QLineEdit *field : {ui->ed_currDT_deviceDT, ui->ed_currDT_pcDT, ui->ed_currDT_diffTime})
        field->setMinimumWidth(width);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &RealTimeForm::closeForm);
}

RealTimeForm::~RealTimeForm()
{
    delete ui;
}

int RealTimeForm::msToNextTick(qint64 msecsSinceEpoch)
{
    return int(1500 - floorMod(msecsSinceEpoch, 1000));
}

void RealTimeForm::showForDevice(TabletDevice *device)
{
    if (!device) {
        closeForm();
        return;
    }
    // Without the time of the read the clock cannot be carried forward either.
    if (!loggerclock::loggerTime(device->deviceTime()).isValid() || !device->readTime().isValid()) {
        closeForm(); // no tick with stale values while the box is open
        showMessage(QObject::tr("Ошибка чтения времени"), MessageKind::Error);
        return;
    }
    m_clock = missionclock::ClockEstimate(*device, vl::Clock::instance().currentMSecsSinceEpoch());
    refresh();
    if (timerId == 0)
        startTicking();
    show();
}

void RealTimeForm::closeForm()
{
    if (timerId != 0) {
        killTimer(timerId);
        timerId = 0;
    }
    hide();
}

void RealTimeForm::refresh()
{
    // "Now" is the PC's local wall time; the logger's clock moves on by the real time
    // elapsed since the read, so a change to or from summer time on the PC shows as a
    // difference of an hour instead of moving the logger's time.
    const qint64 shown = m_clock.shownInstant(vl::Clock::instance().currentMSecsSinceEpoch());
    const QDateTime pc = vl::toLocalWallTime(shown);
    const QDateTime logger = m_clock.atMs(shown);
    ui->ed_currDT_deviceDT->setText(logger.toString(dateTimeFormatWithSeconds()));
    ui->ed_currDT_pcDT->setText(pc.toString(dateTimeFormatWithSeconds()));
    const qint64 seconds = logger.msecsTo(pc) / 1000;
    ui->ed_currDT_diffTime->setText(durationText(int(qBound<qint64>(-INT_MAX, seconds, INT_MAX))));
}

void RealTimeForm::startTicking()
{
    m_tickMs = msToNextTick(vl::Clock::instance().currentMSecsSinceEpoch());
    timerId = startTimer(m_tickMs, Qt::PreciseTimer);
}

void RealTimeForm::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != timerId || timerId == 0) {
        QWidget::timerEvent(event);
        return;
    }
    killTimer(timerId);
    timerId = 0;
    refresh();
    startTicking();
}

void RealTimeForm::closeEvent(QCloseEvent *event)
{
    event->accept();
    closeForm();
}

void RealTimeForm::on_bt_close_clicked()
{
    closeForm();
}
