#pragma once

#include "onewire/emulator/device.h"

#include <QVector>

// A function layer that answers every byte written with its complement on the next read, and
// counts what it sees.
class EchoChip : public onewire::emu::RomDevice
{
public:
    explicit EchoChip(const onewire::emu::Rom &rom, bool resume = false)
        : RomDevice(rom, QStringLiteral("ECHO"))
        , m_resume(resume)
    {
    }
    void functionBegin() override
    {
        ++begins;
        m_next = 0xFF;
    }
    uint8_t functionTx() override { return m_next; }
    void functionRx(uint8_t line) override
    {
        received.append(line);
        m_next = static_cast<uint8_t>(~line);
    }
    void functionStrongPullup(qint64 micros) override { holds.append(micros); }
    void functionReset() override { ++resets; }
    bool supportsResume() const override { return m_resume; }

    int begins = 0;
    int resets = 0;
    QVector<uint8_t> received;
    QVector<qint64> holds;

private:
    bool m_resume;
    uint8_t m_next = 0xFF;
};
