/*
 * Warns only when the text differs from the last one reported; adapterWorks() empties that memory.
 */
#include "onewire/adapterproblems.h"

#include <QDebug>

namespace onewire {

namespace {
QString &lastProblem()
{
    static QString text;
    return text;
}
} // namespace

void reportAdapterProblem(const QString &text)
{
    if (lastProblem() == text)
        return;
    lastProblem() = text;
    qWarning().noquote() << text;
}

void adapterWorks()
{
    lastProblem().clear();
}

} // namespace onewire
