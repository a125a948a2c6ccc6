#pragma once

#include "foundation/widgets/dialogseam.h"

#include <QQueue>
#include <QString>
#include <QStringList>
#include <QVector>

// Answers message boxes, questions and file dialogs from a script and records what was
// asked. Installs itself for its lifetime and restores the previous seam after.
//
//   ScriptedDialogs dialogs;
//   dialogs.answer(QStringLiteral("Да"));  // press the button with this text
//   ... code under test calls askYes(...) ...
//   QCOMPARE(dialogs.asked.size(), 1);
class ScriptedDialogs : public DialogSeam
{
public:
    struct Call
    {
        QString kind; // "message", "question", "open", "openMany", "save", "directory"
        Icon icon = Icon::Information;
        QString title;
        QString text; // the message or question; the start folder of a file dialog
        QStringList buttons;
        int defaultButton = -1;
        int escapeButton = -1;
        QString filter;
        QFileDialog::Options options;
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs &) = delete;
    ScriptedDialogs &operator=(const ScriptedDialogs &) = delete;

    // Queues the press of the button with this text for the next question.
    void answer(const QString &buttonText);
    // Queues the answer of the next file dialog (an empty text: cancelled).
    void answerFile(const QString &path);
    void answerFiles(const QStringList &paths);

    QVector<Call> asked;    // every box and dialog, in order
    int unanswered = 0;     // questions or file dialogs asked with nothing queued
    int wrongButton = 0;    // queued button texts the question did not offer

    int pendingAnswers() const { return m_answers.size() + m_files.size(); }

    void message(Icon icon, const QString &title, const QString &text) override;
    int question(const QString &title, const QString &text, const QStringList &buttons,
                 int defaultButton, int escapeButton) override;
    QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter, QString *selectedFilter,
                         QFileDialog::Options options) override;
    QStringList openFileNames(QWidget *parent, const QString &caption, const QString &dir,
                              const QString &filter, QString *selectedFilter,
                              QFileDialog::Options options) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter, QString *selectedFilter,
                         QFileDialog::Options options) override;
    QString existingDirectory(QWidget *parent, const QString &caption, const QString &dir,
                              QFileDialog::Options options) override;

private:
    QStringList nextFiles(const QString &kind, const QString &caption, const QString &dir,
                          const QString &filter, QFileDialog::Options options);

    DialogSeam *m_previous;
    QQueue<QString> m_answers;
    QQueue<QStringList> m_files;
};
