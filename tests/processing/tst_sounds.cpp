/*
 * Checks the bundled sounds and the switch for the installed player. resources() compares each
 * resource with its file in the source tree, then parses it as WAV and measures its pitch near
 * both ends. scriptMakesTheCommittedFiles() runs the generator into a temporary folder and wants
 * the same bytes back. installedPlayerTakesOver() works on state shared by the whole program, so
 * it ends with no player installed.
 */
#include "processing/processingsounds.h"
#include "tests/support/waituntil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>

namespace {

QByteArray bytesOf(const QString &path)
{
    // A file that cannot be opened reads as empty, so a caller that needs it to exist has to check
    // for that.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Wav
{
    // Turns true only after a 16-bit data chunk that follows a fmt chunk.
    bool ok = false;
    int format = 0;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    QVector<qint16> samples;
};

// A plain RIFF/WAVE reader: the fmt and data chunks.
Wav parseWav(const QByteArray &b)
{
    Wav w;
    if (b.size() < 12 || !b.startsWith("RIFF") || b.mid(8, 4) != "WAVE")
        return w;
    int at = 12;
    bool haveFmt = false;
    while (at + 8 <= b.size()) {
        const QByteArray id = b.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(b.constData() + at + 4);
        const int body = at + 8;
        // Summed in 64 bits, since a size near 4 GiB would overflow an int; a chunk running past
        // the end stops the parse.
        if (qint64(body) + size > b.size())
            return w;
        if (id == "fmt " && size >= 16) {
            w.format = qFromLittleEndian<quint16>(b.constData() + body);
            w.channels = qFromLittleEndian<quint16>(b.constData() + body + 2);
            w.rate = int(qFromLittleEndian<quint32>(b.constData() + body + 4));
            w.bits = qFromLittleEndian<quint16>(b.constData() + body + 14);
            haveFmt = true;
        } else if (id == "data" && haveFmt && w.bits == 16) {
            // An odd last byte is left out: size 5 gives the samples at 0 and 2.
            for (quint32 i = 0; i + 1 < size; i += 2)
                w.samples << qFromLittleEndian<qint16>(b.constData() + body + i);
            w.ok = true;
        }
        // Chunks start on even offsets, so an odd size is followed by a pad byte: body 20 and size
        // 5 lead to 26.
        at = body + int(size) + int(size & 1);
    }
    return w;
}

// The strongest frequency of a stretch of samples, by a Goertzel scan in 10 Hz steps.
double dominantHz(const QVector<qint16> &s, int from, int count, int rate)
{
    // The power starts below zero so that silence still picks a result, the first step of 60 Hz.
    double best = 0, bestPower = -1;
    for (double f = 60; f <= 4000; f += 10) {
        const double k = 2 * std::cos(2 * M_PI * f / rate);
        double s1 = 0, s2 = 0;
        for (int i = from; i < from + count && i < s.size(); ++i) {
            const double s0 = s[i] + k * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // The squared magnitude at f from the last two states; the phase is not needed.
        const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            best = f;
        }
    }
    return best;
}

} // namespace

class TestSounds : public QObject
{
    Q_OBJECT

private slots:
    void resources_data();
    void resources();
    void scriptMakesTheCommittedFiles();
    void installedPlayerTakesOver();
};

void TestSounds::resources_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("rising");
    QTest::newRow("good") << "sound_good.wav" << true;
    QTest::newRow("bad") << "sound_bad.wav" << false;
}

void TestSounds::resources()
{
    QFETCH(QString, name);
    QFETCH(bool, rising);
    MultimediaSoundPlayer player; // registers the resources
    const QByteArray resource = bytesOf(":/Sounds/" + name);
    QVERIFY(!resource.isEmpty());
    QCOMPARE(resource, bytesOf(QStringLiteral(VL_SOURCE_DIR "/Sounds/") + name));
    const Wav w = parseWav(resource);
    QVERIFY(w.ok);
    QCOMPARE(w.format, 1); // PCM
    QCOMPARE(w.bits, 16);
    QCOMPARE(w.channels, 1);
    QVERIFY(w.samples.size() < w.rate); // under a second
    // Also keeps the start of the second window above zero: at a rate of 8000 there are over 1600
    // samples, and it starts 1600 before the end.
    QVERIFY(w.samples.size() > w.rate / 5);
    const int tenth = w.rate / 10;
    const double first = dominantHz(w.samples, 0, tenth, w.rate);
    const double last = dominantHz(w.samples, w.samples.size() - 2 * tenth, tenth, w.rate);
    if (rising) {
        QVERIFY2(first > 800 && last > first, qPrintable(QStringLiteral("%1 %2").arg(first).arg(last)));
    } else {
        // A low buzz from start to end.
        QVERIFY2(first < 500 && last < 500, qPrintable(QStringLiteral("%1 %2").arg(first).arg(last)));
    }
}

void TestSounds::scriptMakesTheCommittedFiles()
{
    QTemporaryDir out;
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral(VL_SOURCE_DIR "/tools/make-sounds.py"), out.path()});
    QVERIFY(python.waitForFinished(kWaitBoundMs));
    QCOMPARE(python.exitCode(), 0);
    for (const QString &name : {QStringLiteral("sound_good.wav"), QStringLiteral("sound_bad.wav")})
        QCOMPARE(bytesOf(out.filePath(name)), bytesOf(QStringLiteral(VL_SOURCE_DIR "/Sounds/") + name));
}

void TestSounds::installedPlayerTakesOver()
{
    struct Recorder : SoundPlayer
    {
        QVector<Sound> played;
        void play(Sound s) override { played << s; }
    } recorder;
    QVERIFY(!SoundPlayer::installed());
    SoundPlayer::install(&recorder);
    QCOMPARE(SoundPlayer::installed(), &recorder);
    // recorder is a local, so the pointer to it must be withdrawn before it goes out of scope.
    SoundPlayer::install(nullptr);
    QVERIFY(!SoundPlayer::installed());
}

QTEST_MAIN(TestSounds)
#include "tst_sounds.moc"
