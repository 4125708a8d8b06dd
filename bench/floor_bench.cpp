// The run against its floors (by hand, not in CI): corrigir-receitas and floor_engine (the same
// work on Firebird's interface alone, reading the source itself) as processes of their own, on
// fresh copies of one generated store, in interleaved rounds (the order within each pair swapped
// every other round); per pair the median of the rounds' wall-time ratios.
//   floor_bench [prescriptions=200000] [rounds=9] [extra destination rows=300000]
//       embedded: run --sem-restauracao / delete floor; run with its restore file / restore floor
//   floor_bench --server [prescriptions=200000] [rounds=5] [port=3058] [extra destination rows=300000]
//       through the suite's test server on the loopback address (as root): run / packed block,
//       run with its restore file / packed returning block, and the typed-parameter blocks
//   floor_bench --layouts [prescriptions=200000] [rounds=5] [extra destination rows=300000]
//       embedded, the run without restore file on the destination in three index layouts, each
//       against its own floor: primary key on NUMRECEITA and a unique index on the five key
//       columns (delete floor), no index (one-pass floor); and the run without an index against
//       the run with the primary key
//   floor_bench --store FOLDER [prescriptions=200000] [extra destination rows=300000]
//       only writes FOLDER/origem, FOLDER/BASE.FB and its other layouts, BASE-UNICO.FB and
//       BASE-SEM-INDICE.FB (for callgrind: see README.md)
// Every round also checks that the run and its floor leave the same rows, and that their restore
// files are the same bytes apart from comment lines.

#include "correction/DeleteBatch.h"
#include "correction/RestoreFile.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"
#include "tools/demo/DemoStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const QByteArray kServerPassword = "piso-5m8k";

struct Child {
    double seconds = 0;
    double cpu = 0;  // user + system
    double peakMb = 0;  // largest resident size
    int status = -1;
    QByteArray output;
};

// What one process cost: its wall time, and the CPU time it and the server (if any) used. CPU
// time is what the machine's other load disturbs least.
struct Cost {
    double wall = 0, cpu = 0, peakMb = 0;
};

