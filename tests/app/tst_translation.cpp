// The committed English translation is complete and current: lupdate over the sources
// changes nothing in it, and every message has a finished, non-empty translation. The
// compiled translation is the program's resource.

#include "app/startup.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Runs three independent checks on the English translation. The first lets the update script
// rewrite a temporary copy and compares the bytes with the committed file; the second parses the
// committed file and collects the messages still open; the third queries the translators that
// installTranslations fills. The first two share readAll and messagesOf, and the slots keep no
// state between them.
const QString committed = QStringLiteral(VL_SOURCE_DIR "/Translations/translation_en.ts");
const char *const howToUpdate =
    "Translations/translation_en.ts is not current: run tools/update-translation.sh, translate "
    "every unfinished message and commit the file";

// A file that cannot be opened gives the same empty array as an empty file, so callers have to
// check for emptiness or for a parse error.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Message
{
    QString context;
    QString source;
    QString translation;
    QString type; // "unfinished", "vanished", "obsolete" or empty
};

// Walks the start elements in document order. A name element sets the context for all messages up
// to the next one, and a message is appended only when its translation element is read, so one
// without that element is left out. The error string is written only on failure; pass it in empty.
QVector<Message> messagesOf(const QByteArray &ts, QString *error)
{
    QVector<Message> messages;
    QXmlStreamReader xml(ts);
    QString context;
    Message current;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            current = Message();
            current.context = context;
        } else if (xml.name() == QLatin1String("source")) {
            current.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            current.type = xml.attributes().value(QStringLiteral("type")).toString();
            // Plural translations hold their forms in child elements, which the default mode of
            // readElementText would report as an error.
            current.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            messages.append(current);
        }
    }
    if (xml.hasError())
        *error = xml.errorString();
    return messages;
}

} // namespace

class TestTranslation : public QObject
{
    Q_OBJECT

private slots:
    void currentWithTheSources()
    {
        QTemporaryDir dir;
        const QString copy = dir.path() + QStringLiteral("/translation_en.ts");
        QVERIFY(QFile::copy(committed, copy));
        QProcess update;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LUPDATE"), QStringLiteral(VL_LUPDATE));
        update.setProcessEnvironment(env);
        update.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        update.start(QStringLiteral("bash"), {QStringLiteral(VL_SOURCE_DIR "/tools/update-translation.sh"), copy});
        // Five minutes at most; the result is also false if bash could not be started.
        QVERIFY(update.waitForFinished(300000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(update.exitStatus(), QProcess::NormalExit);
        QCOMPARE(update.exitCode(), 0);
        const QByteArray updated = readAll(copy);
        // Without this check, two failed reads would compare equal and the test would pass.
        QVERIFY(!updated.isEmpty());
        if (updated != readAll(committed)) {
            QString error;
            for (const Message &m : messagesOf(updated, &error)) {
                // Finished messages have no type, so only those that need work are listed before
                // the failure.
                if (!m.type.isEmpty())
                    qWarning().noquote() << m.type << m.context << m.source;
            }
            QFAIL(howToUpdate);
        }
    }

    void everyMessageFinished()
    {
        QString error;
        const QVector<Message> messages = messagesOf(readAll(committed), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!messages.isEmpty());
        QStringList open;
        for (const Message &m : messages) {
            // A message typed "unfinished" is listed as "context / source (unfinished)"; one with
            // no type but only blanks as translation ends in "(empty)".
            if (!m.type.isEmpty() || m.translation.trimmed().isEmpty())
                open << m.context + QStringLiteral(" / ") + m.source + QStringLiteral(" (") +
                            (m.type.isEmpty() ? QStringLiteral("empty") : m.type) + QLatin1Char(')');
        }
        QVERIFY2(open.isEmpty(), qPrintable(QString::fromLatin1(howToUpdate) + QStringLiteral(": ") +
                                            open.join(QStringLiteral("; "))));
    }

    // The program's translation is its resource and renders the menus.
    void compiledIntoTheResources()
    {
        QTranslator program;
        QTranslator qt;
        installTranslations(1, program, qt);
        QVERIFY(!program.isEmpty());
        QCOMPARE(program.translate("MainForm", "Регистраторы"), QStringLiteral("Loggers"));
        QCOMPARE(program.translate("QObject", "In order for the changes to take effect, need restart the program."),
                 QStringLiteral("Restart the program for the change to take effect."));
        // The translators are locals, so they are taken off the application before the second
        // installation is tried.
        QCoreApplication::removeTranslator(&program);
        QCoreApplication::removeTranslator(&qt);
        QTranslator none;
        QTranslator noneQt;
        installTranslations(0, none, noneQt);
        QVERIFY(none.isEmpty()); // Russian is the source language
        QCoreApplication::removeTranslator(&noneQt);
    }
};

// No GUI is needed, but installing and removing translators takes the QCoreApplication this macro
// creates.
QTEST_GUILESS_MAIN(TestTranslation)
#include "tst_translation.moc"
