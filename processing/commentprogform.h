#pragma once

#include <QString>
#include <QWidget>

class TabletDevice;

namespace Ui {
class CommentProgForm;
}

// The comment prompt of automatic processing: the comment of a logger whose new mission is
// about to start. It answers with sg_apply() (start with text()) or sg_cancel() (give the
// start up). Closing it by its title bar acts like its cancel button.
class CommentProgForm : public QWidget
{
    Q_OBJECT

public:
    explicit CommentProgForm(QWidget *parent = nullptr);
    ~CommentProgForm() override;

    // Fills the window from the logger and shows it; a null logger or one without a comment
    // field leaves it hidden.
    void ask(TabletDevice *device);
    QString text() const;

signals:
    void sg_apply();
    void sg_cancel();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_bt_apply_clicked();
    void on_bt_cancel_clicked();

private:
    Ui::CommentProgForm *ui;
    int maxLength = 0;
};
