#pragma once

// Files that hold store data (restore files): private to the user, never reached through a
// symbolic link, never replacing another file. POSIX here; a Windows build replaces this file
// (ACLs of the user's profile folder, CreateFile with CREATE_NEW, MoveFileEx without
// MOVEFILE_REPLACE_EXISTING, LockFileEx).

#include <QByteArray>
#include <QString>
#include <QStringList>

// The reason of the last failed system call, in Portuguese for the reasons an operator can act
// on ("disco cheio", "sem permissão", ...).
QString systemErrorText(int error);
QString lastSystemError();

// Makes folder (and its missing parents) with mode 0700 whatever the umask, then checks it:
// a directory owned by this user that nobody else can write. Returns an empty text when the
// folder is fit for private files, otherwise why not.
QString preparePrivateFolder(const QString& folder);

// A new file, 0600 whatever the umask: never an existing name, never through a symlink.
// Returns the open descriptor, or -1 with the reason in error.
int createPrivateFile(const QString& path, QString& error);

// Takes an exclusive lock on an open file without waiting; false when another process holds it.
bool tryLockFile(int descriptor);
// Whether some process holds the lock of the file at path (false when it cannot be opened).
bool fileLockedByOther(const QString& path);

// Gives a file a new name in the same file system, failing when anything (a file, a dangling
// symlink) already bears that name. Returns an empty text on success, otherwise the reason.
QString renameWithoutReplacing(const QString& from, const QString& to);

// Reads a whole regular file, not following a symlink at its name, refusing a FIFO, a device
// or a file larger than maxSize before reading it. Returns an empty text on success,
// otherwise the reason (in Portuguese).
QString readRegularFile(const QString& path, qint64 maxSize, QByteArray& contents);

// Whether a process with this id exists.
bool processExists(qint64 pid);
