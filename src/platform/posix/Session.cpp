/*
 * Session services for the program: user and process identity, a lock folder the database engine
 * can use, lookup of client library functions, and access to the desktop secret store through the
 * secret-tool program. Secrets pass through runTool. It spawns the tool with piped standard input
 * and output and drives both pipes with poll under one five-second deadline, killing a tool that
 * overruns. prepareEngineLockFolder works by setting FIREBIRD_LOCK in this process's environment.
 * The last functions format paths and shell text for display to the operator.
 */
#include "platform/SystemSession.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace os {

namespace {

    constexpr char kDefaultLockFolder[] = "/tmp/firebird";
    // A store that is locked or has no service behind it must not hold up the program for long.
    constexpr int kStoreTimeoutMs = 5000;

    std::string environment(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? value : "";
    }

    // A folder of this user's own that no one else may enter; made when missing.
    bool privateFolder(const std::string& folder)
    {
        // The entry is checked with lstat after mkdir. An existing one passes only if it is a real
        // folder, not a link, owned by this user, with no group or other permission bits.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        struct stat status { };
        if (::lstat(folder.c_str(), &status) != 0)
            return false;
        return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
    }

    std::string lowered(std::string text)
    {
        for (char& c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    // The engine's ServerMode from the configuration file the client library reads: the one in
    // $FIREBIRD, else the system's. Super when nothing says otherwise.
    bool engineRunsSuper()
    {
        const std::string root = environment("FIREBIRD");
        std::ifstream file(
            root.empty() ? std::string("/etc/firebird/3.0/firebird.conf") : root + "/firebird.conf");
        std::string mode = "super";
        for (std::string line; std::getline(file, line);) {
            std::size_t at = line.find_first_not_of(" \t");
            // Matches a line whose first word begins with servermode in any case. For example,
            // "ServerMode = Classic" sets mode to classic. A line starting with # fails the same
            // test, a later match overrides an earlier one, and a missing file leaves super.
            if (at == std::string::npos || lowered(line.substr(at, 10)) != "servermode")
                continue;
            at = line.find_first_not_of(" \t", at + 10);
            if (at == std::string::npos || line[at] != '=')
                continue;
            at = line.find_first_not_of(" \t", at + 1);
            std::size_t end = at;
            while (end < line.size()
                && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_'))
                ++end;
            if (at != std::string::npos && end > at)
                mode = lowered(line.substr(at, end - at));
        }
        // Any other value, such as classic, returns false.
        return mode == "super" || mode == "threadeddedicated";
    }

    std::string chooseOwnFolder()
    {
        const std::string runtime = environment("XDG_RUNTIME_DIR");
        // A runtime folder inherited from another user's session (su, runuser) is not ours.
        struct stat status { };
        // The runtime folder is used only when it belongs to this user and is closed to group and
        // others. Otherwise the per-user fallback is tried, for example /tmp/firebird-1000 for uid
        // 1000. An empty result means neither could be made private.
        if (!runtime.empty() && ::stat(runtime.c_str(), &status) == 0 && status.st_uid == ::geteuid()
            && (status.st_mode & 077) == 0) {
            const std::string folder = runtime + "/firebird";
            if (privateFolder(folder))
                return folder;
        }
        const std::string folder = std::string(kDefaultLockFolder) + '-' + std::to_string(::geteuid());
        return privateFolder(folder) ? folder : std::string();
    }

    bool onPath(const char* program)
    {
        const std::string path = environment("PATH");
        std::size_t start = 0;
        // The <= lets the last entry be tried even when it is empty. Empty entries mean the
        // current folder, so PATH "/bin:" tries /bin, then ".", and stops with start at 6.
        while (start <= path.size()) {
            std::size_t end = path.find(':', start);
            if (end == std::string::npos)
                end = path.size();
            const std::string folder = end > start ? path.substr(start, end - start) : std::string(".");
            const std::string candidate = folder + '/' + program;
            struct stat status { };
            if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode)
                && ::access(candidate.c_str(), X_OK) == 0)
                return true;
            start = end + 1;
        }
        return false;
    }

    std::int64_t millisecondsNow()
    {
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        // The monotonic clock is used so that a change to the wall clock cannot stretch or cut the
        // deadline.
        return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }

    struct ToolRun {
        bool finished = false;
        int status = -1;
        std::string output;
    };

    // Runs the store's tool with input on its standard input, collecting its standard output,
    // for at most kStoreTimeoutMs. The tool is killed when it takes longer.
    ToolRun runTool(const std::vector<std::string>& arguments, const std::string& input)
    {
        ToolRun run;
        int toChild[2], fromChild[2];
        // O_CLOEXEC keeps this process's pipe ends out of the child. Descriptors copied by dup2 do
        // not carry the flag, so the child keeps only its standard input and output.
        if (::pipe2(toChild, O_CLOEXEC) != 0)
            return run;
        if (::pipe2(fromChild, O_CLOEXEC) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return run;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        // Its complaints are English and the caller tells the failure in its own words.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        pid_t child = -1;
        const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        if (spawned != 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            return run;
        }
        // A tool that dies before reading must not end this process.
        struct sigaction ignore {
        }, previous {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &previous);
        std::size_t sent = 0;
        int in = toChild[1];
        // With no input the tool's standard input is closed at once, so it sees end of input.
        // Otherwise the pipe is made non-blocking so that a full pipe cannot stall the loop past
        // the deadline.
        if (input.empty()) {
            ::close(in);
            in = -1;
        } else
            ::fcntl(in, F_SETFL, O_NONBLOCK);
        const std::int64_t deadline = millisecondsNow() + kStoreTimeoutMs;
        bool outputOpen = true;
        while (outputOpen) {
            const std::int64_t left = deadline - millisecondsNow();
            if (left <= 0)
                break;
            pollfd watched[2] = {{fromChild[0], POLLIN, 0}, {in, POLLOUT, 0}};
            // Once the input is done, in is -1 and poll watches only the output pipe. An
            // interrupted poll loops again and recomputes the time left.
            if (::poll(watched, in >= 0 ? 2 : 1, int(left)) < 0 && errno != EINTR)
                break;
            if (in >= 0 && watched[1].revents) {
                const ssize_t written = ::write(in, input.data() + sent, input.size() - sent);
                if (written > 0)
                    sent += std::size_t(written);
                // A write error other than a full pipe or a signal, such as EPIPE from a tool that
                // has exited, gives up the rest of the input by counting it all as sent.
                if (written < 0 && errno != EAGAIN && errno != EINTR)
                    sent = input.size();
                if (sent == input.size()) {
                    ::close(in);
                    in = -1;
                }
            }
            if (watched[0].revents) {
                char chunk[4096];
                const ssize_t got = ::read(fromChild[0], chunk, sizeof chunk);
                if (got > 0)
                    run.output.append(chunk, std::size_t(got));
                else if (got == 0 || (errno != EINTR && errno != EAGAIN))
                    outputOpen = false;
            }
        }
        if (in >= 0)
            ::close(in);
        ::close(fromChild[0]);
        int status = 0;
        pid_t ended = 0;
        // The time left on the same deadline is spent checking for exit every 10 ms. A tool still
        // running then is killed and reaped, and finished stays false.
        while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && millisecondsNow() < deadline)
            ::usleep(10000);
        if (ended == child)
            run.finished = true;
        else if (ended == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        ::sigaction(SIGPIPE, &previous, nullptr);
        run.status = status;
        return run;
    }

    bool succeeded(const ToolRun& run)
    {
        // Success needs a normal exit with status 0 before the deadline; a killed tool, or one
        // ended by a signal, fails.
        return run.finished && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
    }

}  // namespace

std::string currentUserName()
{
    if (const passwd* user = ::getpwuid(::geteuid()))
        return user->pw_name;
    return std::to_string(::geteuid());
}

std::int64_t currentProcessId() { return ::getpid(); }

// Signal 0 only checks that the process exists. EPERM means it exists under another user. Zero and
// negative ids are rejected because kill would address process groups with them.
bool processExists(std::int64_t pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

std::optional<std::filesystem::path> prepareEngineLockFolder()
{
    if (std::getenv("FIREBIRD_LOCK"))
        return std::nullopt;
    struct stat status { };
    const bool exists = ::stat(kDefaultLockFolder, &status) == 0;
    // Nothing changes when FIREBIRD_LOCK is already set, when the default folder is missing or
    // usable by this user, or when the engine is not in super or threadeddedicated mode. Only in
    // the remaining case is a private folder chosen and exported.
    if (!exists || ::access(kDefaultLockFolder, R_OK | W_OK | X_OK) == 0 || !engineRunsSuper())
        return std::nullopt;
    const std::string folder = chooseOwnFolder();
    if (folder.empty())
        return std::nullopt;
    ::setenv("FIREBIRD_LOCK", folder.c_str(), 1);
    return std::filesystem::path(folder);
}

void* databaseClientFunction(const char* name)
{
    // The program links the client library; should a linker have dropped it as unused, it is
    // opened by its name.
    if (void* function = ::dlsym(RTLD_DEFAULT, name))
        return function;
    // Opened once, on first need. A failed dlopen leaves the static null, so every later name also
    // gives nullptr.
    static void* library = ::dlopen("libfbclient.so.2", RTLD_NOW | RTLD_GLOBAL);
    return library ? ::dlsym(library, name) : nullptr;
}

CredentialStoreAccess credentialStoreAccess()
{
    if (!onPath("secret-tool"))
        return CredentialStoreAccess::ToolMissing;
    // secret-tool finds the store through the session bus; without one it cannot start a bus of
    // its own unless there is a display to start it for.
    if (environment("DBUS_SESSION_BUS_ADDRESS").empty() && environment("DISPLAY").empty()
        && environment("WAYLAND_DISPLAY").empty())
        return CredentialStoreAccess::NoSession;
    return CredentialStoreAccess::Likely;
}

std::optional<std::string> readStoredSecret(const std::string& service, const std::string& user)
{
    const ToolRun run = runTool({"secret-tool", "lookup", "service", service, "user", user}, {});
    if (!succeeded(run))
        return std::nullopt;
    std::string secret = run.output;
    // secret-tool ends the secret with a newline when it writes to a terminal; some versions always do.
    if (!secret.empty() && secret.back() == '\n')
        secret.pop_back();
    return secret;
}

bool storeSecret(
    const std::string& service, const std::string& user, const std::string& label, const std::string& secret)
{
    const ToolRun run
        = runTool({"secret-tool", "store", "--label=" + label, "service", service, "user", user}, secret);
    return succeeded(run);
}

std::string shellArgument(std::string_view text)
{
    // The text is wrapped in single quotes, and each quote inside becomes '\'' (close, escaped
    // quote, reopen). For example, it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + '\'';
}

std::string shellLineContinuation() { return " \\"; }

std::string displayedDataFolder() { return "~/.local/share"; }

std::string displayedSettingsPlace(std::string_view organization, std::string_view application)
{
    return "~/.config/" + std::string(organization) + '/' + std::string(application) + ".conf";
}

}  // namespace os
