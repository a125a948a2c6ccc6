#pragma once

#include <functional>

// The window manager maps, exposes and activates a window a while after the program asks it
// to. A wait for that is bounded in real time, not on the program's clock: the window manager
// runs in real time also while tests run the program on a virtual clock, where a bound on the
// program's clock would pass before the window manager had done anything.
//
// Processes pending events, then processes events as they come until done() holds or withinMs
// of real time have passed, and answers done(). Like any pass over the events, it runs the
// timers that are due (the bus poll among them).
bool waitForWindowManager(const std::function<bool()> &done, int withinMs);
