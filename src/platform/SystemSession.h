#pragma once

// The program's place in the system: who runs it, its process, the credential store, the
// engine's lock folder, and the texts that show the operator how things are named on this
// system. Standard C++ only; see SystemFiles.h.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace os {

// The system's name of the user the process runs as, in UTF-8; the numeric id when it has none.
std::string currentUserName();

std::int64_t currentProcessId();
// Whether a process with this id exists.
bool processExists(std::int64_t pid);

// The embedded engine's lock folder, where the default one cannot be used (see
// EngineLockFolder.h): the folder chosen and put in FIREBIRD_LOCK, none when none was needed.
std::optional<std::filesystem::path> prepareEngineLockFolder();

// A function the database client library exports, null when neither the library nor the
// function can be found. POSIX: the library the program links. Windows: fbclient.dll from the
// program's folder, else from the Firebird installation the registry names, else from the PATH;
// it is loaded once, at the first call.
void* databaseClientFunction(const char* name);

// The system's credential store, one secret per service and user.
enum class CredentialStoreAccess {
    Likely,  // the store is there as far as can be told without using it
    ToolMissing,  // the store's tool is not installed (POSIX: secret-tool on the PATH)
    NoSession,  // no session to reach it through (POSIX: no D-Bus session: ssh, cron, a console)
};
CredentialStoreAccess credentialStoreAccess();
// The stored secret (UTF-8), none when there is none or the store cannot be reached.
std::optional<std::string> readStoredSecret(const std::string& service, const std::string& user);
// Keeps a secret, replacing an earlier one; label names it in the store's own tools. The secret
// never appears on a command line. False when the store cannot be reached or refuses.
bool storeSecret(
    const std::string& service, const std::string& user, const std::string& label, const std::string& secret);

// text as one argument of a command typed into the system's shell (UTF-8).
std::string shellArgument(std::string_view text);
// What ends a line of a command that goes on in the next line, pasted into the system's shell
// (" \\" in a POSIX shell, " ^" in cmd.exe).
std::string shellLineContinuation();
// How the operator's documentation names the user's data folder and the settings file of an
// organization's application, as the operator would type or look them up.
std::string displayedDataFolder();
std::string displayedSettingsPlace(std::string_view organization, std::string_view application);

}  // namespace os
