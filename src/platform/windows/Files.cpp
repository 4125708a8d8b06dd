/*
 * Windows side of the file layer: it opens, reads, writes, locks and inspects files through raw
 * handles, wrapping each opened HANDLE in a File through FileAccess. statusOf turns an open handle
 * into a FileStatus, and both fileStatus and readRegularFile go through it. Private files and
 * folders are created with an owner-only security descriptor, and preparePrivateFolder then checks
 * that the folder is owned by the user and writable by no one else. Failures come back as
 * std::error_code values built by the Win32 helpers.
 */
#include "platform/SystemFiles.h"

#include "platform/windows/Win32.h"

#include <aclapi.h>

#include <algorithm>
#include <cstring>

namespace os {

using win32::lastError;

// Converts between a Win32 HANDLE and the integer handle_ a File stores, so the functions below
// can adopt new handles and reach the one inside a File.
struct FileAccess {
    static File adopt(HANDLE handle) { return File(reinterpret_cast<std::intptr_t>(handle)); }
    static HANDLE handle(const File& file) { return reinterpret_cast<HANDLE>(file.handle_); }
};

namespace {

    // Handles opened this way let other processes read, write, delete and rename the file
    // meanwhile, so inspecting or updating a file does not block other users of it.
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

    // The lock is one byte far past any end of file: Windows locks are mandatory, and one on the
    // data would keep other readers (the identity check of a later run) out.
    OVERLAPPED lockPlace()
    {
        // The high and low halves form one 64-bit offset near the top of the signed range, where
        // no file's data lies.
        OVERLAPPED place {};
        place.Offset = 0xFFFFFFFEu;
        place.OffsetHigh = 0x7FFFFFFFu;
        return place;
    }

    bool lockHandle(HANDLE handle)
    {
        OVERLAPPED place = lockPlace();
        // Exclusive and non-blocking: if any other handle holds the byte, the call fails at once
        // instead of waiting, and the caller sees false.
        return ::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place);
    }

    bool isMissing(DWORD code)
    {
        // Codes that mean the path names nothing, which fileStatus reports as an empty status
        // without setting an error.
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME
            || code == ERROR_BAD_NETPATH;
    }

    // Closes the handle when the scope ends, on every return path; INVALID_HANDLE_VALUE is left
    // alone.
    struct HandleCloser {
        HANDLE handle;
        ~HandleCloser()
        {
            if (handle != INVALID_HANDLE_VALUE)
                ::CloseHandle(handle);
        }
    };

    bool ownedByUser(PSID owner)
    {
        win32::TokenIdentity identity;
        // A null owner or an unreadable token counts as not owned; otherwise either the token's
        // user or its default owner for new objects must match.
        return owner && win32::tokenIdentity(identity)
            && (::EqualSid(owner, identity.userSid()) || ::EqualSid(owner, identity.ownerSid()));
    }

    // 1970-01-01 in the 100 ns ticks since 1601 that Windows counts in.
    constexpr std::int64_t kUnixEpochTicks = 116444736000000000;

