#pragma once

#include <QObject>

class QSoundEffect;

// The two sounds that end a logger's automatic processing. The page plays them through the
// player in force: the Qt Multimedia player below by default, a recording one in tests.
class SoundPlayer
{
public:
    enum class Sound { Good, Bad };

    virtual ~SoundPlayer() = default;
    // Starts the sound and returns at once; a sound that cannot be played plays nothing.
    virtual void play(Sound sound) = 0;

    // The player installed in place of the real one, or null. Not owned.
    static SoundPlayer *installed();
    static void install(SoundPlayer *player);
};

// The real player: the two sounds from the program's resources (":/Sounds/sound_good.wav",
// ":/Sounds/sound_bad.wav"), loaded when first played.
class MultimediaSoundPlayer : public QObject, public SoundPlayer
{
public:
    explicit MultimediaSoundPlayer(QObject *parent = nullptr);
    void play(Sound sound) override;

private:
    QSoundEffect *effect(Sound sound);

    QSoundEffect *m_good = nullptr;
    QSoundEffect *m_bad = nullptr;
};
