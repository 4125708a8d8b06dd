/*
 * Checks how a database name is split into server and local forms under POSIX and Windows path
 * syntax. serverPathOf is checked for its host, port and path, engineReadsAsServer for which local
 * paths the engine would take as host:path, and databaseFileStem for the file name it finds in
 * remote, local, drive-relative and UNC forms. Each table is run in a loop with the input in the
 * failure text, so a failure points to its row.
 */
#include "platform/db/DatabaseName.h"

#include <gtest/gtest.h>

namespace {

TEST(DatabaseNameTest, AServerIsTheTextBeforeTheFirstColonUnlessThePathIsLocal)
{
    // One row per name. A null host means serverPathOf must return no value, and then port and
    // path are not compared. An empty port means the name has no /port part.
    struct Case {
        const char* name;
        PathSyntax syntax;
        const char* host;  // null: a local file
        const char* port;
        const char* path;
    };
    constexpr auto posix = PathSyntax::Posix;
    constexpr auto windows = PathSyntax::Windows;
    // For servidor/3051:/bancos/LOJA.FB the text before the first colon is servidor/3051, which
    // splits at the slash into host servidor and port 3051. A leading slash, dot or colon, or no
    // colon at all, keeps the name local. Under Windows syntax a single letter before the colon is
    // a drive, and a leading backslash also stays local.
    const Case cases[] = {
        {"servidor:/bancos/LOJA.FB", posix, "servidor", "", "/bancos/LOJA.FB"},
        {"servidor/3051:/bancos/LOJA.FB", posix, "servidor", "3051", "/bancos/LOJA.FB"},
        {"servidor:C:\\dados\\LOJA.FB", posix, "servidor", "", "C:\\dados\\LOJA.FB"},
        {"servidor:loja12", posix, "servidor", "", "loja12"},  // an alias
        {"/dados/a:b/LOJA.FB", posix, nullptr, "", ""},
        {"./a:b.fb", posix, nullptr, "", ""},
        {"LOJA.FB", posix, nullptr, "", ""},
        {":LOJA.FB", posix, nullptr, "", ""},
        // A POSIX client reads a drive as a host, as the engine there does.
        {"C:\\dados\\LOJA.FB", posix, "C", "", "\\dados\\LOJA.FB"},

        {"servidor:C:\\dados\\LOJA.FB", windows, "servidor", "", "C:\\dados\\LOJA.FB"},
        {"servidor/3051:C:\\dados\\LOJA.FB", windows, "servidor", "3051", "C:\\dados\\LOJA.FB"},
        {"servidor:/bancos/LOJA.FB", windows, "servidor", "", "/bancos/LOJA.FB"},
        {"192.168.0.10:D:/bancos/LOJA.FB", windows, "192.168.0.10", "", "D:/bancos/LOJA.FB"},
        {"C:\\dados\\LOJA.FB", windows, nullptr, "", ""},
        {"c:/dados/LOJA.FB", windows, nullptr, "", ""},
        {"C:LOJA.FB", windows, nullptr, "", ""},  // the drive's current folder
        {"\\\\servidor\\loja\\LOJA.FB", windows, nullptr, "", ""},
        {"\\dados\\LOJA.FB", windows, nullptr, "", ""},
        {"..\\LOJA.FB", windows, nullptr, "", ""},
        {"LOJA.FB", windows, nullptr, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << (c.syntax == posix ? " (POSIX)" : " (Windows)"));
        const auto server = serverPathOf(QString::fromUtf8(c.name), c.syntax);
        // ASSERT stops at the first row whose local-or-remote answer is wrong. The field checks
        // run only when a value came back.
        ASSERT_EQ(server.has_value(), c.host != nullptr);
        if (server) {
            EXPECT_EQ(server->host, QString::fromUtf8(c.host));
            EXPECT_EQ(server->port, QString::fromUtf8(c.port));
            EXPECT_EQ(server->path, QString::fromUtf8(c.path));
        }
    }
}

// The engine reads a local path with a colon as host:path; the file is then opened through a
// colon-free link. On Windows every absolute path has its drive's colon, which needs none.
TEST(DatabaseNameTest, TheEngineMisreadsOnlyAColonThatIsNoDrives)
{
    // Each row holds a path, its syntax, and whether the engine would misread it. Under POSIX
    // syntax a Windows drive path counts as misread, because its drive letter looks like a host.
    const std::tuple<const char*, PathSyntax, bool> cases[] = {
        {"/dados/LOJA.FB", PathSyntax::Posix, false},
        {"/dados/a:b/LOJA.FB", PathSyntax::Posix, true},
        {"C:\\dados\\LOJA.FB", PathSyntax::Windows, false},
        {"\\\\servidor\\loja\\LOJA.FB", PathSyntax::Windows, false},
        {"C:\\dados\\a:b.fb", PathSyntax::Windows, true},
        {"C:\\dados\\LOJA.FB", PathSyntax::Posix, true},
    };
    for (const auto& [path, syntax, misread] : cases)
        EXPECT_EQ(engineReadsAsServer(QString::fromUtf8(path), syntax), misread) << path;
}

TEST(DatabaseNameTest, TheStoresFileNameIsReadFromAnyForm)
{
    // Only the last extension is dropped from the last path part, so loja.bak.fdb gives loja.bak.
    // A name with no extension, such as the alias loja12 or the UNC LOJA, comes back whole.
    const std::pair<const char*, const char*> cases[] = {
        {"/lojas/centro/LOJA.FB", "LOJA"},
        {"servidor:C:\\dados\\LOJA.FB", "LOJA"},
        {"servidor/3051:/bancos/loja.bak.fdb", "loja.bak"},
        {"servidor:loja12", "loja12"},
        {"C:LOJA.FB", "LOJA"},
        {"\\\\servidor\\loja\\LOJA", "LOJA"},
    };
    for (const auto& [name, stem] : cases)
        EXPECT_EQ(databaseFileStem(QString::fromUtf8(name)), QString::fromUtf8(stem)) << name;
}

}  // namespace
