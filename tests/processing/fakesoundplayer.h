#pragma once

#include "processing/processingsounds.h"

#include <QVector>

// Records every sound asked for instead of playing it; installed for its lifetime.
class FakeSoundPlayer : public SoundPlayer
{
public:
    FakeSoundPlayer()
        : m_previous(SoundPlayer::installed())
    {
        SoundPlayer::install(this);
    }
    ~FakeSoundPlayer() override { SoundPlayer::install(m_previous); }
    FakeSoundPlayer(const FakeSoundPlayer &) = delete;
    FakeSoundPlayer &operator=(const FakeSoundPlayer &) = delete;

    void play(Sound sound) override { played.append(sound); }

    QVector<Sound> played;

private:
    SoundPlayer *m_previous;
};