    // Fills in the status passed by value; fields it cannot learn keep what the caller gave, which
    // every caller here gives as a default status.
    FileStatus statusOf(HANDLE handle, FileStatus status)
    {
        // Pipes, character devices and unknown kinds get only their type; size, times and identity
        // stay untouched.
        switch (::GetFileType(handle)) {
        case FILE_TYPE_PIPE:
            status.type = FileType::Fifo;
            return status;
        case FILE_TYPE_CHAR:
            status.type = FileType::Device;
            return status;
        case FILE_TYPE_DISK:
            break;
        default:
            status.type = FileType::Other;
            return status;
        }
        FILE_BASIC_INFO basic {};
        FILE_STANDARD_INFO standard {};
        if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
            || !::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)) {
            status.type = FileType::Other;
            return status;
        }
        // Reparse points are tested before directories, so a folder junction reports SymLink
        // rather than Directory.
        if (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            status.type = FileType::SymLink;
        else if (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            status.type = FileType::Directory;
        else
            status.type = FileType::Regular;
        status.size = std::uint64_t(standard.EndOfFile.QuadPart);
        status.linkCount = standard.NumberOfLinks;
        // 100 ns ticks since 1601.
        status.identity.changeTime = std::int64_t(basic.ChangeTime.QuadPart) * 100;
        // Shifted to the Unix epoch before scaling to nanoseconds: a write time 10 ticks after
        // 1970 gives 1000.
        status.modifiedTime = (std::int64_t(basic.LastWriteTime.QuadPart) - kUnixEpochTicks) * 100;
        FILE_ID_INFO id {};
        if (::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
            status.identity.volume = id.VolumeSerialNumber;
            // The 128-bit file id is split into two 64-bit halves of the identity.
            std::memcpy(&status.identity.fileIdLow, id.FileId.Identifier, 8);
            std::memcpy(&status.identity.fileIdHigh, id.FileId.Identifier + 8, 8);
        } else {
            // File systems older than ReFS give the 64-bit index only.
            BY_HANDLE_FILE_INFORMATION information {};
            if (::GetFileInformationByHandle(handle, &information)) {
                status.identity.volume = information.dwVolumeSerialNumber;
                // The older index fills only the low half; the high half keeps the value passed
                // in.
                status.identity.fileIdLow
                    = (std::uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
            }
        }
        PSID owner = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        // The owner pointer points into the descriptor, so it is used before the descriptor is
        // freed; if the query fails, ownedByCurrentUser keeps its incoming value.
        if (::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                nullptr, &descriptor)
            == ERROR_SUCCESS) {
            status.ownedByCurrentUser = ownedByUser(owner);
            ::LocalFree(descriptor);
        }
        return status;
    }

    bool grantsWrite(ACCESS_MASK mask)
    {
        // Any right that lets a holder change contents, add or delete entries, or rewrite the
        // permissions or owner counts as write.
        return mask
            & (GENERIC_WRITE | GENERIC_ALL | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD
                | WRITE_DAC | WRITE_OWNER | DELETE);
    }

    // Whether the DACL lets anyone but this user, the system and the administrators write.
    bool othersCanWrite(PACL dacl)
    {
        if (!dacl)
            return true;  // a null DACL lets everyone in
        win32::TokenIdentity identity;
        // If the user's identity cannot be read, the folder is treated as writable by others.
        if (!win32::tokenIdentity(identity))
            return true;
        BYTE system[SECURITY_MAX_SID_SIZE], administrators[SECURITY_MAX_SID_SIZE],
            ownerRights[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof system;
        ::CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size);
        size = sizeof administrators;
        ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size);
        size = sizeof ownerRights;
        ::CreateWellKnownSid(WinCreatorOwnerRightsSid, nullptr, ownerRights, &size);
        // Only allow entries that apply to the object itself are looked at; inherit-only entries
        // are meant for children and are skipped.
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            ACE_HEADER* header = nullptr;
            if (!::GetAce(dacl, i, reinterpret_cast<void**>(&header))
                || header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
                continue;
            const auto* ace = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
            PSID sid = const_cast<DWORD*>(&ace->SidStart);
            // An entry is passed over when it grants no write right or names the user, the default
            // owner, the system, the administrators or the owner-rights SID; the first entry that
            // escapes all of these decides.
            if (!grantsWrite(ace->Mask) || ::EqualSid(sid, identity.userSid())
                || ::EqualSid(sid, identity.ownerSid()) || ::EqualSid(sid, system)
                || ::EqualSid(sid, administrators) || ::EqualSid(sid, ownerRights))
                continue;
            return true;
        }
        return false;
    }

    bool makeFolder(const Path& folder, PSECURITY_DESCRIPTOR descriptor)
    {
        // Missing parents are made first, each with the same descriptor; the recursion stops where
        // parent_path is empty or no longer shortens the path, as at a drive root.
        const Path parent = folder.parent_path();
        if (parent != folder && !parent.empty()
            && ::GetFileAttributesW(parent.c_str()) == INVALID_FILE_ATTRIBUTES
            && !makeFolder(parent, descriptor))
            return false;
        SECURITY_ATTRIBUTES attributes {sizeof attributes, descriptor, FALSE};
        // A name that already exists counts as success, even a file; preparePrivateFolder checks
        // the attributes afterwards to catch that.
        return ::CreateDirectoryW(folder.c_str(), &attributes) || ::GetLastError() == ERROR_ALREADY_EXISTS;
    }

}  // namespace

void File::close()
{
    // Closing twice closes the handle only once, since handle_ is reset to kClosed.
    if (handle_ != kClosed)
        ::CloseHandle(FileAccess::handle(*this));
    handle_ = kClosed;
}

