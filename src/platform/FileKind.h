#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <memory>

// What a path names, following symbolic links. A FIFO, a device or a socket is Other: opening
// one for reading may block forever or read a stream, so callers refuse it before opening.
enum class FileKind { Missing, Regular, Directory, Other };

FileKind fileKind(const QString& path);

// A short Portuguese description of a kind that is not a regular file ("um diretório",
// "um pipe (FIFO)", ...), for messages.
QString describeNonRegular(const QString& path);

// What a name itself is, a symbolic link not followed: enough to tell a file this user may
// remove as its own (a regular file of the user with no other name) from anything else.
struct FileStatus {
    enum class Kind { Missing, Regular, Directory, SymLink, Other };
    Kind kind = Kind::Missing;
    bool ownedByUser = false;  // by the process's effective user
    qint64 links = 0;
    QDateTime modified;
};
FileStatus fileStatus(const QString& path);

// What a file is now, in the terms a program writing it cannot put back: which file the path
// names (its volume and its id there, the inode on POSIX), its size and its change time (the
// inode's st_ctim, set by the system on every write and on every change of its attributes; a
// program can set the modification time back, not this). Two values are equal only when nothing
// wrote, cut, replaced or removed the file between them.
struct FileChangeIdentity {
    bool exists = false;
    quint64 volume = 0;
    std::array<quint64, 2> fileId {};  // the inode in the first; a 128-bit file id takes both
    qint64 size = 0;
    qint64 changeTime = 0;  // in the system's unit (nanoseconds here); only compared

    bool operator==(const FileChangeIdentity&) const = default;
};

// Follows symbolic links; a path that names nothing gives exists false.
FileChangeIdentity fileChangeIdentity(const QString& path);

// A second name for an existing file, removed when the object goes. Firebird takes any path
// with a colon for "host:path", so a local database whose name holds one is opened through a
// colon-free name in its own folder (a hard link: the engine sees the same file).
class TemporaryHardLink {
public:
    // A link to target beside it; null, with the reason in error, when none can be made.
    static std::unique_ptr<TemporaryHardLink> besides(const QString& target, QString& error);
    // Removes from folder the links of processes that no longer exist (runs killed while they
    // attached), each only while its database keeps another name.
    static void removeStale(const QString& folder);
    ~TemporaryHardLink();
    TemporaryHardLink(const TemporaryHardLink&) = delete;
    TemporaryHardLink& operator=(const TemporaryHardLink&) = delete;

    const QString& path() const { return path_; }

private:
    explicit TemporaryHardLink(QString path) : path_(std::move(path)) { }
    QString path_;
};
