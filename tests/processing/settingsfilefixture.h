#pragma once

#include "foundation/core/clock.h"
#include "foundation/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// A settings file of its own in a temporary folder, and the program's clock made virtual,
// for tests of windows that store what they edit. A file time far back shows whether the
// file was written again, even with the same bytes.
class SettingsFileFixture
{
public:
    // In initTestCase().
    void setUp()
    {
        QVERIFY(m_dir.isValid());
        Settings::setStorageDirForTesting(m_dir.path());
    }
    // In init(): no settings file, the settings object loaded anew, a fresh virtual clock.
    void start()
    {
        m_scope.reset();
        m_clock = std::make_unique<vl::VirtualClock>();
        m_scope = std::make_unique<vl::ClockScope>(m_clock.get());
        Settings::setStorageDirForTesting(m_dir.path());
        QFile::remove(path());
        Settings::resetForTesting();
    }
    // A full or read-only disk: from here to the next start() the settings live in a folder
    // whose path runs through a regular file, so that no write can succeed; the settings
    // object is loaded anew. Answers the path of the file that cannot be written.
    QString makeUnwritable()
    {
        QFile blocker(QDir(m_dir.path()).filePath(QStringLiteral("blocker")));
        if (blocker.open(QIODevice::WriteOnly))
            blocker.write("x");
        Settings::setStorageDirForTesting(blocker.fileName() + QStringLiteral("/VLStation"));
        Settings::resetForTesting();
        return Settings::instance().filePath();
    }
    // In cleanup().
    void stop()
    {
        m_scope.reset();
        m_clock.reset();
    }

    vl::VirtualClock &clock() { return *m_clock; }
    QString path() const { return QDir(m_dir.path()).filePath(QStringLiteral("Settings.bin")); }

    QByteArray bytes() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Writes the file when there is none yet and sets its time far back.
    void age()
    {
        if (!QFile::exists(path()))
            Settings::instance().save();
        QFile file(path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(oldTime(), QFileDevice::FileModificationTime));
    }
    // Not written since age().
    bool untouched() const
    {
        return QFileInfo(path()).fileTime(QFileDevice::FileModificationTime).toUTC() == oldTime();
    }

private:
    static QDateTime oldTime() { return QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC); }

    QTemporaryDir m_dir;
    std::unique_ptr<vl::VirtualClock> m_clock;
    std::unique_ptr<vl::ClockScope> m_scope;
};
