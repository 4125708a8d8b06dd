#pragma once

// Files that hold store data (restore files): private to the user, never reached through a
// symbolic link, never replacing another file. The Qt side of SystemFiles.h: paths as QString,
// reasons in Portuguese.

#include "platform/SystemFiles.h"

#include <QByteArray>
#include <QString>

#include <system_error>

// The reason of a failed system call, in Portuguese for the reasons an operator can act on
// ("disco cheio", "sem permissão", ...).
QString systemErrorText(const std::error_code& error);

// Makes folder (and its missing parents) private to the user whatever the defaults, then checks
// it: a folder of this user that nobody else can write into. Returns an empty text when the
// folder is fit for private files, otherwise why not.
QString preparePrivateFolder(const QString& folder);

// A new file only this user may open: never an existing name, never through a symlink. Closed
// (isOpen() false), with the reason in error, when it cannot be made.
os::File createPrivateFile(const QString& path, QString& error);

// Whether some process holds the lock of the file at path (false when it cannot be opened).
bool fileLockedByOther(const QString& path);

// Gives a file a new name in the same file system, failing when anything (a file, a dangling
// symlink) already bears that name. Returns an empty text on success, otherwise the reason.
QString renameWithoutReplacing(const QString& from, const QString& to);

// Forces a folder's entries (a file created or renamed in it) to the disk. Returns an empty
// text on success, otherwise the reason.
QString syncFolder(const QString& folder);

// Reads a whole regular file, not following a symlink at its name, refusing a FIFO, a device
// or a file larger than maxSize before reading it. Returns an empty text on success,
// otherwise the reason (in Portuguese).
QString readRegularFile(const QString& path, qint64 maxSize, QByteArray& contents);

// Whether a process with this id exists.
bool processExists(qint64 pid);
