#include "platform/SystemSession.h"

#include <gtest/gtest.h>
#include <random>

namespace {

TEST(SystemSession, TheUserAndTheProcessAreKnown)
{
    EXPECT_FALSE(os::currentUserName().empty());
    EXPECT_TRUE(os::processExists(os::currentProcessId()));
    for (const std::int64_t pid : {std::int64_t(0), std::int64_t(-1), std::int64_t(4000000000)})
        EXPECT_FALSE(os::processExists(pid)) << pid;
}

TEST(SystemSession, AnArgumentIsQuotedForTheSystemsShell)
{
    struct Case {
        const char* text;
        const char* quoted;
    };
#ifdef _WIN32
    // For cmd.exe and then CommandLineToArgvW: quoted runs; '%' and '"' outside them, after '^'.
    const Case cases[] = {
        {"", R"-("")-"},
        {"C:\\Lojas\\Loja 7\\a.sql", R"-("C:\Lojas\Loja 7\a.sql")-"},
        {"\\\\servidor\\loja\\dados", R"-("\\servidor\loja\dados")-"},
        {"C:\\pasta\\", R"-("C:\pasta\\")-"},  // before the closing quote, doubled
        {"a^b & c|d<e>(f)", R"-("a^b & c|d<e>(f)")-"},
        {"50%OFF%", R"-("50"^%"OFF"^%)-"},
        {"%LOCALAPPDATA%\\x", R"-(^%"LOCALAPPDATA"^%"\x")-"},
        {"dir\\%x", R"-("dir"\^%"x")-"},
        {"a\"b", R"-("a"\^""b")-"},
        {"a\\\"b", R"-("a"\\\^""b")-"},
        {"\"", R"-(\^")-"},
        {"servidor:C:\\dados\\LOJA.FB", R"-("servidor:C:\dados\LOJA.FB")-"},
        {"ótica", "\"ótica\""},
    };
#else
    const Case cases[] = {{"", "''"}, {"/lojas/loja 7/a.sql", "'/lojas/loja 7/a.sql'"},
        {"d'avila.fdb", "'d'\\''avila.fdb'"}, {"$HOME `x` \"y\"", "'$HOME `x` \"y\"'"}, {"ótica", "'ótica'"}};
#endif
    for (const Case& c : cases)
        EXPECT_EQ(os::shellArgument(c.text), c.quoted) << c.text;
}

// POSIX: the client library the suite's machines have installed. Windows: the stand-in
// fbclient.dll built beside the tests (tests/platform/windows/), which the program's folder
// offers before any installation.
TEST(SystemSession, TheDatabaseClientsFunctionsAreFoundByName)
{
    void* entry = os::databaseClientFunction("fb_get_master_interface");
    ASSERT_NE(entry, nullptr);
#ifdef _WIN32
    EXPECT_EQ(reinterpret_cast<const char* (*)()>(entry)(), std::string("stand-in"));
#endif
    EXPECT_EQ(os::databaseClientFunction("fb_no_such_function"), nullptr);
}

#ifdef _WIN32
// The POSIX side goes through secret-tool; Credentials_test runs it against a stand-in.
TEST(SystemSession, ASecretIsStoredReplacedAndFoundPerUser)
{
    // The store outlives the test (and wine's process ids repeat from run to run): a name of
    // this run's own.
    const std::string service = "correcao-receitas-teste-" + std::to_string(std::random_device {}());
    EXPECT_EQ(os::credentialStoreAccess(), os::CredentialStoreAccess::Likely);
    EXPECT_FALSE(os::readStoredSecret(service, "OTICA"));
    ASSERT_TRUE(os::storeSecret(service, "OTICA", "teste", "primeira"));
    ASSERT_TRUE(os::storeSecret(service, "OTICA", "teste", "s3gr€do com espaço"));
    EXPECT_EQ(os::readStoredSecret(service, "OTICA"), "s3gr€do com espaço");
    EXPECT_FALSE(os::readStoredSecret(service, "GERENTE"));
}
#endif

}  // namespace
