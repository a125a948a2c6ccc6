/*
 * Answers the DialogSeam calls with Qt's own modal dialogs. Each call builds its dialog, blocks
 * until the user closes it and returns the result, so nothing is kept between calls. The boxes
 * have no parent window, while the file dialogs take theirs from the caller.
 */
#include "foundation/widgets/realdialogs.h"

#include <QMessageBox>
#include <QPushButton>
#include <QVector>

namespace {
// Information is also the fallback for a value outside the listed cases.
QMessageBox::Icon boxIcon(DialogSeam::Icon icon)
{
    switch (icon) {
    case DialogSeam::Icon::Warning:
        return QMessageBox::Warning;
    case DialogSeam::Icon::Critical:
        return QMessageBox::Critical;
    case DialogSeam::Icon::Question:
        return QMessageBox::Question;
    default:
        return QMessageBox::Information;
    }
}
} // namespace

void RealDialogs::message(Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(boxIcon(icon), title, text, QMessageBox::Ok);
    box.exec();
}

int RealDialogs::question(const QString &title, const QString &text, const QStringList &buttons,
                          int defaultButton, int escapeButton)
{
    // Starts without standard buttons, so the box offers just the caller's.
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton);
    // Same order as buttons, so a position here is the index to answer. The box owns the buttons,
    // and the pointers are valid only while it lives.
    QVector<QPushButton *> added;
    // One role for all buttons keeps them in the given order and keeps QMessageBox from
    // picking an escape button of its own (it would take a "no" or "reject" button); with
    // no escape button it ignores Escape and the title-bar close.
    for (const QString &b : buttons)
        added.append(box.addButton(b, QMessageBox::AcceptRole));
    // An index outside the list leaves the choice of default button to Qt.
    if (defaultButton >= 0 && defaultButton < added.size())
        box.setDefaultButton(added.at(defaultButton));
    // With a valid index, Escape and the title-bar close count as a press of that button and the
    // answer is its index; a negative one sets nothing.
    if (escapeButton >= 0 && escapeButton < added.size())
        box.setEscapeButton(added.at(escapeButton));
    box.exec();
    // The cast only gives indexOf the list's element type, and pointers are compared. A button not
    // in the list, or none, gives -1.
    return added.indexOf(static_cast<QPushButton *>(box.clickedButton()));
}

QString RealDialogs::openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                  const QString &filter, QString *selectedFilter,
                                  QFileDialog::Options options)
{
    // A cancelled dialog gives an empty string, which callers must tell from a chosen file.
    return QFileDialog::getOpenFileName(parent, caption, dir, filter, selectedFilter, options);
}

QStringList RealDialogs::openFileNames(QWidget *parent, const QString &caption,
                                       const QString &dir, const QString &filter,
                                       QString *selectedFilter, QFileDialog::Options options)
{
    // Cancelling gives an empty list.
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter, selectedFilter, options);
}

QString RealDialogs::saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                  const QString &filter, QString *selectedFilter,
                                  QFileDialog::Options options)
{
    // Only a name is chosen here; creating or writing the file is left to the caller.
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, selectedFilter, options);
}

QString RealDialogs::existingDirectory(QWidget *parent, const QString &caption,
                                       const QString &dir, QFileDialog::Options options)
{
    // Cancelling gives an empty string here too.
    return QFileDialog::getExistingDirectory(parent, caption, dir, options);
}
