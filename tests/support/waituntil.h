#pragma once

#include <QtTest>

// The longest a test waits for what happens outside its own thread: a child process, a file
// another process writes, a window a window manager shows, an X server. Far beyond what any
// of them takes on a loaded machine (CI runs on two busy cores), so that only a hang fails;
// well below Qt Test's five minutes for a test function, so that a hang fails where it
// happens, with its message.
constexpr int kWaitBoundMs = 120000;

// Waits until done() holds, handling this thread's events in between (a QProcess learns of
// its child's end there), for at most boundMs; answers whether it holds. Safe before the
// application object exists.
template <typename Done>
bool waitUntil(Done done, int boundMs = kWaitBoundMs)
{
    return QTest::qWaitFor(done, boundMs);
}
