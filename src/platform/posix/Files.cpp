/*
 * POSIX versions of the file operations the program relies on: private files and folders,
 * whole-buffer and positioned I/O, advisory locks, a rename that never overwrites, folder sync,
 * status queries and size-limited reads. Failures come back through a std::error_code filled by
 * lastError, which reports a full quota as a full disk. System calls interrupted by a signal are
 * retried in a loop. FileAccess turns a raw descriptor into a File and reads it back for the free
 * functions here.
 */
#include "platform/SystemFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

struct FileAccess {
    // Wraps a descriptor as a File and returns the descriptor a File holds, for the free functions
    // below.
    static File adopt(int fd) { return File(fd); }
    static int fd(const File& file) { return int(file.handle_); }
};

namespace {

    // A full quota is a full disk to the operator.
    std::error_code lastError() { return {errno == EDQUOT ? ENOSPC : errno, std::generic_category()}; }

    FileType typeOf(mode_t mode)
    {
        if (S_ISREG(mode))
            return FileType::Regular;
        if (S_ISDIR(mode))
            return FileType::Directory;
        if (S_ISFIFO(mode))
            return FileType::Fifo;
        if (S_ISCHR(mode) || S_ISBLK(mode))
            return FileType::Device;
        if (S_ISSOCK(mode))
            return FileType::Socket;
        if (S_ISLNK(mode))
            return FileType::SymLink;
        return FileType::Other;
    }

    FileStatus statusOf(const struct stat& info)
    {
        FileStatus status;
        status.type = typeOf(info.st_mode);
        status.size = std::uint64_t(info.st_size);
        status.identity.volume = std::uint64_t(info.st_dev);
        status.identity.fileIdLow = std::uint64_t(info.st_ino);
        // Nanoseconds since the epoch. For example, 2 s and 5 ns give 2000000005. The change time
        // moves on any write or metadata change to the file.
        status.identity.changeTime = std::int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
        status.ownedByCurrentUser = info.st_uid == ::geteuid();
        status.linkCount = std::uint64_t(info.st_nlink);
        status.modifiedTime = std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        return status;
    }

    bool makeFolder(const Path& folder)
    {
        const Path parent = folder.parent_path();
        struct stat info { };
        // Missing parents are made first, recursively, and only when stat on them fails. The
        // parent_path of "/" is "/" itself, and an empty parent ends the walk for relative names.
        if (parent != folder && !parent.empty() && ::stat(parent.c_str(), &info) != 0 && !makeFolder(parent))
            return false;
        // mkdir is subject to the umask, so chmod sets 0700 exactly. An existing entry counts as
        // success; preparePrivateFolder checks its type and owner afterwards.
        if (::mkdir(folder.c_str(), 0700) == 0)
            return ::chmod(folder.c_str(), 0700) == 0;
        return errno == EEXIST;
    }

}  // namespace

void File::close()
{
    if (handle_ != kClosed)
        ::close(int(handle_));
    handle_ = kClosed;
}

bool File::write(const void* data, std::size_t size, std::error_code& error)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // write may take only part of the buffer, so the loop resumes after what went through. A
        // return of 0 would loop for ever, so it is reported as an I/O error.
        const ssize_t written = ::write(int(handle_), p, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error = written < 0 ? lastError() : std::make_error_code(std::errc::io_error);
            return false;
        }
        p += written;
        size -= std::size_t(written);
    }
    return true;
}

std::int64_t File::readAt(std::uint64_t offset, void* data, std::size_t size, std::error_code& error)
{
    ssize_t got;
    do
        got = ::pread(int(handle_), data, size, off_t(offset));
    while (got < 0 && errno == EINTR);
    if (got < 0)
        error = lastError();
    // Returns the number of bytes read, 0 past the end of the file, or -1 with error set.
    return got;
}

bool File::writeAt(std::uint64_t offset, const void* data, std::size_t size, std::error_code& error)
{
    ssize_t written;
    do
        written = ::pwrite(int(handle_), data, size, off_t(offset));
    while (written < 0 && errno == EINTR);
    // Only a complete write succeeds. A short count leaves errno meaningless, so it is reported as
    // io_error.
    if (written == ssize_t(size))
        return true;
    error = written < 0 ? lastError() : std::make_error_code(std::errc::io_error);
    return false;
}

bool File::sync(std::error_code& error)
{
    if (::fsync(int(handle_)) == 0)
        return true;
    error = lastError();
    return false;
}

bool File::tryLock() { return ::flock(int(handle_), LOCK_EX | LOCK_NB) == 0; }

