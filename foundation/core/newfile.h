#pragma once

#include <QByteArray>
#include <QString>

// A file written whole before it takes its name: the writer fills a hidden scratch file of
// fixed, short length in the target's folder, and publishAs() gives it its final name only
// when nothing stands under that name yet. The check and the naming are one step of the file
// system: a no-replace rename, else a new hard link, else (file systems that have neither) an
// exclusive create of the target that the scratch file's bytes are copied into. Nothing empty
// or half-written ever appears under a final name on the first two paths. replace() is the
// one way it takes the place of another file: a regular file the caller chose to replace.
// Every file the program rewrites under a name, saved or rewritten whole, goes through it.
//
// Writers through QSaveFile (CheckedSaveFile) write into an unnamed file where the system
// offers one, so a crash while writing leaves nothing; the scratch name exists only between
// the writer's commit and the publishing. Its leading dot keeps a left-over one out of the
// folder listings the program reads.
class NewFile
{
public:
    enum class Result { Published, Taken, Failed };
    // Why replace() failed.
    enum class Refusal {
        None,
        NotRegularFile, // a folder, FIFO, socket, device, a dangling or looping link, a link to one
        Denied,         // a regular file the program may not write, or that nobody may write
        Other,          // the system refused a step; systemError() says why
    };

    explicit NewFile(const QString &folder);
    // Removes the scratch file when it was not published.
    ~NewFile();
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    // Where the writer writes the complete file.
    QString scratchPath() const { return m_scratch; }

    // Names the scratch file target when target is free: Published. Taken when something
    // (a file, a folder, a link, even a dangling one) has that name; the scratch file then
    // stays for another name. Failed on any other error; target is then left as it was.
    Result publishAs(const QString &target);
    // The same for the system's own bytes of the target's path (a name that does not survive
    // the turn into text and back, see QFile::decodeName).
    Result publishAs(const QByteArray &nativeTarget);

    // Puts the scratch file in place of the regular file at the system's bytes nativeTarget,
    // in one rename, as a save file's commit does: the replaced file's permissions to read,
    // write and run are kept (never a set-user-ID or set-group-ID bit), and a link to a regular
    // file stays a link while the file it names is replaced. A rename the system refuses
    // because it would cross file systems (the link leads to another one, or to the same
    // folder seen through a bind mount) is done from a copy made beside that file. Failed, with
    // everything as it was and *refusal (when given) saying why, for a target that is anything
    // else (a dangling link, FIFO, socket, device, folder, or a link to one of them), for a
    // file the program may not write or that has no write permission for anyone (refused also
    // where root could write it), and for a step the system refuses. A target gone meanwhile
    // is published as a new file (publishAs: Taken when the name was taken again). The name is
    // checked again just before the rename.
    Result replace(const QByteArray &nativeTarget, Refusal *refusal = nullptr);
    // The system's error (errno) of the step that failed last, 0 when none did.
    int systemError() const { return m_error; }

    // Tests: stand-ins for the system's no-replace rename and hard link (-1 with errno set
    // plays a file system without them); null restores the system's own.
    using LinkCall = int (*)(const char *from, const char *to);
    static void setCallsForTesting(LinkCall renameNoReplace, LinkCall link);

    // Length of every scratch name.
    static constexpr int scratchNameLength = 21;

private:
    QString m_scratch;
    bool m_published = false;
    int m_error = 0;
};
