// What keeping the restore file costs: the whole run through corrigir-receitas with the file
// against the same run with --sem-restauracao, on fresh copies of one generated store, taken
// in turn and the best of three each (by hand, not in CI). As the floor of any capture, the
// same number of rows fetched, every column, through one plain cursor on Firebird's own
// interface (no lookup, nothing decoded or written).
// Usage: restore_bench [prescriptions=200000] [extra destination rows=300000]

#include "BenchRuns.h"
#include "EngineFloor.h"
#include "tools/demo/DemoStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

namespace {

double runBatch(const QString& origem, const QString& destino, const QString& dataHome, bool restoreFile)
{
    QStringList arguments {QStringLiteral("--origem"), origem, QStringLiteral("--destino"), destino,
        QStringLiteral("--silencioso")};
    if (!restoreFile)
        arguments << QStringLiteral("--sem-restauracao");
    const ChildRun run = runCorrigirReceitas(arguments, {{"XDG_DATA_HOME", dataHome.toLocal8Bit()}});
    if (run.status != 0)
        std::printf("run failed (status %d)\n", run.status);
    return run.seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    DemoStoreOptions options;
    options.prescriptions = args.size() > 1 ? args[1].toInt() : 200000;
    options.extraDestinationRows = args.size() > 2 ? args[2].toInt() : 300000;
    options.orphanPercent = 25;
    options.clients = options.prescriptions / 4;
    QTemporaryDir dir;
    const QString origem = dir.filePath(QStringLiteral("origem"));
    const QString base = dir.filePath(QStringLiteral("BASE.FB"));
    std::printf("generating %d prescriptions...\n", options.prescriptions);
    std::fflush(stdout);
    const DemoStoreSummary store = writeDemoStore(origem, base, options);

    double with = 1e9, without = 1e9, fetch = 1e9;
    for (int round = 0; round < 3; ++round) {
        without = std::min(
            without, runBatch(origem, freshCopy(base, QStringLiteral("SEM.FB")), dir.path(), false));
        with = std::min(with, runBatch(origem, freshCopy(base, QStringLiteral("COM.FB")), dir.path(), true));
        fetch = std::min(
            fetch, engineFetchFloor(freshCopy(base, QStringLiteral("BUSCA.FB")), "masterkey", store.orphans));
    }
    qint64 fileBytes = 0;
    const QString folder = dir.filePath(QStringLiteral("Otica/CorrecaoReceitas/restauracao"));
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files))
        fileBytes = std::max(fileBytes, f.size());
    std::printf(
        "%d orphans deleted from %lld rows\n", store.orphans, static_cast<long long>(store.destinationRows));
    std::printf("%-40s %9.3f s\n", "run without the restore file", without);
    std::printf("%-40s %9.3f s  (file of %.1f MB)\n", "run with the restore file", with, fileBytes / 1e6);
    std::printf("%-40s %9.3f s\n", "fetching as many rows, Firebird alone", fetch);
    std::printf("%-40s %9.3f   (target at most 1.15)\n", "ratio", with / without);
    std::printf("%-40s %9.3f   (the least any capture of the rows adds)\n",
        "floor: (without + fetching) / without", (without + fetch) / without);
    return 0;
}
