#pragma once

#include <QByteArray>
#include <QString>

struct stat;

// A file written whole before it takes its name: the writer fills a hidden scratch file of
// fixed, short length in the target's folder, and publishAs() gives it its final name only
// when nothing stands under that name yet. The check and the naming are one step of the file
// system: a no-replace rename, else a new hard link. File systems that have neither get a
// check that the name is free and a plain rename; a name made by another process between the
// two is replaced (that window is all they lose). Nothing empty or half-written appears under
// a final name by a rename or a link: only a write in place (see replace()) that fails may
// leave the file it writes into incomplete, and mayBeIncomplete() then says so. replace() is
// the one way it takes the place of another file: a regular file the caller chose to replace.
// Every file the program rewrites under a name, saved or rewritten whole, goes through
// replace(); a new name goes through publishAs().
//
// A file takes a name only once its bytes are on the disk: every writer syncs the file it
// wrote through its own descriptor (syncFileData) before the file is named, since QSaveFile's
// commit syncs too but does not look at the answer, and a failed sync fails the save with the
// old file as it was; the copy beside a linked file syncs its own alike before it takes the
// name. The write in place syncs the target once its new bytes are in: a failed sync fails
// the save too, but the old bytes are overwritten by then, and the file may be incomplete
// (mayBeIncomplete() says so). Once the new file has its name, by a rename, a link or the
// exchange, its folder is synced to the disk, so that a save reported done is not undone by a
// crash or a power cut (a write in place makes no new name, and the file's own sync is all it
// needs; a file system that cannot sync a folder at all is left to keep its own order). A
// folder the program may write and search but not read (a drop box) cannot be opened to be
// synced: the file system of the file just named is synced instead (syncfs), through a
// descriptor of that very file, and the folder's new entry with it. A folder that cannot be
// synced either way then fails the call with the new file in place under its name:
// notSynced() says so, and Refusal::NotSynced where a refusal is asked for.
//
// Where the target's folder may not be written (the program may write a file there but not
// make one), the scratch file is made in the temporary folder instead, and replace() writes
// it into the target in place. There it is made at once, empty and readable and writable by
// the user alone (mode 0600), and the writers keep that mode: what is written for a file the
// user keeps private lies in the temporary folder for no other user to read.
//
// Writers through QSaveFile (CheckedSaveFile) write into an unnamed file where the system
// offers one, so a crash while writing leaves nothing; the scratch name exists only between
// the writer's commit and the publishing (in the temporary folder from the start, a crash
// leaving an empty file there). Its leading dot keeps a left-over one out of the folder
// listings the program reads.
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
        NotSynced,      // the new file took the name, but its folder could not be synced to the disk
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
    // stays for another name. Failed on any other error; target is then left as it was, but
    // when the new file took the name and its folder could not be synced (notSynced()). Like
    // replace(), it starts afresh: notSynced(), mayBeIncomplete() and nameKeptChanging() tell
    // of this call only.
    Result publishAs(const QString &target);
    // The same for the system's own bytes of the target's path (a name that does not survive
    // the turn into text and back, see QFile::decodeName).
    Result publishAs(const QByteArray &nativeTarget);

    // Puts the scratch file in place of the regular file at the system's bytes nativeTarget,
    // as a save file's commit does: the replaced file's permissions to read, write and run
    // are kept (never a set-user-ID or set-group-ID bit), and so are its owner and group, and
    // a link to a regular file stays a link while the file it names is replaced.
    //
    // The new file is exchanged with the target in one step of the file system (a rename
    // that exchanges the two names), and what came out is looked at: only the very file that
    // was examined (the same file on the same device, still a regular file) is removed. Any
    // other thing put under the name meanwhile is exchanged back, untouched, and the name is
    // examined again: a regular file the program may write is then replaced, anything else
    // is refused as below. A file system without that exchange gets the name examined once
    // more and a plain rename: what another process puts under the name between that look
    // and the rename is replaced (that window is all it loses).
    //
    // A rename the system refuses because it would cross file systems (the link leads to
    // another one, or to the same folder seen through a bind mount) is done from a copy made
    // beside that file. The new file is written into the target in place (its bytes copied
    // into the existing file, which is then cut to their length and flushed to the disk) when
    // the new file may not be given the target's owner and group (only root may give a file
    // away), when the target's folder may not be written, or when that folder refuses the
    // rename (a folder with the sticky bit holding another user's file): the new file was
    // then written whole and checked first, and only a write in place that fails can leave
    // the target incomplete (mayBeIncomplete() then says so).
    //
    // Failed, with everything as it was and *refusal (when given) saying why, for a target
    // that is anything else (a dangling link, FIFO, socket, device, folder, or a link to one
    // of them), for a file the program may not write or that has no write permission for
    // anyone (refused also where root could write it), and for a step the system refuses. A
    // target gone meanwhile, at any step (before the look at its write permission, the
    // exchange or the write in place), gets the name examined again, and is published as a
    // new file (publishAs: Taken when the name was taken again); so is a link removed before
    // it is followed, or the file it leads to removed before that file is looked at (a link
    // still there that leads nowhere is refused as above). A name that keeps changing fails
    // after a few looks, with nameKeptChanging() saying so (and EAGAIN). When the new file,
    // exchanged in, is itself removed from under the name before a thing put there meanwhile
    // could be exchanged back, that thing is given back to the name if it is still free, else
    // it is left under the scratch name (a hidden name in that folder, which nothing removes),
    // and the replace fails as when the name keeps changing: nothing was refused, the new file
    // is lost. A write in place into a file on which another program holds a lease (a file
    // server takes them for its clients) is refused by the system with EAGAIN as well, and
    // nameKeptChanging() is then false: the file is left as it was. Failed with
    // Refusal::NotSynced when the new file took the name and its folder could not be synced:
    // the earlier file is gone, the new one is in place, but a crash may still undo the save.
    Result replace(const QByteArray &nativeTarget, Refusal *refusal = nullptr);
    // The system's error (errno) of the step that failed last, 0 when none did.
    int systemError() const { return m_error; }
    // After a failed replace(): the target was being written in place, and may now hold only
    // part of the new file.
    bool mayBeIncomplete() const { return m_incomplete; }
    // After a failed replace(): another process kept changing the name (systemError() is
    // EAGAIN). The one sign of that race: an EAGAIN of the system's own leaves it false.
    bool nameKeptChanging() const { return m_nameKeptChanging; }
    // After a failed publishAs() or replace(): the new file took the name, but its folder
    // could not be synced to the disk (systemError() says why), so a crash or a power cut
    // may still undo the save.
    bool notSynced() const { return m_notSynced; }
    // Why a scratch file cannot be made here (errno), 0 when one can: for a writer that
    // failed before its file had a name. Nothing is left behind.
    int creationError() const;

    // Moves the entry at the system's bytes from (whatever it is; a link is moved itself) to
    // the name to: onto a free name by the steps publishAs() takes (without its copy), or in
    // place of a regular file there (itself, not a link to one) that the program may replace,
    // by the exchange replace() makes; that file alone is lost. A file at to that is removed
    // meanwhile, at any step, gets the name examined again, as in replace(). Anything else
    // under to, and a file there the program may not write, leaves both names as they are:
    // Failed, with *refusal (when given) saying why and *error the system's error (EAGAIN when
    // the name kept changing). One race leaves them otherwise: when another process removes
    // the entry moved from under to before a thing it put there meanwhile could be exchanged
    // back, that entry is gone, and the thing is given back to to if it is still free, else
    // left under from (EAGAIN). Failed with Refusal::NotSynced when the entry took the name to
    // and that folder could not be synced (in a folder it may not read, an entry that is no
    // regular file gives no descriptor to sync its file system through): the move is done,
    // but a crash may still undo it.
    static Result moveTo(const QByteArray &from, const QByteArray &to, Refusal *refusal = nullptr,
                         int *error = nullptr);

    // Tests: stand-ins for the system's no-replace rename and hard link (-1 with errno set
    // plays a file system without them); null restores the system's own.
    using LinkCall = int (*)(const char *from, const char *to);
    static void setCallsForTesting(LinkCall renameNoReplace, LinkCall link);
    // Tests: a stand-in for the system's exchanging rename (null: the system's own), a call
    // made with the examined file's path just before the new file takes its place (by the
    // exchange, the plain rename or the write in place), one made with it just before the
    // look at its write permission, one with the target's path just before a link found there
    // is followed, and one with the path the link led to just before that file is looked at,
    // for another process's move.
    using BeforeReplaceCall = void (*)(const char *file);
    static void setReplaceCallsForTesting(LinkCall exchange, BeforeReplaceCall beforeReplace,
                                          BeforeReplaceCall beforeWriteLook = nullptr,
                                          BeforeReplaceCall beforeFollow = nullptr,
                                          BeforeReplaceCall beforeResolvedLook = nullptr);
    // Brings the data of the file open at fd to the disk (fsync): 0, else the system's error.
    // Every writer calls it on its own descriptor before the file it wrote takes a name.
    static int syncFileData(int fd);

    // Tests: a stand-in for the sync of a folder's descriptor (fsync) once a new name was made
    // in it; null restores the system's own.
    using SyncCall = int (*)(int fd);
    static void setFolderSyncCallForTesting(SyncCall sync);
    // Tests: a stand-in for the sync of a written file's descriptor (syncFileData, which the
    // write in place and the copy use too); null restores the system's own.
    static void setFileSyncCallForTesting(SyncCall sync);
    // Tests: stand-ins for the opens the sync of a folder makes (the folder's, and in a folder
    // it may not read, the new file's; flags as open() takes them) and for the sync of the
    // new file's file system there (syncfs); null restores the system's own.
    using OpenCall = int (*)(const char *path, int flags);
    static void setFolderSyncStepsForTesting(OpenCall open, SyncCall fileSystemSync);

    // Length of every scratch name.
    static constexpr int scratchNameLength = 21;

private:
    enum class Step { Done, NotSynced, Changed, InPlace, CrossDevice, Failed };
    Step swapIn(const QByteArray &from, const QByteArray &file, const struct stat &examined, Refusal *why);
    Step writeInPlace(const QByteArray &file, const struct stat &examined, Refusal *why);

    QString m_scratch;
    bool m_published = false;
    // The target's folder may not be written: the scratch file is in the temporary folder.
    bool m_aside = false;
    // The scratch file in the temporary folder was made by the constructor.
    bool m_asideMade = false;
    int m_asideError = 0;
    bool m_incomplete = false;
    bool m_notSynced = false;
    bool m_nameKeptChanging = false;
    int m_error = 0;
};