// CPU seconds the process pid has used so far (0 when it is gone).
double processCpu(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command's closing parenthesis start at field 3; utime is 14, stime 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// program with arguments, its standard output kept (or thrown away), the variables given set.
Child runChild(const QString& program, const QStringList& arguments,
    const std::vector<std::pair<const char*, QByteArray>>& environment, bool keepOutput)
{
    std::vector<QByteArray> words {QFile::encodeName(program)};
    for (const QString& argument : arguments)
        words.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    char outputPath[] = "/tmp/floor_bench-out-XXXXXX";
    const int outputFd = mkstemp(outputPath);
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(keepOutput ? outputFd : open("/dev/null", O_WRONLY), STDOUT_FILENO);
        for (const auto& [name, value] : environment)
            setenv(name, value.constData(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    Child child;
    child.seconds = timer.nsecsElapsed() / 1e9;
    child.cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    child.peakMb = double(usage.ru_maxrss) / 1024;  // kilobytes on Linux
    child.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    close(outputFd);
    QFile output(QString::fromLocal8Bit(outputPath));
    if (output.open(QIODevice::ReadOnly))
        child.output = output.readAll().trimmed();
    output.remove();
    return child;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The script's lines that are not comments, without the run's checksum comment at the end of a
// statement (the floor writes none).
QByteArrayList statements(const QString& path)
{
    QFile file(path);
    QByteArrayList lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    const QByteArray checksum = QByteArray(" ") + kChecksumMark;
    for (QByteArray line : file.readAll().split('\n')) {
        if (line.startsWith("--"))
            continue;
        if (const qsizetype mark = line.lastIndexOf(checksum); mark >= 0 && !line.mid(mark).contains('\''))
            line.truncate(mark);
        lines.append(line);
    }
    return lines;
}

// The one .sql file in folder (recursively), or empty.
QString onlyScript(const QString& folder)
{
    QStringList found;
    std::function<void(const QDir&)> walk = [&](const QDir& dir) {
        for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
            if (entry.isDir())
                walk(QDir(entry.filePath()));
            else if (entry.suffix() == QLatin1String("sql"))
                found.append(entry.filePath());
    };
    walk(QDir(folder));
    return found.size() == 1 ? found.first() : QString();
}

class Bench {
public:
    Bench(QString work, std::vector<std::pair<const char*, QByteArray>> environment)
        : work_(std::move(work)), environment_(std::move(environment))
    {
        environment_.push_back({"XDG_CONFIG_HOME", QFile::encodeName(work_ + QStringLiteral("/config"))});
    }

    // corrigir-receitas on destino; restoreFolder empty: --sem-restauracao.
    // The server's process, whose CPU time each measurement adds.
    void setServer(pid_t pid) { server_ = pid; }

    Cost run(const QString& origem, const QString& destino, const QString& dataHome)
    {
        QStringList arguments {QStringLiteral("--origem"), origem, QStringLiteral("--destino"), destino};
        auto environment = environment_;
        if (dataHome.isEmpty())
            arguments << QStringLiteral("--sem-restauracao");
        else
            environment.push_back({"XDG_DATA_HOME", QFile::encodeName(dataHome)});
        const double server = processCpu(server_);
        const Child child = runChild(QStringLiteral(CORRIGIR_RECEITAS_PATH), arguments, environment, false);
        if (child.status != 0)
            fail(QStringLiteral("corrigir-receitas failed (status %1)").arg(child.status));
        return {child.seconds, child.cpu + processCpu(server_) - server, child.peakMb};
    }

    Cost floor(const QStringList& arguments)
    {
        const double server = processCpu(server_);
        const Child child = runChild(QStringLiteral(FLOOR_ENGINE_PATH), arguments, environment_, true);
        if (child.status != 0)
            fail(QStringLiteral("floor_engine %1 failed (status %2)")
                     .arg(arguments.first())
                     .arg(child.status));
        return {child.seconds, child.cpu + processCpu(server_) - server, child.peakMb};
    }

    qint64 rows(const QString& destino)
    {
        const Child child = runChild(
            QStringLiteral(FLOOR_ENGINE_PATH), {QStringLiteral("count"), destino}, environment_, true);
        return child.status == 0 ? child.output.toLongLong() : -1;
    }

    // The run and the floor left the same rows.
    void sameRows(const char* pair, const QString& run, const QString& floor)
    {
        const qint64 a = rows(run), b = rows(floor);
        if (a != b || a < 0)
            fail(QStringLiteral("%1: the run left %2 rows, the floor %3")
                     .arg(QLatin1String(pair))
                     .arg(a)
                     .arg(b));
    }

    // Their restore files hold the same statements; both are removed after.
    void sameScript(const char* pair, const QString& runFolder, const QString& floorFolder)
    {
        const QString a = onlyScript(runFolder), b = onlyScript(floorFolder);
        const QByteArrayList sa = statements(a), sb = statements(b);
        if (a.isEmpty() || b.isEmpty() || sa != sb) {
            qsizetype line = 0;
            while (line < std::min(sa.size(), sb.size()) && sa[line] == sb[line])
                ++line;
            fail(QStringLiteral("%1: restore files differ (%2, %3; statement %4: %5 / %6)")
                     .arg(QLatin1String(pair), a, b)
                     .arg(line + 1)
                     .arg(QString::fromLatin1(sa.value(line)), QString::fromLatin1(sb.value(line))));
        }
        if (!scriptsChecked_)
            std::printf("restore files identical apart from comments: %lld lines besides them\n",
                static_cast<long long>(sa.size()));
        scriptsChecked_ = true;
        QDir(runFolder).removeRecursively();
        QDir(floorFolder).removeRecursively();
    }

    [[noreturn]] static void fail(const QString& what)
    {
        std::fprintf(stderr, "%s\n", qPrintable(what));
        std::exit(1);
    }

private:
    QString work_;
    std::vector<std::pair<const char*, QByteArray>> environment_;
    bool scriptsChecked_ = false;
    pid_t server_ = 0;
};

struct Pair {
    explicit Pair(const char* pairName) : name(pairName) { }
    const char* name;
    std::vector<double> numerator, denominator, ratio, cpuRatio, peakA, peakB;
    void add(Cost a, Cost b)
    {
        numerator.push_back(a.wall);
        denominator.push_back(b.wall);
        ratio.push_back(a.wall / b.wall);
        cpuRatio.push_back(a.cpu / b.cpu);
        peakA.push_back(a.peakMb);
        peakB.push_back(b.peakMb);
    }
    void print() const
    {
        std::printf("  %-56s %6.3f s / %6.3f s  wall %.2f (%.2f-%.2f)  CPU %.2f  peak %.0f / %.0f MB\n", name,
            median(numerator), median(denominator), median(ratio),
            *std::min_element(ratio.begin(), ratio.end()), *std::max_element(ratio.begin(), ratio.end()),
            median(cpuRatio), median(peakA), median(peakB));
    }
};

// a then b, or b then a on odd rounds; returns {a's cost, b's cost}.
std::pair<Cost, Cost> interleaved(int round, const std::function<Cost()>& a, const std::function<Cost()>& b)
{
    if (round % 2 == 0) {
        const Cost x = a();
        return {x, b()};
    }
    const Cost y = b();
    return {a(), y};
}

DemoStoreSummary writeStore(const QString& folder, int prescriptions, int extra)
{
    DemoStoreOptions options;
    options.prescriptions = prescriptions;
    options.orphanPercent = 25;
    options.clients = prescriptions / 4;
    options.extraDestinationRows = extra;
    std::printf("generating %d prescriptions, %d extra destination rows...\n", prescriptions, extra);
    std::fflush(stdout);
    const DemoStoreSummary store = writeDemoStore(QDir(folder).filePath(QStringLiteral("origem")),
        QDir(folder).filePath(QStringLiteral("BASE.FB")), options);
    std::printf("source: %d prescriptions (%d orphans); destination: %lld rows\n", store.prescriptions,
        store.orphans, static_cast<long long>(store.destinationRows));
    return store;
}

// The destination's index layouts the bench compares: the demo store's own, and two made from it.
struct Layout {
    const char* name;
    const char* file;
    QStringList statements;
    const char* floor;  // floor_engine's kind for it
};

const QString kDropPrimaryKey
    = QStringLiteral("alter table CAB_RECEITAOFTALMOLOGICA drop constraint PK_CAB_RECEITAOFTALMOLOGICA");

const std::vector<Layout>& layouts()
{
    static const std::vector<Layout> all {
        {"primary key on NUMRECEITA", "BASE.FB", {}, "delete"},
        {"unique index on the five key columns", "BASE-UNICO.FB",
            {kDropPrimaryKey,
                QStringLiteral("create unique index UX_CAB_RECEITA_CHAVE on CAB_RECEITAOFTALMOLOGICA "
                               "(NUMRECEITA, CODCLIENTE, CODMEDICO, DATARECEITA, TRATAMENTO)")},
            "delete"},
        {"no index", "BASE-SEM-INDICE.FB", {kDropPrimaryKey}, "onepass"},
    };
    return all;
}

// BASE.FB of folder copied into each other layout.
void writeLayouts(const QString& folder)
{
    for (const Layout& layout : layouts()) {
        if (layout.statements.isEmpty())
            continue;
        const QString path = QDir(folder).filePath(QLatin1String(layout.file));
        QFile::remove(path);
        if (!QFile::copy(QDir(folder).filePath(QStringLiteral("BASE.FB")), path))
            Bench::fail(QStringLiteral("cannot copy the store to %1").arg(path));
        TIBDatabase db;
        db.DatabaseName = path;
        db.UserName = QStringLiteral("SYSDBA");
        db.Open();
        for (const QString& statement : layout.statements) {
            TIBQuery query(&db);
            query.SQL = {statement};
            query.ExecSQL();
            db.DefaultTransaction()->Commit();
        }
        db.Close();
    }
}

// A fresh copy of base in folder, owned by owner (when given).
QString copyOf(const QString& base, const QString& folder, const char* name, const passwd* owner = nullptr)
{
    const QString path = QDir(folder).filePath(QLatin1String(name));
    QFile::remove(path);
    if (!QFile::copy(base, path))
        Bench::fail(QStringLiteral("cannot copy %1 to %2").arg(base, path));
    if (owner && chown(QFile::encodeName(path).constData(), owner->pw_uid, owner->pw_gid) != 0)
        std::perror("chown");
    return path;
}

int embedded(const QString& work, int rounds)
{
    const QString origem = work + QStringLiteral("/origem"), base = work + QStringLiteral("/BASE.FB");
    Bench bench(work, {{"ISC_PASSWORD", "masterkey"}});
    Pair deletes {"run --sem-restauracao / delete floor"}, restores {"run with restore file / restore floor"};
    Pair fileRun {"(run with file / run without)"}, fileFloor {"(restore floor / delete floor)"};
    for (int round = 0; round < rounds; ++round) {
        const QString runDb = copyOf(base, work, "RUN.FB"), floorDb = copyOf(base, work, "FLOOR.FB");
        const auto [a, b] = interleaved(
            round, [&] { return bench.run(origem, runDb, {}); },
            [&] {
                return bench.floor({QStringLiteral("delete"), origem, floorDb});
            });
        bench.sameRows("delete", runDb, floorDb);
        const QString runData = work + QStringLiteral("/run-data"),
                      floorFolder = work + QStringLiteral("/floor-restore");
        const QString runRDb = copyOf(base, work, "RUN-R.FB"), floorRDb = copyOf(base, work, "FLOOR-R.FB");
        const auto [c, d] = interleaved(
            round, [&] { return bench.run(origem, runRDb, runData); },
            [&] {
                return bench.floor({QStringLiteral("restore"), origem, floorRDb, floorFolder});
            });
        bench.sameRows("restore", runRDb, floorRDb);
        bench.sameScript("restore", runData, floorFolder);
        deletes.add(a, b);
        restores.add(c, d);
        fileRun.add(c, a);
        fileFloor.add(d, b);
        std::printf("round %d: %.3f/%.3f  %.3f/%.3f\n", round + 1, a.wall, b.wall, c.wall, d.wall);
        std::fflush(stdout);
    }
    std::printf(
        "medians over %d interleaved rounds: wall times, wall ratio (its range), CPU ratio, peak resident "
        "memory:\n",
        rounds);
    for (const Pair* pair : {&deletes, &restores, &fileRun, &fileFloor})
        pair->print();
    return 0;
}

int indexLayouts(const QString& work, int rounds)
{
    const QString origem = work + QStringLiteral("/origem");
    writeLayouts(work);
    Bench bench(work, {{"ISC_PASSWORD", "masterkey"}});
    std::vector<Pair> pairs;
    for (const Layout& layout : layouts())
        pairs.emplace_back(layout.name);
    Pair cliff {"(run without index / run with the primary key)"};
    for (int round = 0; round < rounds; ++round) {
        std::vector<Cost> runs;
        std::printf("round %d:", round + 1);
        for (std::size_t i = 0; i < layouts().size(); ++i) {
            const Layout& layout = layouts()[i];
            const QString base = QDir(work).filePath(QLatin1String(layout.file));
            const QString runDb = copyOf(base, work, "RUN.FB"), floorDb = copyOf(base, work, "FLOOR.FB");
            const auto [a, b] = interleaved(
                round, [&] { return bench.run(origem, runDb, {}); },
                [&] {
                    return bench.floor({QLatin1String(layout.floor), origem, floorDb});
                });
            bench.sameRows(layout.floor, runDb, floorDb);
            pairs[i].add(a, b);
            runs.push_back(a);
            std::printf("  %.3f/%.3f", a.wall, b.wall);
        }
        cliff.add(runs.back(), runs.front());
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf(
        "medians over %d interleaved rounds, run / its floor per layout (delete floor with an index, "
        "one-pass floor without): wall times, wall ratio (its range), CPU ratio, peak resident memory:\n",
        rounds);
    for (const Pair& pair : pairs)
        pair.print();
    cliff.print();
    return 0;
}

int serverScript(const QString& dir, const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("bash"),
        QStringList {QStringLiteral(FIREBIRD_TEST_SERVER_SCRIPT), arguments.first(), dir} + arguments.mid(1));
}

// The server itself: the child of the runuser whose pid the script keeps.
pid_t serverProcess(const QString& serverDir)
{
    QFile pidFile(serverDir + QStringLiteral("/pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray runuser = pidFile.readAll().trimmed();
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(QString::fromLatin1(runuser)));
    if (!children.open(QIODevice::ReadOnly))
        return 0;
    return pid_t(children.readAll().trimmed().split(' ').value(0).toInt());
}

int throughServer(const QString& work, int rounds, int port)
{
    if (geteuid() != 0) {
        std::fprintf(stderr, "--server starts a Firebird server as user firebird: run it as root\n");
        return 2;
    }
    const passwd* server = getpwnam("firebird");
    // The server runs as its own user, which must reach its folder inside.
    QFile::setPermissions(work, QFile::permissions(work) | QFile::ExeGroup | QFile::ExeOther);
    const QString serverDir = work + QStringLiteral("/server"), dbDir = serverDir + QStringLiteral("/db");
    if (serverScript(
            serverDir, {QStringLiteral("start"), QString::number(port), QString::fromLatin1(kServerPassword)})
        != 0)
        return 1;
    const QString origem = work + QStringLiteral("/origem"), base = work + QStringLiteral("/BASE.FB");
    const auto remote
        = [&](const QString& path) { return QStringLiteral("localhost/%1:%2").arg(port).arg(path); };
    Bench bench(work, {{"ISC_PASSWORD", kServerPassword}});
    bench.setServer(serverProcess(serverDir));
    // The typed blocks in the sizes the run chooses through a server.
    const int textBytes = 8 + 8 + 60;
    const QString typedKeys = QString::number(typedBatchLimit(textBytes, false));
    const QString typedReturningKeys = QString::number(typedBatchLimit(textBytes, true));
    Pair packed {"run through the server / packed floor"},
        packedReturning {"run with restore file, server / packed returning floor"},
        typed {"(typed block floor / packed floor)"}, typedReturning {"(typed returning / packed returning)"};
    const QString runData = work + QStringLiteral("/run-data"),
                  floorFolder = work + QStringLiteral("/floor-restore");
    for (int round = 0; round < rounds; ++round) {
        const QString runDb = copyOf(base, dbDir, "run.fb", server),
                      floorDb = copyOf(base, dbDir, "floor.fb", server);
        const auto [a, b] = interleaved(
            round, [&] { return bench.run(origem, remote(runDb), {}); },
            [&] {
                return bench.floor({QStringLiteral("packed"), origem, remote(floorDb)});
            });
        bench.sameRows("packed", remote(runDb), remote(floorDb));
        const QString runRDb = copyOf(base, dbDir, "run-r.fb", server),
                      floorRDb = copyOf(base, dbDir, "floor-r.fb", server);
        const auto [c, d] = interleaved(
            round, [&] { return bench.run(origem, remote(runRDb), runData); },
            [&] {
                return bench.floor(
                    {QStringLiteral("packed-returning"), origem, remote(floorRDb), floorFolder});
            });
        bench.sameRows("packed returning", remote(runRDb), remote(floorRDb));
        bench.sameScript("packed returning", runData, floorFolder);
        const QString typedDb = copyOf(base, dbDir, "typed.fb", server),
                      typedRDb = copyOf(base, dbDir, "typed-r.fb", server);
        const Cost e = bench.floor({QStringLiteral("typed"), typedKeys, origem, remote(typedDb)});
        const Cost f = bench.floor(
            {QStringLiteral("typed-returning"), typedReturningKeys, origem, remote(typedRDb), floorFolder});
        QDir(floorFolder).removeRecursively();
        packed.add(a, b);
        packedReturning.add(c, d);
        typed.add(e, b);
        typedReturning.add(f, d);
        std::printf("round %d: %.3f/%.3f  %.3f/%.3f  typed %.3f  %.3f\n", round + 1, a.wall, b.wall, c.wall,
            d.wall, e.wall, f.wall);
        std::fflush(stdout);
    }
    serverScript(serverDir, {QStringLiteral("stop")});
    std::printf("medians over %d interleaved rounds: wall times, wall ratio (its range), CPU ratio of client "
                "and server, peak resident memory of the clients (typed blocks of %s and %s keys, packed "
                "blocks of %d):\n",
        rounds, qPrintable(typedKeys), qPrintable(typedReturningKeys), 32000 / 99);
    for (const Pair* pair : {&packed, &packedReturning, &typed, &typedReturning})
        pair->print();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0).startsWith(QStringLiteral("--")) ? args.takeFirst() : QString();
    if (mode == QLatin1String("--store")) {
        const QString folder = args.value(0);
        if (folder.isEmpty()) {
            std::fprintf(
                stderr, "usage: floor_bench --store FOLDER [prescriptions] [extra destination rows]\n");
            return 2;
        }
        QDir().mkpath(folder);
        writeStore(
            folder, args.size() > 1 ? args[1].toInt() : 200000, args.size() > 2 ? args[2].toInt() : 300000);
        writeLayouts(folder);
        return 0;
    }
    const bool server = mode == QLatin1String("--server");
    const bool indexed = mode == QLatin1String("--layouts");
    const int prescriptions = args.size() > 0 ? args[0].toInt() : 200000;
    const int rounds = args.size() > 1 ? args[1].toInt() : server || indexed ? 5 : 9;
    const int port = server && args.size() > 2 ? args[2].toInt() : 3058;
    const int extra = args.size() > (server ? 3 : 2) ? args[server ? 3 : 2].toInt() : 300000;
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/floor_bench-XXXXXX"));
    writeStore(work.path(), prescriptions, extra);
    if (indexed)
        return indexLayouts(work.path(), rounds);
    return server ? throughServer(work.path(), rounds, port) : embedded(work.path(), rounds);
}
