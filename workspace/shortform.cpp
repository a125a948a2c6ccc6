/*
 * Renders one logger on the compact page and relays the button clicks as signals. A new device
 * enters through setDevice, which leads to showInfo for a logger and to showStatus for null; both
 * fill the same fields. The device pointer is kept and read again by later calls of either, so the
 * host has to pass null before that logger goes away. Minimum widths are set from measured texts
 * and only grow.
 */
#include "workspace/shortform.h"

#include "ui_shortform.h"

#include "devices/tabletdevice.h"
#include "foundation/datetimeformats.h"
#include "foundation/statestylesheet.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

// The width a read-only field needs to show text whole, frame and margins included.
int widthShowing(const QLineEdit *edit, const QString &text)
{
    const QFontMetrics metrics(edit->font());
    const QMargins margins = edit->textMargins() + edit->contentsMargins();
    // The line edit keeps two pixels on either side of its text, and one more for the cursor.
    const int textWidth = metrics.horizontalAdvance(text) + 2 * 2 + 1 + margins.left() + margins.right();
    // The style adds its own frame and padding, so it needs an option describing the edit as a
    // sunken frame. A frameless edit gets line width 0.
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    const QSize contents(textWidth, metrics.height() + margins.top() + margins.bottom());
    return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, edit).width();
}

} // namespace

// Only raises the minimum: after a text needing 150 pixels, one needing 120 returns early and the
// page keeps its width.
void ShortForm::keepWholeText(QLineEdit *edit, const QString &text)
{
    const int width = widthShowing(edit, text);
    if (width <= edit->minimumWidth())
        return;
    edit->setMinimumWidth(width);
    // Nor is the page narrower than its fields then need, so the panel cannot cut them.
    const int frame = 2 * ui->scrollArea->frameWidth();
    // Room for the vertical scroll bar is reserved even while it is hidden, so its appearance does
    // not cover the fields.
    const int bar = ui->scrollArea->verticalScrollBar()->sizeHint().width();
    ui->gLay->invalidate(); // it keeps the sizes it measured before
    ui->verticalLayout_2->invalidate();
    setMinimumWidth(ui->scrollAreaWidgetContents->minimumSizeHint().width() + frame + bar);
}

ShortForm::ShortForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ShortForm)
{
    ui->setupUi(this);
    // Measured as the style will draw them.
    ensurePolished();
    // showInfo sets its two texts without measuring them, so they have to be measured here, in the
    // same wording.
    for (const QString &text : {QObject::tr("Регистратор запущен"), QObject::tr("Регистратор остановлен"),
                                QObject::tr("Регистратор не выбран")})
        keepWholeText(ui->ed_state, text);
    // A sample with two digits in day, month, hour and minute, as a shorter one would measure too
    // narrow.
    keepWholeText(ui->ed_dtDevice,
                  QDateTime(QDate(2000, 12, 28), QTime(23, 58)).toString(dateTimeFormat()));
}

ShortForm::~ShortForm()
{
    delete ui;
}

void ShortForm::setDevice(TabletDevice *shown)
{
    device = shown;
    if (!device)
        showStatus(QObject::tr("Регистратор не выбран"), AttentionState);
    else
        showInfo();
}

void ShortForm::showInfo()
{
    // Without a device the page keeps what it shows; the text for null comes from setDevice.
    if (!device)
        return;
    if (device->isMissionRunning()) {
        ui->ed_state->setText(QObject::tr("Регистратор запущен"));
        ui->ed_state->setStyleSheet(stateStyleSheet(GoodState));
    } else {
        ui->ed_state->setText(QObject::tr("Регистратор остановлен"));
        ui->ed_state->setStyleSheet(stateStyleSheet(AttentionState));
    }
    ui->ed_dtDevice->setText(device->deviceTime().toString(dateTimeFormat()));
    showLiveButtons(device->isDevice());
    const bool comment = device->hasComment();
    ui->ed_comment->setText(comment ? device->comment() : QString());
    showCommentRow(comment);
}

void ShortForm::showStatus(const QString &text, int kind)
{
    keepWholeText(ui->ed_state, text);
    ui->ed_state->setText(text);
    ui->ed_state->setStyleSheet(stateStyleSheet(kind));
    ui->ed_dtDevice->clear();
    ui->ed_comment->clear();
    // The status does not drop the device: a connected logger keeps its command buttons under a
    // status text, while null hides them.
    showLiveButtons(device && device->isDevice());
    showCommentRow(device && device->hasComment());
}

void ShortForm::showLiveButtons(bool shown)
{
    for (QWidget *button : {ui->bt_realTime, ui->bt_start, ui->bt_stop, ui->bt_update})
        button->setVisible(shown);
}

void ShortForm::showCommentRow(bool shown)
{
    ui->lb_comment->setVisible(shown);
    ui->ed_comment->setVisible(shown);
}

void ShortForm::on_bt_showState_clicked()
{
    emit sg_showStateForm(false);
}

void ShortForm::on_bt_realTime_clicked()
{
    emit sg_showRealTime();
}

void ShortForm::on_bt_start_clicked()
{
    emit sg_startSequenceNewMission();
}

void ShortForm::on_bt_stop_clicked()
{
    emit sg_stopCurrentDevice();
}

void ShortForm::on_bt_update_clicked()
{
    emit sg_updateDevice();
}
