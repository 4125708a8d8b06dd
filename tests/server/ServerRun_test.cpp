// corrigir-receitas against a real Firebird server: the suite's own, started by the test
// fixture on the loopback address (scripts/firebird-test-server.sh).

#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"
#include "support/DestinationDatabase.h"
#include "tools/demo/DemoStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace {

QString serverDir() { return qEnvironmentVariable("FIREBIRD_TEST_SERVER_DIR"); }
QString serverPort() { return qEnvironmentVariable("FIREBIRD_TEST_SERVER_PORT"); }
QString serverPassword() { return qEnvironmentVariable("FIREBIRD_TEST_SERVER_PASSWORD"); }

int serverScript(const QString& action)
{
    QStringList arguments {QStringLiteral(FIREBIRD_TEST_SERVER_SCRIPT), action, serverDir()};
    if (action == QLatin1String("start"))
        arguments << serverPort() << serverPassword();
    return QProcess::execute(QStringLiteral("bash"), arguments);
}

struct Result {
    int exitCode;
    QString output;
    QString errors;
};

QProcessEnvironment batchEnvironment(const QString& password)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    environment.insert(QStringLiteral("ISC_PASSWORD"), password);
    return environment;
}

Result runBatch(const QStringList& arguments, const QString& password)
{
    QProcess process;
    process.setProcessEnvironment(batchEnvironment(password));
    process.start(QStringLiteral(CORRIGIR_RECEITAS_PATH), arguments);
    process.waitForFinished(120000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
        QString::fromUtf8(process.readAllStandardError())};
}

// A demonstration store whose destination lives in the server's database folder, owned by
// the server's user (the server opens files as that user).
class ServerRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(serverDir().isEmpty()) << "run through ctest: the fixture starts the server";
        file = serverDir() + QStringLiteral("/db/")
            + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
            + QStringLiteral(".fb");
        QFile::remove(file);
    }
    void TearDown() override { QFile::remove(file); }

    void writeStore(int prescriptions)
    {
        DemoStoreOptions options;
        options.prescriptions = prescriptions;
        summary = writeDemoStore(origem(), file, options);
        ASSERT_GT(summary.orphans, 0);
        const passwd* server = getpwnam("firebird");
        ASSERT_NE(server, nullptr);
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), server->pw_uid, server->pw_gid), 0);
    }

    QString origem() const { return sourceDir.filePath(QStringLiteral("origem")); }
    QString remote() const { return QStringLiteral("localhost/%1:%2").arg(serverPort(), file); }

    qint64 headers() const
    {
        return prescriptionHeaderCount(remote(), QStringLiteral("SYSDBA"), serverPassword());
    }

    // gfix -v -full through the server: no output and status 0 when the database is sound.
    void expectValid() const
    {
        QProcess gfix;
        gfix.setProcessChannelMode(QProcess::MergedChannels);
        gfix.start(QStringLiteral("gfix"),
            {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                QStringLiteral("-password"), serverPassword(), remote()});
        ASSERT_TRUE(gfix.waitForFinished(60000));
        EXPECT_EQ(gfix.exitCode(), 0);
        EXPECT_EQ(QString::fromUtf8(gfix.readAll()).trimmed(), QString());
    }

    QTemporaryDir sourceDir;
    QString file;
    DemoStoreSummary summary;
};

}  // namespace

TEST_F(ServerRunTest, AWholeRunThroughTheServer)
{
    writeStore(400);
    const Result r = runBatch({"--origem", origem(), "--destino", remote()}, serverPassword());
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("removidas: %1\n").arg(summary.orphans)))
        << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("Correção concluída com sucesso!")));
    EXPECT_EQ(headers(), summary.destinationRows - summary.orphans);
    expectValid();
}

TEST_F(ServerRunTest, AWrongPasswordIsReportedAndChangesNothing)
{
    writeStore(100);
    const Result r = runBatch({"--origem", origem(), "--destino", remote()}, QStringLiteral("nao-e-esta"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("Your user name and password are not defined")))
        << r.errors.toStdString();
    EXPECT_FALSE(r.errors.contains(QStringLiteral("nao-e-esta")));
    EXPECT_EQ(headers(), summary.destinationRows);
}

TEST_F(ServerRunTest, AFilePathIsOpenedByTheEmbeddedEngineOnly)
{
    writeStore(100);
    // While the server holds the file, the embedded engine cannot open it; the client's
    // fallback would then carry a plain path to the local server (here reachable, because the
    // program reads the server's own configuration) and the run would go through.
    TIBDatabase holder;
    holder.DatabaseName = remote();
    holder.Password = serverPassword();
    holder.Open();
    QProcess batch;
    QProcessEnvironment environment = batchEnvironment(serverPassword());
    environment.insert(QStringLiteral("FIREBIRD"), serverDir() + QStringLiteral("/root"));
    batch.setProcessEnvironment(environment);
    batch.start(QStringLiteral(CORRIGIR_RECEITAS_PATH), {"--origem", origem(), "--destino", file});
    ASSERT_TRUE(batch.waitForFinished(60000));
    const QString errors = QString::fromUtf8(batch.readAllStandardError());
    EXPECT_EQ(batch.exitCode(), 1) << QString::fromUtf8(batch.readAllStandardOutput()).toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("Database already opened"))) << errors.toStdString();
    holder.Close();
    EXPECT_EQ(headers(), summary.destinationRows);
}

TEST_F(ServerRunTest, AServerKilledDuringTheRunLeavesEverythingInPlace)
{
    writeStore(40000);
    QProcess batch;
    batch.setProcessEnvironment(batchEnvironment(serverPassword()));
    batch.start(QStringLiteral(CORRIGIR_RECEITAS_PATH), {"--origem", origem(), "--destino", remote()});
    ASSERT_TRUE(batch.waitForStarted());

    // Off a terminal the program writes one counter line per percent.
    const QRegularExpression percent(QStringLiteral("\\((\\d+)%\\)"));
    QString output;
    bool killed = false;
    QElapsedTimer waiting;
    waiting.start();
    while (!killed && batch.state() == QProcess::Running && waiting.elapsed() < 120000) {
        batch.waitForReadyRead(100);
        output += QString::fromUtf8(batch.readAllStandardOutput());
        const QRegularExpressionMatch last = percent.match(output.section(u'\n', -2));
        if (last.hasMatch() && last.captured(1).toInt() >= 5) {
            ASSERT_EQ(serverScript(QStringLiteral("kill")), 0);
            killed = true;
        }
    }
    ASSERT_TRUE(killed) << "the run ended before the server could be killed: " << output.toStdString();

    QElapsedTimer ending;
    ending.start();
    ASSERT_TRUE(batch.waitForFinished(15000));
    EXPECT_LT(ending.elapsed(), 10000);
    EXPECT_EQ(batch.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(batch.exitCode(), 1);
    const QString errors = QString::fromUtf8(batch.readAllStandardError());
    EXPECT_TRUE(errors.contains(QStringLiteral("connection"))) << errors.toStdString();

    ASSERT_EQ(serverScript(QStringLiteral("start")), 0);
    EXPECT_EQ(headers(), summary.destinationRows);
    expectValid();
}
