// The whole correction measured against its parts, side by side in one run (by hand, not in CI):
//   (a) the run through corrigir-receitas;
//   (b) the same with a prepare per record (statement reuse off, record by record);
//   (c) the floor of the database work, written on Firebird's C++ interface alone (no layer of
//       ours): attach, one prepared five-condition DELETE with its input message filled by hand,
//       executed once per key with the keys already in memory (converted and encoded before the
//       clock starts), one transaction, commit, detach;
//   (d) reading and anti-joining the source alone, against reading the same files' bytes.
// Usage: correction_bench [prescriptions=200000] [extra destination rows=300000]
// ((b) and the memory check with twice the prescriptions run up to 400,000 prescriptions)

#include "BenchRuns.h"
#include "EngineFloor.h"
#include "correction/OrphanPrescriptions.h"
#include "correction/PrescriptionKey.h"
#include "platform/dbf/TQuery.h"
#include "tools/demo/DemoStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

// CPU seconds (user + system, all threads) this process has used so far: on a shared machine
// the wall clock also counts other people's work.
double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs corrigir-receitas with its output thrown away, as a script would, and reads its peak memory.
// The restore file is left out here: restore_bench measures what it adds.
ChildRun runBatch(const QString& origem, const QString& destino, bool reuse, bool simulate = false)
{
    QStringList arguments {QStringLiteral("--origem"), origem, QStringLiteral("--destino"), destino,
        QStringLiteral("--sem-restauracao"), QStringLiteral("--silencioso")};
    if (simulate)
        arguments << QStringLiteral("--simular");
    std::vector<std::pair<const char*, QByteArray>> environment {
        {"RECEITAS_STATEMENT_REUSE", reuse ? "1" : "0"}};
    // Without reuse, record by record: a prepare per record, not one per batch.
    if (!reuse)
        environment.push_back({"RECEITAS_DELETE_BATCH", "1"});
    return runCorrigirReceitas(arguments, environment);
}

// Reads and anti-joins the source, touching the five fields of every orphan.
double sourceRead(const QString& origem, qint64* rows)
{
    QElapsedTimer timer;
    timer.start();
    TQuery q;
    q.DatabaseName = origem;
    q.SQL = {QString::fromLatin1(kOrphanPrescriptionsStatement)};
    qint64 n = 0, sink = 0;
    for (q.Open(); !q.Eof(); q.Next(), ++n) {
        sink += q.FieldByName(QStringLiteral("COD_GER")).AsString().size();
        sink += q.FieldByName(QStringLiteral("FT01CLI")).AsString().size();
        sink += q.FieldByName(QStringLiteral("COD_VEN")).AsString().size();
        sink += q.FieldByName(QStringLiteral("FT01ULTBA")).AsDateTime().day();
        sink += q.FieldByName(QStringLiteral("FT01LEN")).AsString().size();
    }
    *rows = n + (sink == -1);
    return timer.nsecsElapsed() / 1e9;
}

