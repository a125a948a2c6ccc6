#include "processing/processingsounds.h"

#include <QSoundEffect>
#include <QUrl>

// The resources live in this static library; they must be registered before their first
// use, from outside any namespace.
static void initSoundResources()
{
    Q_INIT_RESOURCE(processingsounds);
}

namespace {
SoundPlayer *g_installed = nullptr;
} // namespace

SoundPlayer *SoundPlayer::installed()
{
    return g_installed;
}

void SoundPlayer::install(SoundPlayer *player)
{
    g_installed = player;
}

MultimediaSoundPlayer::MultimediaSoundPlayer(QObject *parent) : QObject(parent)
{
    initSoundResources();
}

QSoundEffect *MultimediaSoundPlayer::effect(Sound sound)
{
    QSoundEffect *&slot = sound == Sound::Good ? m_good : m_bad;
    if (!slot) {
        slot = new QSoundEffect(this);
        slot->setSource(QUrl(sound == Sound::Good ? QStringLiteral("qrc:/Sounds/sound_good.wav")
                                                  : QStringLiteral("qrc:/Sounds/sound_bad.wav")));
    }
    return slot;
}

void MultimediaSoundPlayer::play(Sound sound)
{
    effect(sound)->play();
}
