// The cost of the toolkit's reference lookups as a conversion pays it: one FGrupo and one
// FFabricante per source record, over 1,000 distinct descriptions (999 for the groups, all
// that a three-digit code holds), so that after the first thousand records nearly every call
// finds what exists. Run once reusing prepared statements
// and once preparing every statement (the work query changes its text on every call, so
// without reuse each call prepares), each on a fresh embedded database; memory is read from
// the process's resident set after a tenth of the calls and at the end.

#include "platform/db/IBDatabase.h"
#include "platform/ui/MessageBoxes.h"
#include "toolkit/classConversao.h"
#include "tools/demo/DemoStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 where there is none.
long statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    return 0;
}

constexpr int kGroupCodes = 999;

struct Result {
    double seconds = 0;
    quint64 prepares = 0;
    long rssAtTenth = 0;
    long rssAtEnd = 0;
    long peakAtEnd = 0;
};

Result run(bool reuse, bool indexed, int records, const QStringList& descriptions)
{
    TIBDatabase::setStatementReuseEnabled(reuse);
    QTemporaryDir dir;
    TIBDatabase db;
    db.DatabaseName = dir.filePath(QStringLiteral("LOOKUP.FB"));
    db.CreateDatabase();
    createDestinationSchema(db);
    if (indexed) {
        for (const char* sql : {"create index IX_GRUPROD_DESCRICAO on GRUPROD (DESCRICAO)",
                 "create index IX_CADFABR_DESCRICAO on CADFABR (DESCRICAO)"}) {
            TIBQuery query(&db);
            query.SQL = {QString::fromLatin1(sql)};
            query.ExecSQL();
            db.DefaultTransaction()->Commit();
        }
    }
    Result result;
    {
        TConversao conversao(&db);
        const quint64 preparesBefore = TIBDatabase::prepareCount();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < records; ++i) {
            conversao.FGrupo(descriptions.at(i % kGroupCodes));
            conversao.FFabricante(descriptions.at((i * 7) % descriptions.size()));
            if (i + 1 == records / 10)
                result.rssAtTenth = statusKb("VmRSS");
        }
        result.seconds = timer.nsecsElapsed() / 1e9;
        result.prepares = TIBDatabase::prepareCount() - preparesBefore;
        result.rssAtEnd = statusKb("VmRSS");
        result.peakAtEnd = statusKb("VmHWM");
    }
    db.DefaultTransaction()->Commit();
    db.Close();
    return result;
}

void print(const char* name, const Result& r, int calls)
{
    std::printf(
        "  %-26s %8.2f s %10.0f calls/s %9llu prepares  RSS %6ld kB at 10%%, %6ld kB at end, peak %6ld kB\n",
        name, r.seconds, calls / r.seconds, static_cast<unsigned long long>(r.prepares), r.rssAtTenth,
        r.rssAtEnd, r.peakAtEnd);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ConsoleMessageBoxes boxes;  // a lookup that fails says so on standard error
    installMessageBoxes(&boxes);
    // lookup_bench [records] [scan]: "scan" leaves the description columns without an index,
    // so that every lookup reads the whole table.
    const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
    const bool indexed = !(argc > 2 && QByteArray(argv[2]) == "scan");
    QStringList descriptions;
    for (int i = 0; i < 1000; ++i)
        descriptions.append(QStringLiteral("Descrição %1 d'origem").arg(i, 4, 10, QLatin1Char('0')));

    const long peakBefore = statusKb("VmHWM");
    const Result reused = run(true, indexed, records, descriptions);
    const Result fresh = run(false, indexed, records, descriptions);
    const int calls = 2 * records;

    std::printf(
        "%d records, each one FGrupo and one FFabricante (%d calls) over %lld descriptions, embedded, "
        "descriptions %s:\n",
        records, calls, static_cast<long long>(descriptions.size()), indexed ? "indexed" : "not indexed");
    std::printf("  peak RSS before the runs: %ld kB\n", peakBefore);
    print("statements reused:", reused, calls);
    print("prepared for every call:", fresh, calls);
    std::printf("  speed-up with reuse:      %8.1fx\n", fresh.seconds / reused.seconds);
    std::printf("  RSS growth from 10%% to the end, reused: %ld kB; prepared every call: %ld kB\n",
        reused.rssAtEnd - reused.rssAtTenth, fresh.rssAtEnd - fresh.rssAtTenth);
    return 0;
}