bool File::write(const void* data, std::size_t size, std::error_code& error)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // WriteFile takes a DWORD length, so large buffers go in pieces of at most 1 GiB: 2.5 GiB
        // becomes 1, 1 and 0.5 GiB, and a short write continues from where it stopped.
        const DWORD chunk = DWORD(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(FileAccess::handle(*this), p, chunk, &written, nullptr) || written == 0) {
            // A call that reports success yet writes nothing leaves no Win32 code, so it becomes
            // io_error instead of an error meaning success.
            error = written == 0 && ::GetLastError() == ERROR_SUCCESS
                ? std::make_error_code(std::errc::io_error)
                : lastError();
            return false;
        }
        p += written;
        size -= written;
    }
    return true;
}

std::int64_t File::readAt(std::uint64_t offset, void* data, std::size_t size, std::error_code& error)
{
    // The OVERLAPPED offset positions this read itself, independent of the file pointer.
    OVERLAPPED place {};
    place.Offset = DWORD(offset);
    place.OffsetHigh = DWORD(offset >> 32);
    DWORD got = 0;
    if (!::ReadFile(FileAccess::handle(*this), data, DWORD(size), &got, &place)) {
        // Reading at or past the end gives 0 bytes, not an error.
        if (::GetLastError() == ERROR_HANDLE_EOF)
            return 0;
        error = lastError();
        return -1;
    }
    return got;
}

bool File::writeAt(std::uint64_t offset, const void* data, std::size_t size, std::error_code& error)
{
    OVERLAPPED place {};
    place.Offset = DWORD(offset);
    place.OffsetHigh = DWORD(offset >> 32);
    DWORD written = 0;
    if (::WriteFile(FileAccess::handle(*this), data, DWORD(size), &written, &place) && written == size)
        return true;
    // A short write with no Win32 code is reported as io_error.
    error = written != size && ::GetLastError() == ERROR_SUCCESS ? std::make_error_code(std::errc::io_error)
                                                                 : lastError();
    return false;
}

bool File::sync(std::error_code& error)
{
    if (::FlushFileBuffers(FileAccess::handle(*this)))
        return true;
    error = lastError();
    return false;
}

bool File::tryLock() { return lockHandle(FileAccess::handle(*this)); }

File createPrivateFile(const Path& path, std::error_code& error)
{
    // false asks for a descriptor without inheritance flags, since this is a file.
    PSECURITY_DESCRIPTOR descriptor = win32::ownerOnlyDescriptor(false);
    if (!descriptor) {
        error = lastError();
        return {};
    }
    SECURITY_ATTRIBUTES attributes {sizeof attributes, descriptor, FALSE};
    // CREATE_NEW fails on any existing name, a symbolic link's included. Sharing delete lets the
    // writer give the file its final name while it still holds it.
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
        &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The error code is taken before LocalFree, which may overwrite the last error.
    const DWORD code = ::GetLastError();
    ::LocalFree(descriptor);
    if (handle == INVALID_HANDLE_VALUE) {
        error = win32::errorFrom(code);
        return {};
    }
    return FileAccess::adopt(handle);
}

File openForUpdate(const Path& path, std::error_code& error)
{
    // No security attributes: the handle is not inherited by child processes and the file's
    // permissions are left as they are.
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = lastError();
        return {};
    }
    return FileAccess::adopt(handle);
}

