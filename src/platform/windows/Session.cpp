#include "platform/SystemSession.h"

#include "platform/windows/Win32.h"

#include <wincred.h>

namespace os {

std::string currentUserName()
{
    wchar_t name[256 + 1];
    DWORD size = sizeof name / sizeof name[0];
    if (::GetUserNameW(name, &size) && size > 0)
        return win32::utf8(std::wstring_view(name, size - 1));
    return std::to_string(::GetCurrentProcessId());
}

std::int64_t currentProcessId() { return ::GetCurrentProcessId(); }

bool processExists(std::int64_t pid)
{
    if (pid <= 0 || pid > 0xFFFFFFFFll)
        return false;
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    ::CloseHandle(process);
    return running;
}

// The engine's Windows installer makes its lock folder one every user may write to: there is
// nothing to choose.
std::optional<std::filesystem::path> prepareEngineLockFolder() { return std::nullopt; }

namespace {

    HMODULE loadFrom(const std::wstring& folder)
    {
        if (folder.empty())
            return nullptr;
        std::wstring path = folder;
        if (path.back() != L'\\' && path.back() != L'/')
            path += L'\\';
        path += L"fbclient.dll";
        // Its own dependencies (the C run-time it was built with) lie beside it.
        return ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }

    std::wstring programFolder()
    {
        std::wstring path(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
            if (length == 0)
                return {};
            if (length < path.size()) {
                path.resize(length);
                break;
            }
            path.resize(path.size() * 2);
        }
        return path.substr(0, path.find_last_of(L"\\/") + 1);
    }

    // The root folder of the default Firebird installation, as its installer records it.
    std::wstring installedFirebird()
    {
        const wchar_t key[] = L"SOFTWARE\\Firebird Project\\Firebird Server\\Instances";
        DWORD size = 0;
        if (::RegGetValueW(
                HKEY_LOCAL_MACHINE, key, L"DefaultInstance", RRF_RT_REG_SZ, nullptr, nullptr, &size)
            != ERROR_SUCCESS)
            return {};
        std::wstring root(size / sizeof(wchar_t) + 1, L'\0');
        size = DWORD(root.size() * sizeof(wchar_t));
        if (::RegGetValueW(
                HKEY_LOCAL_MACHINE, key, L"DefaultInstance", RRF_RT_REG_SZ, nullptr, root.data(), &size)
            != ERROR_SUCCESS)
            return {};
        root.resize(root.find(L'\0'));
        return root;
    }

    HMODULE loadClient()
    {
        // A copy beside the program wins, so that a store can pin the client it was tested with.
        if (HMODULE library = loadFrom(programFolder()))
            return library;
        const std::wstring root = installedFirebird();
        // Firebird 3 keeps the client in its root folder, older versions in bin.
        if (HMODULE library = loadFrom(root))
            return library;
        if (HMODULE library = loadFrom(root.empty() ? root : root + L"\\bin"))
            return library;
        return ::LoadLibraryW(L"fbclient.dll");
    }

}  // namespace

void* databaseClientFunction(const char* name)
{
    static const HMODULE library = loadClient();
    return library ? reinterpret_cast<void*>(::GetProcAddress(library, name)) : nullptr;
}

namespace {

    std::wstring targetName(const std::string& service, const std::string& user)
    {
        return win32::wide(service + ':' + user);
    }

}  // namespace

// The Credential Manager is part of every Windows session.
CredentialStoreAccess credentialStoreAccess() { return CredentialStoreAccess::Likely; }

std::optional<std::string> readStoredSecret(const std::string& service, const std::string& user)
{
    PCREDENTIALW credential = nullptr;
    if (!::CredReadW(targetName(service, user).c_str(), CRED_TYPE_GENERIC, 0, &credential))
        return std::nullopt;
    std::string secret(
        reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize);
    ::CredFree(credential);
    return secret;
}

bool storeSecret(
    const std::string& service, const std::string& user, const std::string& label, const std::string& secret)
{
    std::wstring target = targetName(service, user), account = win32::wide(user),
                 comment = win32::wide(label);
    CREDENTIALW credential {};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = account.data();
    credential.Comment = comment.data();
    credential.CredentialBlobSize = DWORD(secret.size());
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(secret.data()));
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    return ::CredWriteW(&credential, 0) != 0;
}

std::string shellArgument(std::string_view text)
{
    // Typed into cmd.exe, for a program that splits its command line as CommandLineToArgvW does.
    // Within quotes both take spaces, & | < > ( ) and ^ as they are; backslashes count only
    // before a quote, where they are doubled. But cmd expands %NAME% within quotes too, and each
    // '"' turns its quoting on or off: a '%' or a '"' of the text goes outside the quotes, escaped
    // for cmd with '^'. What follows such a '%' up to the next one ('^', '"' or '\\' first) names no
    // variable, and cmd leaves it; "\\^\"" reaches the program as "\\\"", a quote of the text.
    // Delayed expansion ('!') is off in a console's cmd.
    if (text.empty())
        return "\"\"";
    std::string quoted;
    bool open = false;
    std::size_t backslashes = 0;
    for (const char c : text) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '%' || c == '"') {
            if (open)
                quoted += '"';
            open = false;
            quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
            quoted += '^';
        } else if (!open) {
            quoted += '"';
            open = true;
            quoted.append(backslashes, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(open ? 2 * backslashes : backslashes, '\\');
    if (open)
        quoted += '"';
    return quoted;
}

std::string shellLineContinuation() { return " ^"; }

std::string displayedDataFolder() { return "%LOCALAPPDATA%"; }

std::string displayedSettingsPlace(std::string_view organization, std::string_view application)
{
    return "HKEY_CURRENT_USER\\Software\\" + std::string(organization) + '\\' + std::string(application);
}

}  // namespace os
