/*
 * Windows helpers shared by the platform code: a mapping of Win32 error codes to std::error_code,
 * UTF-8 and UTF-16 conversion, and reading the process token's user and default owner, which
 * ownerOnlyDescriptor turns into a protected owner-only security descriptor.
 */
#include "platform/windows/Win32.h"

#include <sddl.h>

namespace os::win32 {

std::error_code errorFrom(DWORD code)
{
    // Common codes map to portable errc values so callers can compare them the same way on every
    // platform; any other code keeps its number in the system category.
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return std::make_error_code(std::errc::file_exists);
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
        return std::make_error_code(std::errc::permission_denied);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_WRITE_PROTECT:
        return std::make_error_code(std::errc::read_only_file_system);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return std::make_error_code(std::errc::device_or_resource_busy);
    case ERROR_DIRECTORY:
        return std::make_error_code(std::errc::not_a_directory);
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
        return std::make_error_code(std::errc::io_error);
    default:
        return {int(code), std::system_category()};
    }
}

std::wstring wide(std::string_view utf8)
{
    // Empty input returns early, since a zero length would make the conversion call fail.
    if (utf8.empty())
        return {};
    // Two passes: the first measures the output length, the second converts into a string of
    // exactly that size.
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring text(std::size_t(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text.data(), size);
    return text;
}

std::string utf8(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int size
        = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(std::size_t(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

namespace {

    std::vector<BYTE> tokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind)
    {
        DWORD size = 0;
        ::GetTokenInformation(token, kind, nullptr, 0, &size);
        std::vector<BYTE> data(size);
        if (size == 0 || !::GetTokenInformation(token, kind, data.data(), size, &size))
            data.clear();
        return data;
    }

    std::vector<BYTE> copied(PSID sid)
    {
        // The SID is copied out so it outlives the token buffer it came from.
        const DWORD size = ::GetLengthSid(sid);
        std::vector<BYTE> bytes(size);
        ::CopySid(size, bytes.data(), sid);
        return bytes;
    }

}  // namespace

bool tokenIdentity(TokenIdentity& identity)
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    // The token is closed right after both queries, since their results are held in owned vectors.
    const std::vector<BYTE> user = tokenInformation(token, TokenUser);
    const std::vector<BYTE> owner = tokenInformation(token, TokenOwner);
    ::CloseHandle(token);
    // Without a user SID there is no identity; a missing owner falls back to the user.
    if (user.empty())
        return false;
    identity.user = copied(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid);
    identity.owner
        = owner.empty() ? identity.user : copied(reinterpret_cast<const TOKEN_OWNER*>(owner.data())->Owner);
    return true;
}

PSECURITY_DESCRIPTOR ownerOnlyDescriptor(bool folder)
{
    TokenIdentity identity;
    LPWSTR sid = nullptr;
    if (!tokenIdentity(identity) || !::ConvertSidToStringSidW(identity.userSid(), &sid))
        return nullptr;
    // Protected: nothing inherited from the parent folder comes in.
    const std::wstring text = L"O:" + std::wstring(sid) + L"D:P(A;" + (folder ? L"OICI" : L"") + L";FA;;;"
        + std::wstring(sid) + L")";
    ::LocalFree(sid);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The SDDL text makes the user the owner with one full-access entry; for a folder, OICI makes
    // new files and subfolders inherit it. Callers free the result with LocalFree; null means
    // failure.
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
            text.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return nullptr;
    return descriptor;
}

}  // namespace os::win32
