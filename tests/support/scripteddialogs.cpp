/*
 * Puts itself in place as the current dialog seam on construction and hands the place back on
 * destruction. Each request goes through the same steps: it is written down as a Call, the actions
 * waiting for it run, and then an answer is taken from a queue. Questions draw on one queue, file
 * dialogs on another with a parallel one for filters, and a request that finds its queue empty is
 * counted and treated as cancelled.
 */
#include "tests/support/scripteddialogs.h"

ScriptedDialogs::ScriptedDialogs()
    : m_previous(&DialogSeam::instance())
{
    DialogSeam::install(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    // Puts back what was current at construction, so objects whose lifetimes nest must end in
    // reverse order.
    DialogSeam::install(m_previous);
}

void ScriptedDialogs::answer(const QString &buttonText)
{
    m_answers.enqueue(buttonText);
}

void ScriptedDialogs::answerFile(const QString &path, const QString &selectedFilter)
{
    // Cancelling is queued as an empty list, which value(0) later turns into an empty path; it
    // therefore does not count as unanswered.
    m_files.enqueue(path.isEmpty() ? QStringList() : QStringList{path});
    m_filters.enqueue(selectedFilter);
}

void ScriptedDialogs::during(const QString &text, std::function<void()> action)
{
    m_during.append(Pending{text, std::move(action)});
}

void ScriptedDialogs::runActions(const Call &call)
{
    const bool box = call.kind == QLatin1String("message") || call.kind == QLatin1String("question");
    // File dialogs match by caption, because their text holds the start folder.
    const QString &text = box ? call.text : call.title;
    for (int i = 0; i < m_during.size(); ++i) {
        if (m_during.at(i).text == text) {
            // Copied and removed before it runs: the action may call during() or open another box,
            // which changes m_during, and it must not be found a second time.
            const std::function<void()> action = m_during.at(i).action;
            m_during.remove(i);
            if (action)
                action();
            // One action per box: two queued for the same text run on two successive boxes.
            break;
        }
    }
    if (m_every) {
        const std::function<void(const Call &)> every = m_every;
        every(call);
    }
}

void ScriptedDialogs::answerFiles(const QStringList &paths)
{
    m_files.enqueue(paths);
    m_filters.enqueue(QString());
}

void ScriptedDialogs::message(Icon icon, const QString &title, const QString &text)
{
    Call call;
    call.kind = QStringLiteral("message");
    call.icon = icon;
    call.title = title;
    call.text = text;
    call.buttons = QStringList{QStringLiteral("OK")};
    call.defaultButton = 0;
    call.escapeButton = 0;
    asked.append(call);
    runActions(call);
}

int ScriptedDialogs::question(const QString &title, const QString &text,
                              const QStringList &buttons, int defaultButton, int escapeButton)
{
    Call call;
    call.kind = QStringLiteral("question");
    call.icon = Icon::Question;
    call.title = title;
    call.text = text;
    call.buttons = buttons;
    call.defaultButton = defaultButton;
    call.escapeButton = escapeButton;
    asked.append(call);
    // Runs before the queue is read, so an action may still queue this answer; a question opened
    // inside the action takes its answer first.
    runActions(call);
    if (m_answers.isEmpty()) {
        ++unanswered;
        return escapeButton;
    }
    // The text is used up even when no button matches. With buttons Yes and No, a queued No
    // returns 1.
    const int index = buttons.indexOf(m_answers.dequeue());
    if (index < 0) {
        ++wrongButton;
        return escapeButton;
    }
    return index;
}

QStringList ScriptedDialogs::nextFiles(const QString &kind, const QString &caption,
                                       const QString &dir, const QString &filter,
                                       QFileDialog::Options options)
{
    Call call;
    call.kind = kind;
    call.title = caption;
    call.text = dir;
    call.filter = filter;
    call.options = options;
    asked.append(call);
    runActions(call);
    if (m_files.isEmpty()) {
        ++unanswered;
        return QStringList();
    }
    m_lastFilter = m_filters.isEmpty() ? QString() : m_filters.dequeue();
    return m_files.dequeue();
}

QString ScriptedDialogs::openFileName(QWidget *, const QString &caption, const QString &dir,
                                      const QString &filter, QString *,
                                      QFileDialog::Options options)
{
    return nextFiles(QStringLiteral("open"), caption, dir, filter, options).value(0);
}

QStringList ScriptedDialogs::openFileNames(QWidget *, const QString &caption,
                                           const QString &dir, const QString &filter,
                                           QString *, QFileDialog::Options options)
{
    return nextFiles(QStringLiteral("openMany"), caption, dir, filter, options);
}

QString ScriptedDialogs::saveFileName(QWidget *, const QString &caption, const QString &dir,
                                      const QString &filter, QString *selectedFilter,
                                      QFileDialog::Options options)
{
    // Cleared first because nextFiles returns early when nothing is queued, which would leave the
    // filter of an earlier dialog.
    m_lastFilter.clear();
    const QString path = nextFiles(QStringLiteral("save"), caption, dir, filter, options).value(0);
    if (selectedFilter)
        *selectedFilter = m_lastFilter;
    return path;
}

QString ScriptedDialogs::existingDirectory(QWidget *, const QString &caption,
                                           const QString &dir, QFileDialog::Options options)
{
    return nextFiles(QStringLiteral("directory"), caption, dir, QString(), options).value(0);
}
