#pragma once

#include <QString>

#include <memory>

// What a path names, following symbolic links. A FIFO, a device or a socket is Other: opening
// one for reading may block forever or read a stream, so callers refuse it before opening.
enum class FileKind { Missing, Regular, Directory, Other };

FileKind fileKind(const QString& path);

// A short Portuguese description of a kind that is not a regular file ("um diretório",
// "um pipe (FIFO)", ...), for messages.
QString describeNonRegular(const QString& path);

// A second name for an existing file, removed when the object goes. Firebird takes any path
// with a colon for "host:path", so a local database whose name holds one is opened through a
// colon-free name in its own folder (a hard link: the engine sees the same file).
class TemporaryHardLink {
public:
    // A link to target beside it; null, with the reason in error, when none can be made.
    static std::unique_ptr<TemporaryHardLink> besides(const QString& target, QString& error);
    // Removes the links of processes that no longer exist from folder.
    static void removeStale(const QString& folder);
    ~TemporaryHardLink();
    TemporaryHardLink(const TemporaryHardLink&) = delete;
    TemporaryHardLink& operator=(const TemporaryHardLink&) = delete;

    const QString& path() const { return path_; }

private:
    explicit TemporaryHardLink(QString path) : path_(std::move(path)) { }
    QString path_;
};