bool fileLockedByOther(const Path& path)
{
    // The reparse point itself is opened, so a link is probed rather than its target.
    const HANDLE handle = ::CreateFileW(
        path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // An open failure counts as locked only when another process holds the file without sharing;
    // any other failure, a missing file included, gives false.
    if (handle == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_SHARING_VIOLATION;
    const HandleCloser closer {handle};
    // Getting the lock shows no one else holds it; it is released at once so the probe leaves
    // nothing behind.
    if (lockHandle(handle)) {
        OVERLAPPED place = lockPlace();
        ::UnlockFileEx(handle, 0, 1, 0, &place);
        return false;
    }
    // Either code means another handle holds the lock byte.
    return ::GetLastError() == ERROR_LOCK_VIOLATION || ::GetLastError() == ERROR_IO_PENDING;
}

bool renameWithoutReplacing(const Path& from, const Path& to, std::error_code& error)
{
    // Without MOVEFILE_REPLACE_EXISTING a taken name fails the move; write-through returns only
    // once the new name is on the disk.
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    error = lastError();
    return false;
}

bool syncFolder(const Path& folder, std::error_code& error)
{
    // NTFS journals a folder's entries, and renames are made write-through: there is nothing of
    // the folder's own to force, only its presence to confirm.
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = lastError();
        return false;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = std::make_error_code(std::errc::not_a_directory);
        return false;
    }
    return true;
}

FileStatus fileStatus(const Path& path, std::error_code& error, Links links)
{
    // Backup semantics is needed to open folders; without following links, the link itself is
    // described.
    const DWORD flags
        = FILE_FLAG_BACKUP_SEMANTICS | (links == Links::Follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle = ::CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
    // READ_CONTROL lets statusOf read the owner; where it is refused, the file is opened again
    // without it, and ownedByCurrentUser keeps its default.
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED)
        handle = ::CreateFileW(
            path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // A missing path returns a default status with error untouched, so callers tell missing
        // from failed by the error.
        if (!isMissing(::GetLastError()))
            error = lastError();
        return {};
    }
    const HandleCloser closer {handle};
    return statusOf(handle, {});
}

ReadResult readRegularFile(const Path& path, std::uint64_t maxSize, std::string& contents)
{
    ReadResult result;
    // Links are not followed, so a symbolic link or junction comes back as NotRegular with type
    // SymLink.
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        result.error = lastError();
        return result;
    }
    // The File owns the handle and closes it on every return.
    const File file = FileAccess::adopt(handle);
    const FileStatus status = statusOf(handle, {});
    if (status.type != FileType::Regular) {
        result.outcome = ReadOutcome::NotRegular;
        result.type = status.type;
        return result;
    }
    // Checking the size first spares reading a file already over the limit.
    if (status.size > maxSize) {
        result.outcome = ReadOutcome::TooLarge;
        result.size = status.size;
        return result;
    }
    // The file may grow while it is read: the limit holds for what is read.
    contents.clear();
    contents.reserve(std::size_t(status.size));
    // Read in 64 KiB pieces until ReadFile returns 0 bytes.
    char chunk[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(handle, chunk, sizeof chunk, &got, nullptr)) {
            result.error = lastError();
            contents.clear();
            return result;
        }
        if (got == 0)
            break;
        contents.append(chunk, got);
        // Checked after each piece, as the file may have grown: with maxSize 100 and a file that
        // reaches 150 during the read, the result is TooLarge with the bytes read so far as size.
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
    // Absolute and normalized so makeFolder's walk up through parent_path ends at the root.
    const Path absolute = std::filesystem::absolute(folder).lexically_normal();
    PSECURITY_DESCRIPTOR descriptor = win32::ownerOnlyDescriptor(true);
    const bool made = descriptor && makeFolder(absolute, descriptor);
    // Taken before LocalFree, which may change the last error; when no descriptor was made, it
    // holds the error left by the failed descriptor build.
    const DWORD code = ::GetLastError();
    if (descriptor)
        ::LocalFree(descriptor);
    if (!made) {
        check.problem = FolderProblem::SystemError;
        check.error = win32::errorFrom(code);
        return check;
    }
    const DWORD attributes = ::GetFileAttributesW(absolute.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        check.problem = FolderProblem::SystemError;
        check.error = lastError();
        return check;
    }
    // The name exists as a file: makeFolder accepted it, but it is no folder.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        check.problem = FolderProblem::NotAFolder;
        return check;
    }
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR current = nullptr;
    // owner and dacl point into current, which is freed only after both are checked.
    const DWORD read = ::GetNamedSecurityInfoW(absolute.c_str(), SE_FILE_OBJECT,
        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &dacl, nullptr, &current);
    if (read != ERROR_SUCCESS) {
        check.problem = FolderProblem::SystemError;
        check.error = win32::errorFrom(read);
        return check;
    }
    // Ownership is checked before permissions and only the first problem found is reported; a
    // folder passing both returns the check with no problem set.
    if (!ownedByUser(owner))
        check.problem = FolderProblem::OtherOwner;
    else if (othersCanWrite(dacl))
        check.problem = FolderProblem::OthersCanWrite;
    ::LocalFree(current);
    return check;
}

bool createHardLink(const Path& target, const Path& link, std::error_code& error)
{
    // CreateHardLinkW takes the new name first and the existing file second.
    if (::CreateHardLinkW(link.c_str(), target.c_str(), nullptr))
        return true;
    error = lastError();
    return false;
}

bool removeFile(const Path& path, std::error_code& error)
{
    if (::DeleteFileW(path.c_str()))
        return true;
    error = lastError();
    return false;
}

}  // namespace os