File createPrivateFile(const Path& path, std::error_code& error)
{
    // O_EXCL fails when the name exists and O_NOFOLLOW refuses a symbolic link, so a descriptor
    // returned here always belongs to a file this call created.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = lastError();
        return {};
    }
    // 0600 whatever the umask.
    if (::fchmod(fd, 0600) != 0) {
        error = lastError();
        ::close(fd);
        ::unlink(path.c_str());
        return {};
    }
    return FileAccess::adopt(fd);
}

File openForUpdate(const Path& path, std::error_code& error)
{
    int fd;
    do
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = lastError();
        return {};
    }
    return FileAccess::adopt(fd);
}

bool fileLockedByOther(const Path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Only EWOULDBLOCK counts as locked. A file that cannot be opened, or any other flock error,
    // reads as not locked. A lock this probe takes goes away with the close.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

bool renameWithoutReplacing(const Path& from, const Path& to, std::error_code& error)
{
    // With RENAME_NOREPLACE the call fails with EEXIST instead of overwriting the target.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL or ENOSYS means the kernel or the file system lacks the flag; any other errno is a
    // real failure.
    if (errno != EINVAL && errno != ENOSYS) {
        error = lastError();
        return false;
    }
    // A file system without the flag: a new link never replaces a name either.
    if (::link(from.c_str(), to.c_str()) != 0) {
        error = lastError();
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

bool syncFolder(const Path& folder, std::error_code& error)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = lastError();
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    if (!ok)
        error = lastError();
    ::close(fd);
    return ok;
}

FileStatus fileStatus(const Path& path, std::error_code& error, Links links)
{
    struct stat info { };
    const int result = links == Links::Follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (result != 0) {
        // A missing file, or a path component that is not a folder, is not an error: an empty
        // status comes back with error left untouched.
        if (errno != ENOENT && errno != ENOTDIR)
            error = lastError();
        return {};
    }
    return statusOf(info);
}

ReadResult readRegularFile(const Path& path, std::uint64_t maxSize, std::string& contents)
{
    ReadResult result;
    // Non-blocking: opening a FIFO must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.error = lastError();
        return result;
    }
    const File file = FileAccess::adopt(fd);
    struct stat info { };
    if (::fstat(fd, &info) != 0) {
        result.error = lastError();
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.outcome = ReadOutcome::NotRegular;
        result.type = typeOf(info.st_mode);
        return result;
    }
    // Checked against fstat first, so an oversized file is refused before any byte is read.
    if (std::uint64_t(info.st_size) > maxSize) {
        result.outcome = ReadOutcome::TooLarge;
        result.size = std::uint64_t(info.st_size);
        return result;
    }
    // The file may grow while it is read: the limit holds for what is read.
    contents.clear();
    contents.reserve(std::size_t(info.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result.error = lastError();
            contents.clear();
            return result;
        }
        if (got == 0)
            break;
        contents.append(chunk, std::size_t(got));
        // For example, with maxSize 100 and a file that grew from 90 to 150 bytes, a single chunk
        // brings 150 bytes, and TooLarge reports 150 with the contents cleared.
        if (contents.size() > maxSize) {
            result.outcome = ReadOutcome::TooLarge;
            result.size = contents.size();
            contents.clear();
            return result;
        }
    }
    result.outcome = ReadOutcome::Read;
    return result;
}

FolderCheck preparePrivateFolder(const Path& folder)
{
    FolderCheck check;
    const Path absolute = std::filesystem::absolute(folder).lexically_normal();
    struct stat info { };
    if (!makeFolder(absolute) || ::stat(absolute.c_str(), &info) != 0) {
        check.problem = FolderProblem::SystemError;
        check.error = lastError();
        return check;
    }
    // The permission bits, including setuid, setgid and sticky, are reported whatever the outcome
    // of the checks below.
    check.posixMode = int(info.st_mode & 07777);
    // The checks run in order and the first that fails is reported: type, owner, write access for
    // group or others, then this process's own write and search access.
    if (!S_ISDIR(info.st_mode))
        check.problem = FolderProblem::NotAFolder;
    else if (info.st_uid != ::geteuid())
        check.problem = FolderProblem::OtherOwner;
    else if (info.st_mode & (S_IWGRP | S_IWOTH))
        check.problem = FolderProblem::OthersCanWrite;
    else if (::access(absolute.c_str(), W_OK | X_OK) != 0) {
        check.problem = FolderProblem::SystemError;
        check.error = lastError();
    }
    return check;
}

bool createHardLink(const Path& target, const Path& link, std::error_code& error)
{
    if (::link(target.c_str(), link.c_str()) == 0)
        return true;
    error = lastError();
    return false;
}

bool removeFile(const Path& path, std::error_code& error)
{
    if (::unlink(path.c_str()) == 0)
        return true;
    error = lastError();
    return false;
}

}  // namespace os
