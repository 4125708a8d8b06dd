#pragma once

// What the Windows implementations share: errors as the rest of the program compares them,
// UTF-8 <-> UTF-16, and the current user's identity for owner-only security descriptors.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace os::win32 {

// A Win32 error, as a generic condition where callers test for one (a full disk, a name taken,
// no permission), otherwise as the system's own code.
std::error_code errorFrom(DWORD code);
inline std::error_code lastError() { return errorFrom(::GetLastError()); }

std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view text);

// The user the process runs as, and the owner its new objects get (the Administrators group
// for an elevated administrator).
struct TokenIdentity {
    std::vector<BYTE> user;
    std::vector<BYTE> owner;
    PSID userSid() { return user.data(); }
    PSID ownerSid() { return owner.data(); }
};
bool tokenIdentity(TokenIdentity& identity);

// A security descriptor owned by the current user whose DACL lets that user alone in (and,
// for a folder, is inherited by what is made in it). Freed with LocalFree.
PSECURITY_DESCRIPTOR ownerOnlyDescriptor(bool folder);

}  // namespace os::win32
