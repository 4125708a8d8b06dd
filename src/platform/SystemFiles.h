#pragma once

// The operating system's files, as the rest of the program needs them: private files that
// never replace another, locks, durable renames, a file's kind and identity. Standard C++ only,
// so that each implementation (platform/posix, platform/windows) compiles without Qt; the
// Qt-side wrappers (PrivateFiles.h, FileKind.h) turn paths and reasons into texts.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace os {

using Path = std::filesystem::path;

// An open file, owned: closed when the object goes. Move-only; its system handle never leaves
// the implementation.
class File {
public:
    File() = default;
    ~File() { close(); }
    File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = kClosed; }
    File& operator=(File&& other) noexcept
    {
        if (this != &other) {
            close();
            handle_ = other.handle_;
            other.handle_ = kClosed;
        }
        return *this;
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool isOpen() const { return handle_ != kClosed; }
    void close();

    // Appends all of data at the current position; false with the reason in error.
    bool write(const void* data, std::size_t size, std::error_code& error);
    // Reads up to size bytes at offset; the count read, or -1. Where the next write() goes
    // afterwards is the system's affair: a file is either appended to or patched in place.
    std::int64_t readAt(std::uint64_t offset, void* data, std::size_t size, std::error_code& error);
    // Writes all of data at offset.
    bool writeAt(std::uint64_t offset, const void* data, std::size_t size, std::error_code& error);
    // Forces what was written to the disk.
    bool sync(std::error_code& error);
    // An exclusive lock on the whole file without waiting, held until the file is closed;
    // false when another holder has it.
    bool tryLock();

private:
    friend struct FileAccess;
    static constexpr std::intptr_t kClosed = -1;
    explicit File(std::intptr_t handle) : handle_(handle) { }
    std::intptr_t handle_ = kClosed;
};

// A new file that only the current user may open: never an existing name, never through a
// symbolic link. Opened for writing; the other holders of the name may rename or remove it.
File createPrivateFile(const Path& path, std::error_code& error);
// An existing file for reading and writing, without any lock: other programs keep their access.
// Never creates one.
File openForUpdate(const Path& path, std::error_code& error);

// Whether some process holds the lock of the file at path (false when it cannot be opened).
bool fileLockedByOther(const Path& path);

// Gives a file a new name in the same file system, failing when anything (a file, a dangling
// symbolic link) already bears that name. The new name is on the disk when it returns.
bool renameWithoutReplacing(const Path& from, const Path& to, std::error_code& error);
// Forces a folder's entries (a file created or renamed in it) to the disk.
bool syncFolder(const Path& folder, std::error_code& error);

// SymLink only when asked not to follow links (a reparse point on Windows).
enum class FileType { Missing, Regular, Directory, Fifo, Device, Socket, SymLink, Other };

// Which file a name reaches and how far it has changed: the same file under another name has
// the same id; a write, a truncation or a change of attributes moves changeTime.
struct ChangeIdentity {
    std::uint64_t volume = 0;
    std::uint64_t fileIdLow = 0;
    std::uint64_t fileIdHigh = 0;
    std::int64_t changeTime = 0;  // nanoseconds since an epoch of the system's
    bool sameFile(const ChangeIdentity& other) const
    {
        return volume == other.volume && fileIdLow == other.fileIdLow && fileIdHigh == other.fileIdHigh;
    }
    bool operator==(const ChangeIdentity&) const = default;
};

struct FileStatus {
    FileType type = FileType::Missing;
    std::uint64_t size = 0;
    ChangeIdentity identity;
    bool ownedByCurrentUser = false;
    std::uint64_t linkCount = 0;
    std::int64_t modifiedTime = 0;  // nanoseconds since 1970-01-01 UTC
};

enum class Links { Follow, DoNotFollow };

// What path names. A missing name is type Missing without an error; error is set only when
// the system could not tell (no permission on a parent folder, ...).
FileStatus fileStatus(const Path& path, std::error_code& error, Links links = Links::Follow);

// Reads a whole regular file, not following a symbolic link at its name, refusing a FIFO, a
// device or a file larger than maxSize before reading it (a FIFO is never waited on).
enum class ReadOutcome { Read, Failed, NotRegular, TooLarge };
struct ReadResult {
    ReadOutcome outcome = ReadOutcome::Failed;
    std::error_code error;  // when Failed
    FileType type = FileType::Missing;  // when NotRegular
    std::uint64_t size = 0;  // when TooLarge
};
ReadResult readRegularFile(const Path& path, std::uint64_t maxSize, std::string& contents);

// Why a folder is unfit for private files.
enum class FolderProblem { None, SystemError, NotAFolder, OtherOwner, OthersCanWrite };
struct FolderCheck {
    FolderProblem problem = FolderProblem::None;
    std::error_code error;  // when SystemError
    int posixMode = -1;  // the folder's permission bits where the system has them
};
// Makes folder (and its missing parents) private to the current user whatever the defaults,
// then checks it: a folder of this user that nobody else can write into.
FolderCheck preparePrivateFolder(const Path& folder);

// A second name for an existing file (the same file, not a copy).
bool createHardLink(const Path& target, const Path& link, std::error_code& error);
bool removeFile(const Path& path, std::error_code& error);

}  // namespace os
