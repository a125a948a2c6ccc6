/*
 * Declares the stateless default implementation of DialogSeam, so one shared instance can serve
 * all callers.
 */
#pragma once

#include "foundation/widgets/dialogseam.h"

// The real Qt message boxes and file dialogs behind DialogSeam.
class RealDialogs : public DialogSeam
{
public:
    void message(Icon icon, const QString &title, const QString &text) override;
    // Answers the index in buttons, or -1 when the box closes with none of them pressed.
    int question(const QString &title, const QString &text, const QStringList &buttons,
                 int defaultButton, int escapeButton) override;
    // Default arguments follow the static type of the call: selectedFilter and options may be left
    // out through a DialogSeam reference, but not through a RealDialogs one.
    QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter, QString *selectedFilter,
                         QFileDialog::Options options) override;
    QStringList openFileNames(QWidget *parent, const QString &caption, const QString &dir,
                              const QString &filter, QString *selectedFilter,
                              QFileDialog::Options options) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter, QString *selectedFilter,
                         QFileDialog::Options options) override;
    // The ShowDirsOnly default likewise comes from the declaration in DialogSeam.
    QString existingDirectory(QWidget *parent, const QString &caption, const QString &dir,
                              QFileDialog::Options options) override;
};
