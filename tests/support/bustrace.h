#pragma once

#include "onewire/emulator/bus.h"

#include <QPair>
#include <QVector>

// The emulated bus trace cut into the exchanges of a driver.
namespace bustrace {

using onewire::emu::TraceEvent;

// One exchange on the bus between two resets, function bytes only.
struct Exchange
{
    QVector<int> writes; // bytes the master sent (not 0xFF reads)
    int reads = 0;       // bytes read (0xFF sent)
    QVector<int> sent;   // every function byte the master sent, the 0xFF of reads included
    // Strong pull-up holds: (function bytes sent before the hold, microseconds held).
    QVector<QPair<int, qint64>> holds;
    int first() const { return writes.isEmpty() ? -1 : writes.first(); }
    int address() const { return writes.size() >= 3 ? (writes.at(1) | (writes.at(2) << 8)) : -1; }
};

// The trace cut into exchanges; waits between them become exchanges with first() -2 and
// reads = the milliseconds waited.
inline QVector<Exchange> exchanges(const QVector<TraceEvent> &trace)
{
    QVector<Exchange> list;
    bool open = false;
    for (const TraceEvent &e : trace) {
        switch (e.kind) {
        case TraceEvent::Kind::Reset:
            list.append(Exchange());
            open = true;
            break;
        case TraceEvent::Kind::Write:
            if (open) {
                list.last().writes.append(e.value);
                list.last().sent.append(e.value);
            }
            break;
        case TraceEvent::Kind::Read:
            if (open) {
                ++list.last().reads;
                list.last().sent.append(0xFF);
            }
            break;
        case TraceEvent::Kind::StrongPullup:
            if (open)
                list.last().holds.append(qMakePair(list.last().sent.size(), e.micros));
            break;
        case TraceEvent::Kind::Wait: {
            Exchange wait;
            wait.writes.append(-2);
            wait.reads = static_cast<int>(e.micros / 1000);
            list.append(wait);
            open = false;
            break;
        }
        default:
            break;
        }
    }
    QVector<Exchange> out;
    for (const Exchange &x : list) {
        if (!x.writes.isEmpty())
            out.append(x);
    }
    return out;
}

// Read-memory commands `command` as (address, whole pages of 32 bytes and 2 CRC bytes read).
inline QVector<QPair<int, int>> pagesRead(const QVector<TraceEvent> &trace, int command)
{
    QVector<QPair<int, int>> reads;
    for (const Exchange &x : exchanges(trace)) {
        if (x.first() == command)
            reads.append(qMakePair(x.address(), x.reads / 34));
    }
    return reads;
}

// Byte-level events before the n-th exchange whose first function byte is `command`
// (counting from the reset that begins it); -1 when there is none.
inline int bytesBeforeCommand(const QVector<TraceEvent> &trace, int command, int nth = 1)
{
    int bytes = 0;
    int exchangeStartBytes = 0;
    bool firstFunctionByte = false;
    for (const TraceEvent &e : trace) {
        switch (e.kind) {
        case TraceEvent::Kind::Reset:
            exchangeStartBytes = bytes;
            firstFunctionByte = true;
            break;
        case TraceEvent::Kind::RomCommand:
        case TraceEvent::Kind::RomByte:
        case TraceEvent::Kind::Read:
            ++bytes;
            break;
        case TraceEvent::Kind::Write:
            if (firstFunctionByte && e.value == command && --nth == 0)
                return exchangeStartBytes;
            firstFunctionByte = false;
            ++bytes;
            break;
        default:
            break;
        }
    }
    return -1;
}

} // namespace bustrace
