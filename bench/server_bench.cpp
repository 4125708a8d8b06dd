// The correction through a Firebird server against the same correction embedded, side by side
// in one run (by hand, as root: it starts the suite's own test server on the loopback address).
// Each run goes in this process, as the window makes it, on a fresh copy of one generated store:
//   embedded, record by record and in the batches the run chooses;
//   through the server, record by record and in batches, without and with the restore file;
//   and, as the floor, the same deletes in blocks of the same sizes on Firebird's own interface,
//   embedded and through the server.
// Each case runs three times, in turn with the others; the fastest run counts. Prints the times,
// the ratios, the delete executions (one round trip each; a batch that returns rows also
// fetches them) and what a network with a 0.5 ms round trip would add.
// Usage: server_bench [prescriptions=200000] [port=3057] [records per batch through the server=chosen]

#include "EngineFloor.h"
#include "correction/ClassesConversaoController.h"
#include "correction/DeleteBatch.h"
#include "platform/db/IBDatabase.h"
#include "testing/RecordingMessageBoxes.h"
#include "tools/demo/DemoStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <pwd.h>
#include <unistd.h>

namespace {

const QString kPassword = QStringLiteral("bench-7q2x");
constexpr int kRounds = 3;

struct Case {
    const char* name;
    bool server;
    int recordsPerExecution;
    bool restoreFile;
};

struct Outcome {
    double seconds = 0;
    CorrectionStatistics statistics;
};

int serverScript(const QString& dir, const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("bash"),
        QStringList {QStringLiteral(FIREBIRD_TEST_SERVER_SCRIPT), arguments.first(), dir} + arguments.mid(1));
}

// A fresh copy of base in the server's folder, owned by the server's user.
QString serverCopy(const QString& base, const QString& dbDir, const char* name)
{
    const QString copy = dbDir + QStringLiteral("/") + QLatin1String(name) + QStringLiteral(".fb");
    QFile::remove(copy);
    QFile::copy(base, copy);
    const passwd* server = getpwnam("firebird");
    if (server && chown(QFile::encodeName(copy).constData(), server->pw_uid, server->pw_gid) != 0)
        std::perror("chown");
    return copy;
}

QString throughServer(int port, const QString& path)
{
    return QStringLiteral("localhost/%1:%2").arg(port).arg(path);
}

