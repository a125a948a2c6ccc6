#pragma once

#include <QWidget>

#include <functional>

class TabletDevice;

namespace Ui {
class LoadingForm;
}

// The read-progress window: reads a logger's memory image step by step, shows how far it
// got and takes a Cancel between two steps. Events are processed between the steps, so the
// window repaints and answers; timers of other objects run there too.
class LoadingForm : public QWidget
{
    Q_OBJECT

public:
    enum Result {
        NotIdentified = 0, // the logger did not answer its identification
        StepFailed = 1,    // a read step failed; the partial image was dropped
        Cancelled = 3,     // the user cancelled; the partial image was dropped
        Done = 4           // read and decoded, already complete, or no logger
    };

    explicit LoadingForm(QWidget *parent = nullptr);
    ~LoadingForm() override;

    // Reads device completely and answers a Result. The window is shown only while the
    // image is being read and is hidden again before the call returns; the window that was
    // active before it is active again then, with the keyboard focus where it was (the
    // logger list), so that the keys go on to work without a click.
    int load(TabletDevice *device);

    // Tests and benchmarks: runs before every pass over the events, with the percentage
    // read so far (0 before the first step).
    void setStepHook(std::function<void(int percent)> hook) { m_stepHook = std::move(hook); }

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_bt_cancel_clicked();

private:
    Ui::LoadingForm *ui;
    TabletDevice *device = nullptr;
    bool cancelled = false;
    std::function<void(int)> m_stepHook;
};