double rawRead(const QStringList& files, qint64* bytes)
{
    QElapsedTimer timer;
    timer.start();
    qint64 total = 0;
    quint64 sum = 0;
    for (const QString& path : files) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const QByteArray all = f.readAll();
        total += all.size();
        for (char c : all)
            sum += static_cast<unsigned char>(c);
    }
    *bytes = total + (sum == 1);
    return timer.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int prescriptions = args.size() > 1 ? args[1].toInt() : 200000;
    const int extra = args.size() > 2 ? args[2].toInt() : 300000;
    QTemporaryDir dir;
    const QString origem = dir.filePath(QStringLiteral("origem"));
    const QString base = dir.filePath(QStringLiteral("BASE.FB"));

    DemoStoreOptions options;
    options.prescriptions = prescriptions;
    options.orphanPercent = 25;
    options.clients = prescriptions / 4;
    options.extraDestinationRows = extra;
    std::printf("generating %d prescriptions, %d clients, %d extra destination rows...\n", prescriptions,
        options.clients, extra);
    std::fflush(stdout);
    const DemoStoreSummary store = writeDemoStore(origem, base, options);
    std::printf(
        "source: %d prescriptions (%d orphans), %d clients; destination: %lld rows, keyed on NUMRECEITA\n\n",
        store.prescriptions, store.orphans, store.clients, static_cast<long long>(store.destinationRows));

    const std::vector<EngineKey> keys = engineKeys(orphanKeys(origem));
    // The best of two for the short measurements, taken in turn, so that a passing load on the
    // machine does not decide the ratios.
    ChildRun a;
    double aCpu = 0;
    double c = 1e9, d = 1e9, cCpu = 1e9, dCpu = 1e9;
    qint64 rows = 0, bytes = 0;
    sourceRead(origem, &rows);  // warm the page cache for both readers alike
    for (int round = 0; round < 2; ++round) {
        const ChildRun run = runBatch(origem, freshCopy(base, QStringLiteral("A.FB")), true);
        if (round == 0 || run.seconds < a.seconds)
            a = run;
        aCpu = round == 0 ? run.cpu : std::min(aCpu, run.cpu);
        const QString copy = freshCopy(base, QStringLiteral("C.FB"));
        double before = cpuSeconds();
        c = std::min(c, engineDeleteFloor(copy, "masterkey", keys));
        cCpu = std::min(cCpu, cpuSeconds() - before);
        before = cpuSeconds();
        d = std::min(d, sourceRead(origem, &rows));
        dCpu = std::min(dCpu, cpuSeconds() - before);
    }
    // A prepare per record takes minutes on the large stores: measured up to 400,000 prescriptions.
    const bool measurePrepares = prescriptions <= 400000;
    const ChildRun b
        = measurePrepares ? runBatch(origem, freshCopy(base, QStringLiteral("B.FB")), false) : ChildRun {};

    // The fixed cost of the program: start, engine start, attach, commit and detach, with a
    // source that has no prescriptions at all.
    DemoStoreOptions empty;
    empty.prescriptions = 0;
    const QString emptyFolder = dir.filePath(QStringLiteral("vazia"));
    writeDemoStore(emptyFolder, dir.filePath(QStringLiteral("VAZIA.FB")), empty);
    const ChildRun e = runBatch(emptyFolder, freshCopy(base, QStringLiteral("E.FB")), true);
    const QStringList files = {QDir(origem).filePath(QStringLiteral("FTMOD01.DBF")),
        QDir(origem).filePath(QStringLiteral("FTCLI01.DBF"))};
    const double raw = rawRead(files, &bytes);
    const double mb = bytes / 1e6;

    const int n = store.orphans;
    std::printf("%-58s %9s %12s\n", "", "seconds", "orphans/s");
    std::printf("%-58s %9.3f %12.0f  (exit %d)\n", "(a) whole run, corrigir-receitas", a.seconds,
        n / a.seconds, a.status);
    if (measurePrepares)
        std::printf("%-58s %9.3f %12.0f  (exit %d)\n", "(b) the same, a prepare per record", b.seconds,
            n / b.seconds, b.status);
    std::printf(
        "%-58s %9.3f %12.0f\n", "(c) bare engine loop: attach, prepared DELETE per key, commit", c, n / c);
    std::printf("%-58s %9.3f %12.0f  %.0f MB/s over %.1f MB\n",
        "(d) source read and anti-join (five fields per orphan)", d, rows / d, mb / d, mb);
    std::printf("%-58s %9.3f %12s  %.0f MB/s\n", "    reading the same files' bytes", raw, "", mb / raw);
    std::printf("%-58s %9.3f\n", "(e) the program's fixed cost (no prescriptions)", e.seconds);
    std::printf("\n(a) / ((c) + (d)) = %.2f   (target at most 1.25)\n", a.seconds / (c + d));
    std::printf(
        "CPU seconds: (a) %.3f, (c) %.3f, (d) %.3f; (a) / ((c) + (d)) = %.2f   (the same in CPU time)\n",
        aCpu, cCpu, dCpu, aCpu / (cCpu + dCpu));
    std::printf("((a) - (e)) / ((c) + (d)) = %.2f   (the same without the fixed cost)\n",
        (a.seconds - e.seconds) / (c + d));
    std::printf(
        "(a) - (c) - (d)   = %.3f s   (the program beyond the engine and the reading)\n", a.seconds - c - d);
    if (measurePrepares)
        std::printf("(b) / (a)         = %.2f   (a prepare per record against one prepared statement)\n",
            b.seconds / a.seconds);
    std::printf("source reading    = %.0f MB/s (target at least 200)\n", mb / d);
    std::printf("peak memory of (a): %.1f MB\n", a.maxRssKb / 1024.0);

    // Memory against the prescriptions: twice the prescriptions, the same clients.
    if (prescriptions > 400000)
        return 0;
    QTemporaryDir dir2;
    options.prescriptions = 2 * prescriptions;
    options.extraDestinationRows = std::max(0, extra - prescriptions);
    writeDemoStore(
        dir2.filePath(QStringLiteral("origem")), dir2.filePath(QStringLiteral("BASE.FB")), options);
    const ChildRun twice
        = runBatch(dir2.filePath(QStringLiteral("origem")), dir2.filePath(QStringLiteral("BASE.FB")), true);
    std::printf(
        "peak memory with twice the prescriptions, same clients and destination size: %.1f MB (ratio %.2f)\n",
        twice.maxRssKb / 1024.0, double(twice.maxRssKb) / double(a.maxRssKb));
    return 0;
}
