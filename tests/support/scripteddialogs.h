#pragma once

#include "foundation/widgets/dialogseam.h"

#include <QQueue>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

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
    // Queues the answer of the next file dialog (an empty text: cancelled), with the
    // filter entry the user chose in it (empty: the dialog reports none).
    void answerFile(const QString &path, const QString &selectedFilter = QString());
    void answerFiles(const QStringList &paths);

    // Runs action while the next box or dialog whose text (a file dialog: its caption) is
    // text is open, before it is answered, as a nested event loop of a real box would run
    // timers and whatever the user does meanwhile. Each action runs once, in queue order.
    void during(const QString &text, std::function<void()> action);
    // Runs action while every box or dialog is open (after the one-shot actions); null
    // removes it.
    void duringEvery(std::function<void(const Call &)> action) { m_every = std::move(action); }

    QVector<Call> asked;    // every box and dialog, in order
    int unanswered = 0;     // questions or file dialogs asked with nothing queued
    int wrongButton = 0;    // queued button texts the question did not offer

    int pendingAnswers() const { return m_answers.size() + m_files.size(); }
    // The texts of every box and dialog asked, in order.
    QStringList askedTexts() const
    {
        QStringList texts;
        for (const Call &call : asked)
            texts << call.text;
        return texts;
    }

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

    void runActions(const Call &call);

    struct Pending
    {
        QString text;
        std::function<void()> action;
    };

    DialogSeam *m_previous;
    QVector<Pending> m_during;
    std::function<void(const Call &)> m_every;
    QQueue<QString> m_filters;
    QString m_lastFilter;
    QQueue<QString> m_answers;
    QQueue<QStringList> m_files;
};
