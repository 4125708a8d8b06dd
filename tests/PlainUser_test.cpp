// corrigir-receitas run by a plain user on a machine with the Firebird server package, whose
// lock folder (/tmp/firebird, group firebird, 0770) the user may not enter. Needs root, to make
// the user and to run as it; skipped otherwise.

#include "platform/db/IBDatabase.h"
#include "support/DestinationDatabase.h"
#include "support/EngineFailures.h"
#include "support/ScratchHome.h"
#include "tools/demo/DemoStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A system account without a home folder or a login shell. It is created once and reused on later
// runs.
constexpr char kUser[] = "receitas-teste";

class PlainUserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Creating the user, changing file ownership and switching to the user through setpriv all
        // need root.
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to run as another user";
        if (!getpwnam(kUser))
            QProcess::execute(QStringLiteral("useradd"),
                {QStringLiteral("--system"), QStringLiteral("--no-create-home"), QStringLiteral("--shell"),
                    QStringLiteral("/usr/sbin/nologin"), QString::fromLatin1(kUser)});
        // The user is looked up again after useradd. A null result here means the account could
        // not be made.
        const passwd* user = getpwnam(kUser);
        ASSERT_NE(user, nullptr) << "useradd failed";
        uid = user->pw_uid;
        gid = user->pw_gid;
        // The scratch folder is opened to others so the unprivileged user can reach the source and
        // destination inside it.
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        DemoStoreOptions options;
        options.prescriptions = 60;
        summary = writeDemoStore(origem(), destino(), options);
        // With orphans in the store, a good run has rows to delete, and a failed run can be told
        // apart from it by the unchanged header count.
        ASSERT_GT(summary.orphans, 0);
        // Recursive ownership of the scratch folder and the home, so the user can write the
        // destination, its restore files and its settings.
        giveToUser(dir.path());
        giveToUser(home.path());
    }

    void giveToUser(const QString& path)
    {
        QProcess::execute(
            QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("%1:%2").arg(uid).arg(gid), path});
    }

    // The batch program as the user, with a plain user's environment and no group but its own.
    BatchResult runAsUser(const QStringList& arguments, const QString& lockFolder = {})
    {
        BatchOptions options;
        options.plainEnvironment = true;
        // A session without a runtime folder (su, cron): the engine's own folder is then in /tmp.
        options.unset = {QStringLiteral("XDG_RUNTIME_DIR")};
        options.extra.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        options.extra.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        options.extra.insert(QStringLiteral("ISC_PASSWORD"), QString());
        // When no folder is given, FIREBIRD_LOCK is left unset and the engine chooses its lock
        // folder itself.
        if (!lockFolder.isEmpty())
            options.extra.insert(QStringLiteral("FIREBIRD_LOCK"), lockFolder);
        // Sets the real and effective user and group and drops every supplementary group. This way
        // membership in the firebird group cannot come from the root process.
        options.launcher = {QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(uid),
            QStringLiteral("--regid=%1").arg(gid), QStringLiteral("--clear-groups")};
        return runBatch(home, arguments, options);
    }

    QString origem() const { return dir.filePath(QStringLiteral("origem")); }
    QString destino() const { return dir.filePath(QStringLiteral("DESTINO.FB")); }

    QTemporaryDir dir;
    ScratchHome home;
    DemoStoreSummary summary;
    uid_t uid = 0;
    gid_t gid = 0;
};

TEST_F(PlainUserTest, RunsEmbeddedWithALockFolderOfItsOwn)
{
    struct stat shared { };
    // If the shared folder lets others in, the run would succeed anyway, so the test would show
    // nothing.
    if (::stat("/tmp/firebird", &shared) == 0) {
        EXPECT_EQ(shared.st_mode & 07, 0u) << "the engine's folder is open to all: nothing is proven here";
    }

    const BatchResult run = runAsUser({"--origem", origem(), "--destino", destino()});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // Only the orphan headers go: 60 prescriptions with, for example, 12 orphans leave 48.
    EXPECT_EQ(prescriptionHeaderCount(destino()), summary.prescriptions - summary.orphans);

    // When the shared folder is closed to others, the engine must have made a folder for this
    // user, such as /tmp/firebird-998 for user id 998.
    if (::stat("/tmp/firebird", &shared) == 0 && !(shared.st_mode & 07)) {
        struct stat own { };
        const QByteArray folder = "/tmp/firebird-" + QByteArray::number(uid);
        // lstat rather than stat, so a symbolic link to a directory does not pass as the folder
        // itself.
        ASSERT_EQ(::lstat(folder.constData(), &own), 0);
        EXPECT_TRUE(S_ISDIR(own.st_mode));
        EXPECT_EQ(own.st_uid, uid);
        // Owner-only permissions, so no other account can use this lock folder.
        EXPECT_EQ(own.st_mode & 0777, 0700u);
    }
}

// The private lock folder must not let two engines into one file: the engine holds the file
// itself, so a file held by a process with the shared folder stays refused.
TEST_F(PlainUserTest, AFileHeldElsewhereIsStillRefused)
{
    QProcess holder;
    ASSERT_TRUE(holdInAnotherProcess(holder, destino()));
    const BatchResult run = runAsUser({"--origem", origem(), "--destino", destino()});
    // Closing the holder's input lets it finish. The wait is capped at ten seconds.
    holder.closeWriteChannel();
    holder.waitForFinished(10000);

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("já está aberto por outro programa")))
        << run.errors.toStdString();
    // The refused run deleted nothing, so every header is still there.
    EXPECT_EQ(prescriptionHeaderCount(destino()), summary.prescriptions);
}

TEST_F(PlainUserTest, ExplainsAReadOnlyFileAndALockFolderItCannotEnter)
{
    const QString readOnly = dir.filePath(QStringLiteral("SOMENTE_LEITURA.FB"));
    ASSERT_TRUE(QFile::copy(destino(), readOnly));
    // Owned by root and readable by all, so the user can open the file but not write it.
    ASSERT_EQ(::chown(QFile::encodeName(readOnly).constData(), 0, 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    const QString closed = dir.filePath(QStringLiteral("travas-fechadas"));
    ASSERT_TRUE(QDir().mkpath(closed));
    // Created by the root test process with owner-only permissions, so the user cannot enter it.
    ASSERT_EQ(::chmod(QFile::encodeName(closed).constData(), 0700), 0);

    const struct {
        const char* name;
        QString destination;
        QString lockFolder;
        QString expected;
    } cases[] = {
        {"readOnly", readOnly, {},
            QStringLiteral(
                "O arquivo %1 é somente leitura para o usuário %2 (dono root, grupo root, permissões "
                "r--r--r--)")
                .arg(readOnly, QString::fromLatin1(kUser))},
        {"lockFolder", destino(), closed,
            QStringLiteral("Adicione o usuário ao grupo firebird: sudo adduser %1 firebird")
                .arg(QString::fromLatin1(kUser))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second case sets FIREBIRD_LOCK to the closed folder, while the destination itself
        // stays writable.
        const BatchResult run = runAsUser({"--origem", origem(), "--destino", c.destination}, c.lockFolder);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.errors.contains(c.expected)) << run.errors.toStdString();
    }
    // Neither failed run touched the shared destination.
    EXPECT_EQ(prescriptionHeaderCount(destino()), summary.prescriptions);
}

}  // namespace
