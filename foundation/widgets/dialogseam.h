#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

class QWidget;

// Every message box, question and file dialog of the program goes through this one seam,
// so that tests can answer them from a script. The real Qt boxes are the default.
class DialogSeam
{
public:
    enum class Icon { Information, Warning, Critical, Question };

    virtual ~DialogSeam() = default;

    // A modal box with one OK button; returns when it is closed.
    virtual void message(Icon icon, const QString &title, const QString &text) = 0;

    // A modal question with the buttons from left to right; answers the index of the
    // pressed button. escapeButton < 0: neither Escape nor the title-bar close answers,
    // the question stays open until a button is pressed.
    virtual int question(const QString &title, const QString &text, const QStringList &buttons,
                         int defaultButton, int escapeButton) = 0;

    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter, QString *selectedFilter = nullptr,
                                 QFileDialog::Options options = {}) = 0;
    virtual QStringList openFileNames(QWidget *parent, const QString &caption,
                                      const QString &dir, const QString &filter,
                                      QString *selectedFilter = nullptr,
                                      QFileDialog::Options options = {}) = 0;
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter, QString *selectedFilter = nullptr,
                                 QFileDialog::Options options = {}) = 0;
    virtual QString existingDirectory(QWidget *parent, const QString &caption,
                                      const QString &dir,
                                      QFileDialog::Options options = QFileDialog::ShowDirsOnly) = 0;

    // The seam in force. install(nullptr) restores the real boxes; the seam is not owned.
    static DialogSeam &instance();
    static void install(DialogSeam *seam);
};
