#pragma once

// Files and folders the test may not read, also when it runs as root: while the object lives,
// the calling thread works without the capabilities that let root read and search anything
// (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), so the permissions of a file refuse its open as
// they refuse any other user's. The capabilities stay permitted and come back at the end.
// ok() is false when they cannot be dropped; the caller skips then.

#include "tests/support/readchecks.h"

#include <QString>
#include <QtTest>

class WithoutReadOverride : public readchecks::WithoutCapabilities
{
public:
    WithoutReadOverride()
        : WithoutCapabilities({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
    {
    }
};

namespace readrefusal {

// The rows of a _data function for a folder a folder run cannot list: the folder's mode (-1:
// gone before the run) and the message the run shows, with %1 for the folder.
inline void unlistedFolderRows()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("message");
    const QString refused = QStringLiteral("Ошибка: Нет прав на чтение папки `%1`.");
    QTest::newRow("no rights at all") << 0000 << refused;
    QTest::newRow("may not list") << 0300 << refused;
    QTest::newRow("may not search") << 0600 << refused;
    QTest::newRow("gone") << -1 << QStringLiteral("Ошибка: Не удалось прочитать папку `%1`.");
}

} // namespace readrefusal
