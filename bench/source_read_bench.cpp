// Reading the orphan prescriptions through the source query, against reading the same files'
// bytes, on 200,000 prescriptions (50,000 orphans) and 50,000 clients. Run by hand:
//   build-dbf-rel/bench/source_read_bench [runs]

#include "correction/OrphanPrescriptions.h"
#include "platform/FormatSettings.h"
#include "platform/dbf/TQuery.h"
#include "testing/DbfWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kClients = 50000;
constexpr int kPrescriptions = 200000;
// Prescription i with i % 4 == 0 names client kClients + i, above every written code 0 to 49999,
// which gives 50,000 orphans.
constexpr int kOrphanEvery = 4;  // one prescription in four names a client that does not exist

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Eight digits, zero-padded, to fill the 8-character code field: 42 becomes "00000042".
QString clientCode(int n) { return QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0')); }

void writeTables(const QString& folder)
{
    DbfWriteOptions options;
    options.codePageMark = 0x02;
    {
        // The braces end the clients writer before the prescriptions table is written.
        DbfWriter clients(folder + "/FTCLI01.DBF",
            {{"COD_CLI", 'C', 8}, {"NOME", 'C', 40}, {"ENDERECO", 'C', 50}, {"CIDADE", 'C', 30},
                {"UF", 'C', 2}, {"NASC", 'D'}, {"LIMITE", 'N', 12, 2}, {"ATIVO", 'L'}},
            options);
        for (int i = 0; i < kClients; ++i)
            clients.addRow({clientCode(i), QStringLiteral("Cliente %1 da Conceição").arg(i),
                "Rua das Flores, 123", "São Paulo", "SP", "19700503", "1500.00", "T"});
        clients.finish();
    }
    DbfWriter prescriptions(folder + "/FTMOD01.DBF",
        {{"COD_GER", 'N', 8}, {"FT01CLI", 'C', 8}, {"COD_VEN", 'C', 8}, {"FT01ULTBA", 'D'},
            {"FT01LEN", 'C', 80}, {"FT01ODESF", 'N', 6, 2}, {"FT01ODCIL", 'N', 6, 2}, {"FT01ODEIX", 'N', 3},
            {"FT01OEESF", 'N', 6, 2}, {"FT01OECIL", 'N', 6, 2}, {"FT01OEEIX", 'N', 3}, {"FT01ADI", 'N', 5, 2},
            {"FT01OBS", 'C', 60}},
        options);
    for (int i = 0; i < kPrescriptions; ++i) {
        // i = 0 names client 50000 and i = 8 names 50008, both orphans; i = 1 names client 7,
        // which exists.
        const int client = i % kOrphanEvery == 0 ? kClients + i : (i * 7) % kClients;
        // COD_GER runs from 1 to 200000, and COD_VEN cycles over 300 codes.
        prescriptions.addRow({QString::number(i + 1), clientCode(client), clientCode(i % 300), "20090305",
            "Lente multifocal com antirreflexo e correção", "-1.25", "-0.50", "180", "-1.00", "-0.75", "90",
            "2.00", "Observação"});
    }
    prescriptions.finish();
}

// The run's use of the query: every orphan, five fields each.
qint64 readThroughQuery(const QString& folder, int& rows, double& openSeconds)
{
    TQuery query;
    query.DatabaseName = folder;
    query.SQL = QStringList {QString::fromLatin1(kOrphanPrescriptionsStatement)};
    const auto start = Clock::now();
    query.Open();
    // Only Open is timed here; the caller's total covers Open and the whole loop.
    openSeconds = secondsSince(start);
    // Everything read goes into sink, which main prints, so no read can be dropped as unused.
    qint64 sink = query.RecordCount();
    rows = 0;
    // rows ends as the number of records up to Eof; main prints the last run's count as the
    // orphans yielded.
    for (; !query.Eof(); query.Next(), ++rows) {
        sink += query.FieldByName(QStringLiteral("COD_GER")).AsString().size();
        sink += query.FieldByName(QStringLiteral("FT01CLI")).AsString().size();
        sink += query.FieldByName(QStringLiteral("COD_VEN")).AsString().size();
        sink += query.FieldByName(QStringLiteral("FT01ULTBA")).AsDateTime().day();
        sink += query.FieldByName(QStringLiteral("FT01LEN")).AsString().size();
    }
    return sink;
}

// The floor: the same files' bytes read in large blocks and summed.
qint64 readBytes(const QStringList& files)
{
    // A 4 MiB block, left uninitialized because each read overwrites it before it is summed.
    QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
    qint64 sum = 0;
    for (const QString& name : files) {
        QFile file(name);
        // Unbuffered reads go straight into the block; a file that cannot be opened stops the
        // program.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            qFatal("cannot open %s", qPrintable(name));
        for (qint64 got; (got = file.read(block.data(), block.size())) > 0;) {
            // Every byte is added, so each one is actually touched.
            for (qint64 i = 0; i < got; ++i)
                sum += uchar(block[i]);
        }
    }
    return sum;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // For an even count this takes the upper middle value without averaging: of four values, index
    // 2.
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // At least one run, seven by default; an argument that is not a number counts as zero and
    // becomes 1.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    // Default format settings are installed before any query reads dates or numbers.
    setFormatSettings(FormatSettings {});

    QTemporaryDir dir;
    const QString folder = dir.path();
    const auto writeStart = Clock::now();
    writeTables(folder);
    const double writeSeconds = secondsSince(writeStart);

    const QStringList files = {folder + "/FTMOD01.DBF", folder + "/FTCLI01.DBF"};
    const double megabytes = (QFileInfo(files[0]).size() + QFileInfo(files[1]).size()) / 1e6;
    // The rows/s figures count both tables' rows, including the query's line, which yields only
    // the orphans.
    const int sourceRows = kClients + kPrescriptions;

    std::vector<double> querySeconds, openSeconds, byteSeconds;
    int orphans = 0;
    qint64 sink = 0;
    // Query and byte read alternate within each run; the byte read always comes second, after the
    // query has read the same files.
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        double open = 0;
        sink += readThroughQuery(folder, orphans, open);
        querySeconds.push_back(secondsSince(start));
        openSeconds.push_back(open);
        start = Clock::now();
        sink += readBytes(files);
        byteSeconds.push_back(secondsSince(start));
    }
    const double query = median(querySeconds);
    const double bytes = median(byteSeconds);

    std::printf("tables: %d prescriptions, %d clients, %.1f MB; %d orphans yielded; median of %d runs\n",
        kPrescriptions, kClients, megabytes, orphans, runs);
    std::printf("writing both tables:       %8.1f ms  %8.1f MB/s  %10.0f rows/s\n", writeSeconds * 1e3,
        megabytes / writeSeconds, sourceRows / writeSeconds);
    std::printf("source query (5 fields):   %8.1f ms  %8.1f MB/s  %10.0f rows/s\n", query * 1e3,
        megabytes / query, sourceRows / query);
    std::printf("  of which Open:           %8.1f ms\n", median(openSeconds) * 1e3);
    std::printf("reading the bytes (sum):   %8.1f ms  %8.1f MB/s  %10.0f rows/s\n", bytes * 1e3,
        megabytes / bytes, sourceRows / bytes);
    std::printf("ratio query / bytes:       %8.2f (the query takes %.2f times as long)\n", query / bytes,
        query / bytes);
    std::printf("(checksum %lld)\n", static_cast<long long>(sink));
    return 0;
}