Outcome runCase(const Case& c, const QString& origem, const QString& base, const QString& dbDir, int port)
{
    const QString copy = serverCopy(base, dbDir, c.name);
    QTemporaryDir restore;
    struct Screen : TGauge, TLabel {
    } screen;
    RecordingMessageBoxes boxes;
    CorrectionOptions options;
    options.recordsPerExecution = c.recordsPerExecution;
    if (c.restoreFile)
        options.restoreFolder = restore.path();
    Outcome outcome;
    QElapsedTimer timer;
    timer.start();
    TIBDatabase db;
    db.DatabaseName = c.server ? throughServer(port, copy) : copy;
    db.UserName = QStringLiteral("SYSDBA");
    db.Password = kPassword;
    db.Open();
    TClassesConversaoController controller(options, &outcome.statistics);
    const bool ok = controller.FEfetuaConversao(origem, &db, db.DefaultTransaction(), &screen, &screen);
    db.Close();
    outcome.seconds = timer.nsecsElapsed() / 1e9;
    if (!ok)
        std::fprintf(stderr, "%s: %s\n", c.name, qPrintable(boxes.shown.value(0).text));
    QFile::remove(copy);
    return outcome;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int prescriptions = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int port = argc > 2 ? std::atoi(argv[2]) : 3057;
    // Records per batch through the server: 0, the run's own choice.
    const int serverBatch = argc > 3 ? std::atoi(argv[3]) : 0;
    if (geteuid() != 0) {
        std::fprintf(stderr, "server_bench starts a Firebird server as user firebird: run it as root\n");
        return 2;
    }
    QTemporaryDir work(QStringLiteral("/tmp/server_bench-XXXXXX"));
    // The server runs as its own user, which must reach its folder inside.
    QFile::setPermissions(work.path(), QFile::permissions(work.path()) | QFile::ExeGroup | QFile::ExeOther);
    const QString serverDir = work.filePath(QStringLiteral("server"));
    const QString origem = work.filePath(QStringLiteral("origem")),
                  base = work.filePath(QStringLiteral("base.fb"));
    DemoStoreOptions demo;
    demo.prescriptions = prescriptions;
    const DemoStoreSummary summary = writeDemoStore(origem, base, demo);
    std::printf("Store: %d prescriptions, %d orphans, %lld destination rows\n", summary.prescriptions,
        summary.orphans, summary.destinationRows);
    if (serverScript(serverDir, {QStringLiteral("start"), QString::number(port), kPassword}) != 0)
        return 1;

    const Case cases[] = {
        {"embedded, record by record", false, 1, false},
        {"embedded, chosen batches", false, 0, false},
        {"server, record by record", true, 1, false},
        {"server, batches", true, serverBatch, false},
        {"embedded, batches, restore file", false, 0, true},
        {"server, batches, restore file", true, 0, true},
    };
    // The floor: the same deletes in blocks of the sizes the run chooses, on Firebird's own
    // interface, embedded and through the server.
    const std::vector<EngineKey> keys = engineKeys(orphanKeys(origem));
    const int comparedTextBytes = 8 + 8 + 60;
    const int floorBlocks[2]
        = {deleteBatchCapacity(false, comparedTextBytes, false), typedBatchLimit(comparedTextBytes, false)};
    double floors[2] = {1e9, 1e9};
    const QByteArray password = kPassword.toLatin1();
    const QString dbDir = serverDir + QStringLiteral("/db");
    // Rounds of every case in turn, the fastest of each kept: on a shared machine a single run
    // also measures whatever else ran at that moment.
    Outcome outcomes[std::size(cases)];
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Outcome outcome = runCase(cases[i], origem, base, dbDir, port);
            if (round == 0 || outcome.seconds < outcomes[i].seconds)
                outcomes[i] = outcome;
        }
        const QString embeddedCopy = serverCopy(base, dbDir, "floor-embedded");
        floors[0] = std::min(
            floors[0], engineDeleteFloor(embeddedCopy, password.constData(), keys, floorBlocks[0]));
        const QString serverFloorCopy = serverCopy(base, dbDir, "floor-server");
        floors[1] = std::min(floors[1],
            engineDeleteFloor(
                throughServer(port, serverFloorCopy), password.constData(), keys, floorBlocks[1]));
    }
    for (std::size_t i = 0; i < std::size(cases); ++i)
        std::printf("  %-34s %7.3f s  %7lld executions  %7lld rows deleted\n", cases[i].name,
            outcomes[i].seconds, outcomes[i].statistics.deleteExecutions, outcomes[i].statistics.deletedRows);
    std::printf("  Firebird's own interface, the same deletes (no source read, no layer of ours):\n");
    std::printf("  %-34s %7.3f s  (blocks of %d)\n", "embedded", floors[0], floorBlocks[0]);
    std::printf("  %-34s %7.3f s  (blocks of %d)\n", "server", floors[1], floorBlocks[1]);
    serverScript(serverDir, {QStringLiteral("stop")});

    const double embeddedOne = outcomes[0].seconds, embedded = outcomes[1].seconds;
    const double serverOne = outcomes[2].seconds, server = outcomes[3].seconds;
    // What one round trip costs here: the record-by-record run's extra time over its executions.
    const double roundTrip = (serverOne - embeddedOne) / double(outcomes[2].statistics.deleteExecutions);
    std::printf("Server batches / embedded (chosen):            %.2f\n", server / embedded);
    std::printf("The same on Firebird's own interface:          %.2f   (the engine and server alone)\n",
        floors[1] / floors[0]);
    std::printf("Server batches - embedded (chosen):            %.3f s; on Firebird's own interface %.3f s\n",
        server - embedded, floors[1] - floors[0]);
    std::printf("Server record by record / embedded (chosen):   %.2f\n", serverOne / embedded);
    std::printf(
        "Server batches, restore file / embedded, same: %.2f\n", outcomes[5].seconds / outcomes[4].seconds);
    std::printf("Embedded record by record / embedded (chosen): %.2f\n", embeddedOne / embedded);
    std::printf("Executions per 100 orphans, server batches:    %.2f\n",
        100.0 * double(outcomes[3].statistics.deleteExecutions) / summary.orphans);
    std::printf("Round trip here: %.0f us; at 0.5 ms a round trip, server batches would take about %.2f s, "
                "record by record %.1f s\n",
        roundTrip * 1e6, server + double(outcomes[3].statistics.deleteExecutions) * (0.0005 - roundTrip),
        serverOne + double(outcomes[2].statistics.deleteExecutions) * (0.0005 - roundTrip));
    return 0;
}
