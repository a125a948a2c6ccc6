#pragma once

#include <QString>

class QTranslator;

// The lock that keeps a second instance of the program from running beside the first, held
// while the object lives: an exclusive flock on folder itself, which every instance takes
// whatever lies at the lock file's name, and one on "VLStation.lock" in it where that is a
// regular file (earlier releases hold only the file, and file systems that cannot lock a
// folder may still lock a file). The file is opened only once it is seen to be a regular
// file, through no link, and never created through one. The kernel drops the locks with
// the process, so a crashed instance leaves none behind. Where the folder cannot be made or
// neither lock can be held, nothing is held and otherRuns() is false.
class InstanceLock
{
public:
    explicit InstanceLock(const QString &folder);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // Another process holds the lock.
    bool otherRuns() const { return m_otherRuns; }

private:
    void release();

    int m_folderFd = -1;
    int m_fileFd = -1;
    bool m_otherRuns = false;
};

// The program: catches SIGXFSZ with a handler that does nothing (a write past the file size
// limit then fails with EFBIG and is reported, instead of ending the program; the programs
// it starts find the signal at its default), prepares Qt, loads the settings and the
// translation of the stored language, ends with a box when another instance runs (answer
// 1), shows the main window and runs the event loop; answers the loop's result. The
// arguments go to Qt unchanged; the program has no options of its own.
int runVlStation(int &argc, char **argv);

// Qt's plug-ins are looked for in Qt's own folders and in "Plugins" beside the executable
// when that folder exists, never relative to the working folder. Needs the application
// object.
void setPluginFolders();

// Loads the program's translation of language (1 English; 0 Russian, the source language,
// has none) and Qt's own translation of it into the two translators and installs those that
// loaded. A missing translation is no failure: its texts stay as they are. Qt's default
// locale follows the language too (setDefaultLocale).
void installTranslations(int language, QTranslator &program, QTranslator &qt);

// Qt's default locale in language (1 English, else Russian): the system's own when it speaks
// that language, else the language's main country. Qt's widgets take it, the calendar's
// month and day names among them. Qt's file dialog does not: its sizes and dates follow the
// system's locale (under LANG=C the Russian interface's file dialog shows "17 Dec" and
// "8.02 KiB"). The program's own numbers, dates and files never depend on it.
void setDefaultLocale(int language);
