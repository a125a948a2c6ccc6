#pragma once

// A logger whose identification, read steps and state a test sets, for the read itself, the
// progress dialog and the short page.

#include "tests/support/emulatedbus.h"
#include "tests/support/fakelogger.h"

#include <QDateTime>

class ScriptedReader : public FakeLogger
{
public:
    explicit ScriptedReader(quint64 serial = 0x77)
        : FakeLogger(testbus::toEntries(testbus::makeRom(0x21, serial)), nullptr)
    {
    }

    bool identify() override
    {
        ++identifies;
        return identifies > failIdentifies;
    }
    bool isReadComplete() const override { return complete; }
    bool readNext(bool *done, int *percent) override
    {
        ++stepsRun;
        ++stepCalls;
        if (stepsRun == failAtStep)
            return false;
        *percent = stepsRun * 100 / steps;
        complete = stepsRun >= steps;
        *done = complete;
        return true;
    }
    void clearData() override
    {
        ++clears;
        complete = false;
        stepsRun = 0;
    }
    void decode() override { ++decodes; }
    bool isDevice() const override { return live; }
    bool hasPassword() const override { return passwords; }
    bool isMissionRunning() const override { return running; }
    QDateTime deviceTime() const override { return clock; }
    bool hasComment() const override { return commentKept; }
    QString comment() const override { return text; }

    int failIdentifies = 0; // the first this many identifications fail
    int steps = 10;
    int failAtStep = 0; // 0: none
    bool complete = false;
    bool live = true;
    bool passwords = false;
    bool running = false;
    bool commentKept = true;
    QString text;
    QDateTime clock;

    int identifies = 0;
    int stepsRun = 0;  // since the last clearData
    int stepCalls = 0; // in all
    int clears = 0;
    int decodes = 0;
};
