// Host time the emulated loggers need to catch up with a virtual clock advanced by weeks of
// one-minute samples, with a temperature (and humidity) that changes at every sample; and the
// time a bus description whose DS1921 mission began in the far past takes to load, with a
// profile of points ramping across that time.
//
// Counters (per run): samples is the mission's sample count after the catch-up; us_per_sample
// the host time of one sample; kept the samples kept for inspection.

#include "foundation/core/clock.h"
#include "onewire/emulator/ds1921/ds1921chip.h"
#include "onewire/emulator/ds1922/ds1922chip.h"
#include "tests/support/chiptest.h"
#include "tests/support/testtime.h"

#include <QJsonArray>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace {

using namespace onewire::emu;
using namespace chiptest;

constexpr qint64 kT0 = 1710064800000LL; // 2024-03-10 10:00:00 UTC

double wave(qint64 ms, double mid, double amplitude)
{
    return mid + amplitude * std::sin(double(ms - kT0) / 3.6e6);
}

// Scratchpad write, read-back and copy with the E/S read back.
template <typename Chip>
QByteArray copyPage(Chip &chip, int address, const QByteArray &data, uint8_t copyCommand,
                    const QByteArray &password)
{
    exchange(chip, bytes({0x0F, address & 0xFF, address >> 8}) + data);
    const QByteArray back = exchange(chip, bytes({0xAA}) + ones(3 + 32 - (address & 0x1F) + 2));
    return exchange(chip, bytes({copyCommand, address & 0xFF, address >> 8, at(back, 3)}) + password + ones(2));
}

// A DS1921Z cleared and started with rate 1 min, no delay, rollover.
void startDs1921(Ds1921Chip &chip)
{
    copyPage(chip, 0x20E, bytes({0x40}), 0x55, QByteArray());
    exchange(chip, bytes({0x3C}));
    copyPage(chip, 0x20B, bytes({0x00, 0xFF}), 0x55, QByteArray());
    copyPage(chip, 0x20E, bytes({0x08}), 0x55, QByteArray());
    copyPage(chip, 0x20D, bytes({0x01}), 0x55, QByteArray());
}

// A DS1923 cleared and started with rate 1 min, both channels at 16 bits, rollover.
void startDs1923(Ds1922Chip &chip)
{
    const QByteArray pw(8, '\0');
    copyPage(chip, 0x212, bytes({0x01}) + chip.memory(0x213, 13), 0x99, pw);
    exchange(chip, bytes({0x96}) + pw + ones(1));
    QByteArray regs = bytes({0x01, 0x00, 0x00, 0xFF, 0x00, 0xFF}) + ones(4);
    regs += bytes({0x00, 0xFC, 0x01, 0xDF, 0, 0, 0, 0, 0});
    copyPage(chip, 0x206, regs + chip.memory(0x206 + regs.size(), 0x20 - 6 - regs.size()), 0x99, pw);
    exchange(chip, bytes({0xCC}) + pw + ones(1));
}

template <typename Chip, typename Setup>
void catchUp(benchmark::State &state, Setup setup)
{
    const qint64 samples = state.range(0) * 7 * 1440;
    qint64 done = 0;
    double micros = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        vl::VirtualClock clock(kT0);
        vl::ClockScope scope(&clock);
        Chip chip = setup();
        clock.advanceMs(samples * kMinuteMs);
        state.ResumeTiming();
        const auto begin = std::chrono::steady_clock::now();
        done = chip.missionSamples();
        micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count();
        benchmark::DoNotOptimize(done);
    }
    state.counters["samples"] = double(done);
    state.counters["us_per_sample"] = done > 0 ? micros / double(done) : 0.0;
    if (done < samples)
        state.SkipWithError("the mission took fewer samples than the clock allows");
}

void BM_Ds1921CatchUp(benchmark::State &state)
{
    catchUp<Ds1921Chip>(state, [] {
        Ds1921Chip chip(Ds1921Chip::makeRom(Ds1921Chip::Variant::Z));
        chip.setProfile([](qint64 ms) { return wave(ms, 10.0, 5.0); });
        startDs1921(chip);
        return chip;
    });
}

void BM_Ds1923CatchUp(benchmark::State &state)
{
    catchUp<Ds1922Chip>(state, [] {
        Ds1922Chip chip(Ds1922Chip::makeRom(), Ds1922Chip::Model::DS1923);
        chip.setTemperatureProfile([](qint64 ms) { return wave(ms, 10.0, 5.0); });
        chip.setHumidityProfile([](qint64 ms) { return 50.0 + 20.0 * std::cos(double(ms - kT0) / 3.6e6); });
        startDs1923(chip);
        return chip;
    });
}

void BM_Ds1921LoadFarPast(benchmark::State &state)
{
    vl::VirtualClock clock(kT0);
    vl::ClockScope scope(&clock);
    Ds1921Chip chip(Ds1921Chip::makeRom(Ds1921Chip::Variant::G));
    startDs1921(chip);
    QJsonObject description = withMission(saved(chip), {{QStringLiteral("firstSampleRtcMs"), -4e15},
                                                        {QStringLiteral("startRtcMs"), -4e15}});
    QJsonArray points;
    for (int i = 0; i <= state.range(0); ++i)
        points.append(QJsonArray{-4e15 + (4e15 + double(kT0)) * i / double(state.range(0)), i % 2 ? 85.0 : -40.0});
    description.insert(QStringLiteral("profile"), QJsonObject{{QStringLiteral("points"), points}});
    qint64 samples = 0;
    qint64 kept = 0;
    for (auto _ : state) {
        QString error;
        const auto loaded = made<Ds1921Chip>(description, &error);
        if (!loaded) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        samples = loaded->missionSamples();
        kept = loaded->samples().size();
    }
    state.counters["samples"] = double(samples);
    state.counters["kept"] = double(kept);
}

} // namespace

BENCHMARK(BM_Ds1921LoadFarPast)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ds1921CatchUp)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ds1923CatchUp)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
