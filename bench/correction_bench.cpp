// The whole correction measured against its parts, side by side in one run (by hand, not in CI):
//   (a) the run through corrigir-receitas;
//   (b) the same with a prepare per record (statement reuse off);
//   (c) the floor of the database work: the same deletes through one prepared statement with
//       the keys already in memory;
//   (d) reading and anti-joining the source alone, against reading the same files' bytes.
// Usage: correction_bench [prescriptions=200000] [extra destination rows=300000]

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
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ChildRun {
    double seconds = 0;
    long maxRssKb = 0;
    int status = -1;
};

// Runs corrigir-receitas with its output thrown away, as a script would, and reads its peak memory.
ChildRun runBatch(const QString& origem, const QString& destino, bool reuse, bool simulate = false)
{
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        setenv("RECEITAS_STATEMENT_REUSE", reuse ? "1" : "0", 1);
        setenv("ISC_PASSWORD", "masterkey", 0);   // as scripts give it; no credential-store lookup
        const QByteArray program = CORRIGIR_RECEITAS_PATH;
        const QByteArray o = origem.toLocal8Bit(), d = destino.toLocal8Bit();
        execl(program.constData(), program.constData(), "--origem", o.constData(), "--destino", d.constData(),
              simulate ? "--simular" : nullptr, nullptr);
        _exit(127);
    }
    ChildRun run;
    rusage usage{};
    int status = 0;
    wait4(pid, &status, 0, &usage);
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.maxRssKb = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

QString freshCopy(const QString& base, const QString& name)
{
    const QString path = QFileInfo(base).dir().filePath(name);
    QFile::remove(path);
    QFile::copy(base, path);
    return path;
}

// The orphans' five values, converted by the run's own function.
QList<PrescriptionKey> orphanKeys(const QString& origem)
{
    QList<PrescriptionKey> keys;
    TQuery q;
    q.DatabaseName = origem;
    q.SQL = {QString::fromLatin1(kOrphanPrescriptionsStatement)};
    for (q.Open(); !q.Eof(); q.Next())
        keys.append(valoresDoRegistro(registroAtual(q)));
    return keys;
}

double databaseFloor(const QString& destino, const QList<PrescriptionKey>& keys)
{
    TIBDatabase db;
    db.DatabaseName = destino;
    db.Open();
    QElapsedTimer timer;
    timer.start();
    TIBQuery apaga(&db);
    apaga.SQL = {QStringLiteral("DELETE FROM CAB_RECEITAOFTALMOLOGICA WHERE NUMRECEITA = :PNUMRECEITA AND "
                                "CODCLIENTE = :PCODCLIENTE AND CODMEDICO = :PCODMEDICO AND DATARECEITA = :PDATARECEITA "
                                "AND TRATAMENTO = :PTRATAMENTO")};
    for (const PrescriptionKey& k : keys) {
        apaga.ParamByName(QStringLiteral("PNUMRECEITA")).SetAsInteger(k.vNumReceita);
        apaga.ParamByName(QStringLiteral("PCODCLIENTE")).SetAsString(k.vCodCliente);
        apaga.ParamByName(QStringLiteral("PCODMEDICO")).SetAsString(k.vCodMedico);
        apaga.ParamByName(QStringLiteral("PDATARECEITA")).SetAsString(k.vDataReceita);
        apaga.ParamByName(QStringLiteral("PTRATAMENTO")).SetAsString(k.vTratamento);
        apaga.ExecSQL();
    }
    db.DefaultTransaction()->Commit();
    const double seconds = timer.nsecsElapsed() / 1e9;
    db.Close();
    return seconds;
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
    std::printf("source: %d prescriptions (%d orphans), %d clients; destination: %lld rows, keyed on NUMRECEITA\n\n",
                store.prescriptions, store.orphans, store.clients, static_cast<long long>(store.destinationRows));

    const QList<PrescriptionKey> keys = orphanKeys(origem);
    // The best of two for the short measurements, taken in turn, so that a passing load on the
    // machine does not decide the ratios.
    ChildRun a;
    double c = 1e9, d = 1e9;
    qint64 rows = 0, bytes = 0;
    sourceRead(origem, &rows);   // warm the page cache for both readers alike
    for (int round = 0; round < 2; ++round) {
        const ChildRun run = runBatch(origem, freshCopy(base, QStringLiteral("A.FB")), true);
        if (round == 0 || run.seconds < a.seconds)
            a = run;
        c = std::min(c, databaseFloor(freshCopy(base, QStringLiteral("C.FB")), keys));
        d = std::min(d, sourceRead(origem, &rows));
    }
    const ChildRun b = runBatch(origem, freshCopy(base, QStringLiteral("B.FB")), false);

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
    std::printf("%-58s %9.3f %12.0f  (exit %d)\n", "(a) whole run, corrigir-receitas", a.seconds, n / a.seconds, a.status);
    std::printf("%-58s %9.3f %12.0f  (exit %d)\n", "(b) the same, a prepare per record", b.seconds, n / b.seconds,
                b.status);
    std::printf("%-58s %9.3f %12.0f\n", "(c) deletes only, one prepared statement, keys in memory", c, n / c);
    std::printf("%-58s %9.3f %12.0f  %.0f MB/s over %.1f MB\n", "(d) source read and anti-join (five fields per orphan)",
                d, rows / d, mb / d, mb);
    std::printf("%-58s %9.3f %12s  %.0f MB/s\n", "    reading the same files' bytes", raw, "", mb / raw);
    std::printf("%-58s %9.3f\n", "(e) the program's fixed cost (no prescriptions)", e.seconds);
    std::printf("\n(a) / ((c) + (d)) = %.2f   (target at most 1.25)\n", a.seconds / (c + d));
    std::printf("((a) - (e)) / ((c) + (d)) = %.2f   (the same without the fixed cost)\n", (a.seconds - e.seconds) / (c + d));
    std::printf("(b) / (a)         = %.2f   (target at least 5)\n", b.seconds / a.seconds);
    std::printf("source reading    = %.0f MB/s (target at least 200)\n", mb / d);
    std::printf("peak memory of (a): %.1f MB\n", a.maxRssKb / 1024.0);

    // Memory against the prescriptions: twice the prescriptions, the same clients.
    QTemporaryDir dir2;
    options.prescriptions = 2 * prescriptions;
    options.extraDestinationRows = std::max(0, extra - prescriptions);
    writeDemoStore(dir2.filePath(QStringLiteral("origem")), dir2.filePath(QStringLiteral("BASE.FB")), options);
    const ChildRun twice = runBatch(dir2.filePath(QStringLiteral("origem")), dir2.filePath(QStringLiteral("BASE.FB")), true);
    std::printf("peak memory with twice the prescriptions, same clients and destination size: %.1f MB (ratio %.2f)\n",
                twice.maxRssKb / 1024.0, double(twice.maxRssKb) / double(a.maxRssKb));
    return 0;
}
