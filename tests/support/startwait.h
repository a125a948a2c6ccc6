#pragma once

#include <QtTest>

// The second of the minute a start would come at, and the wait that keeps it clear of the
// minute boundary: the rows for every place that starts a mission.
inline void addStartWaitRows()
{
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("waitSeconds");
    QTest::newRow("54") << 54 << 0;
    QTest::newRow("55") << 55 << 7;
    QTest::newRow("59") << 59 << 3;
    QTest::newRow("0") << 0 << 2;
    QTest::newRow("1") << 1 << 2;
    QTest::newRow("2") << 2 << 0;
}
