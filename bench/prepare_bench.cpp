// The cost of preparing a statement per row against reusing the prepared one, in embedded
// mode: N single-row deletes by key in one transaction, each through a fresh query object
// (as code written "one query object per record" does).

#include "platform/db/IBDatabase.h"
#include "tools/demo/DemoStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

double deleteRows(const QString& path, int first, int count, bool reuse)
{
    TIBDatabase::setStatementReuseEnabled(reuse);
    TIBDatabase db;
    db.DatabaseName = path;
    db.Open();
    QElapsedTimer timer;
    timer.start();
    for (int id = first; id < first + count; ++id) {
        TIBQuery query(&db);
        query.SQL = {QStringLiteral("delete from CAB_RECEITAOFTALMOLOGICA where NUMRECEITA = :ID")};
        query.ParamByName(QStringLiteral("ID")).SetAsInteger(id);
        query.ExecSQL();
    }
    db.DefaultTransaction()->Commit();
    const double seconds = timer.nsecsElapsed() / 1e9;
    db.Close();
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int n = 20000;
    QTemporaryDir dir;
    DemoStoreOptions options;
    options.prescriptions = 0;
    options.extraDestinationRows = 4 * n;
    const QString path = dir.filePath(QStringLiteral("BENCH.FB"));
    writeDemoStore(dir.filePath(QStringLiteral("origem")), path, options);

    // Alternate the two, twice, on disjoint keys of the same file.
    double reused = 0, fresh = 0;
    reused += deleteRows(path, 1, n / 2, true);
    fresh += deleteRows(path, n + 1, n / 2, false);
    fresh += deleteRows(path, 2 * n + 1, n / 2, false);
    reused += deleteRows(path, 3 * n + 1, n / 2, true);

    std::printf("%d single-row deletes, embedded, one transaction per half:\n", n);
    std::printf("  prepared once, reused:  %8.3f s  %10.0f rows/s\n", reused, n / reused);
    std::printf("  prepared for every row: %8.3f s  %10.0f rows/s\n", fresh, n / fresh);
    std::printf("  ratio fresh / reused:   %8.1f\n", fresh / reused);
    return 0;
}
