/*
 * Writes demonstration data from one seeded random generator: a client table and a prescription
 * table as dBase files, plus a new destination database whose headers match the live
 * prescriptions. Each live prescription record yields one header keyed on its number. Its client
 * and doctor codes go through StrZero to width 8, and its treatment is cut to 60 characters.
 * Records marked deleted are written to the file but get no header. After them come the optional
 * extra headers with no source record. Given the same options, the generator makes the same
 * choices in the same order.
 */
#include "tools/demo/DemoStore.h"

#include "testing/DbfWriter.h"
#include "toolkit/classConversao.h"

#include <QDir>
#include <QRandomGenerator>

namespace {

// Column widths matter to the writer below. CODCLIENTE and CODMEDICO are 8 characters wide and
// TRATAMENTO is 60.
const char* const kSchema[] = {
    "create table CAB_RECEITAOFTALMOLOGICA ("
    " NUMRECEITA integer not null,"
    " CODCLIENTE varchar(8),"
    " CODMEDICO varchar(8),"
    " DATARECEITA date,"
    " TRATAMENTO varchar(60),"
    " constraint PK_CAB_RECEITAOFTALMOLOGICA primary key (NUMRECEITA))",
    "create table PRODUTO (CODPRODUTO varchar(20) not null primary key, DESCRICAO varchar(60), ESTOQUE double precision)",
    "create table MVGERAL (CODMOV integer not null primary key, CODPRODUTO varchar(20), QUANTIDADE double precision)",
    "create table COMPCLIE (CODCLIENTE varchar(8) not null primary key, LIMITE double precision)",
};

// Each entry is a trigger name, its table and its event. Every trigger is created with an empty
// body at position 0.
const char* const kTriggers[][3] = {
    {"PRODUTO_BI0", "PRODUTO", "before insert"},   {"MVGERAL_AD0", "MVGERAL", "after delete"},
    {"MVGERAL_AI0", "MVGERAL", "after insert"},    {"MVGERAL_AU0", "MVGERAL", "after update"},
    {"MVGERAL_BD0", "MVGERAL", "before delete"},   {"MVGERAL_BI0", "MVGERAL", "before insert"},
    {"MVGERAL_BU0", "MVGERAL", "before update"},   {"COMPCLIE_AI0", "COMPCLIE", "after insert"},
    {"COMPCLIE_AU0", "COMPCLIE", "after update"},
};

// The treatments carry semicolons, colons and non-ASCII dashes and accents. One is longer than the
// 60-character TRATAMENTO, so headers get left(60), while the 75-character dBase field holds it
// whole.
const char* const kTreatments[] = {
    "Miopia - uso contínuo",
    "Hipermetropia; óculos de leitura",
    "Astigmatismo com correção à distância",
    "Presbiopia: lentes multifocais",
    "Lentes de contato gelatinosas – revisão anual",
    "Ceratocone; adaptação de lente rígida gás-permeável, revisão trimestral",   // over 60
    "Visão simples, antirreflexo e filtro azul",
    "Ambliopia — oclusão do olho direito",
};

// Commits after every statement, so each table exists, committed, before the triggers on it are
// created.
void exec(TIBDatabase& database, const QString& sql)
{
    TIBQuery query(&database);
    query.SQL = {sql};
    query.ExecSQL();
    database.DefaultTransaction()->Commit();
}

}  // namespace

void createDestinationSchema(TIBDatabase& database)
{
    for (const char* statement : kSchema)
        exec(database, QString::fromLatin1(statement));
    // For example, the first entry gives "create trigger PRODUTO_BI0 for PRODUTO active before
    // insert position 0 as begin end".
    for (const auto& trigger : kTriggers)
        exec(database, QStringLiteral("create trigger %1 for %2 active %3 position 0 as begin end")
                           .arg(QLatin1String(trigger[0]), QLatin1String(trigger[1]), QLatin1String(trigger[2])));
}

DemoStoreSummary writeDemoStore(const QString& sourceFolder, const QString& destinationPath,
                                const DemoStoreOptions& options)
{
    QDir().mkpath(sourceFolder);
    QRandomGenerator random(options.seed);
    DemoStoreSummary summary;

    // Clients 1..liveClients exist; orphans point at codes of clients that were removed.
    const int clientCount = std::max(1, options.clients > 0 ? options.clients : options.prescriptions / 4);
    DbfWriteOptions format;
    format.codePageMark = 0x03;   // Windows ANSI
    {
        // The braces end the writer's scope right after finish(), before the database work starts.
        DbfWriter clients(QDir(sourceFolder).filePath(QStringLiteral("FTCLI01.DBF")),
                          {{QStringLiteral("COD_CLI"), 'C', 10}, {QStringLiteral("NOME"), 'C', 40},
                           {QStringLiteral("CIDADE"), 'C', 30}},
                          format);
        for (int c = 1; c <= clientCount; ++c) {
            clients.addRow({QString::number(c), QStringLiteral("Cliente %1 da Conceição").arg(c),
                            QStringLiteral("Belo Horizonte")});
            ++summary.clients;
        }
        // A removed client, as the legacy system leaves it: marked deleted, still in the file.
        clients.addRow({QString::number(clientCount + 1), QStringLiteral("Cliente excluído"), QString()}, true);
        clients.finish();
    }

    TIBDatabase destination;
    destination.DatabaseName = destinationPath;
    destination.CreateDatabase(options.destinationCharset);
    createDestinationSchema(destination);
    TIBQuery insert(&destination);
    insert.SQL = {QStringLiteral("insert into CAB_RECEITAOFTALMOLOGICA (NUMRECEITA, CODCLIENTE, CODMEDICO, "
                                 "DATARECEITA, TRATAMENTO) values (:NUM, :CLI, :MED, :DATA, :TRAT)")};
    auto addHeader = [&](int num, const QString& cli, const QString& med, const QDate& date, const QString& trat) {
        insert.ParamByName(QStringLiteral("NUM")).SetAsInteger(num);
        insert.ParamByName(QStringLiteral("CLI")).SetAsString(cli);
        insert.ParamByName(QStringLiteral("MED")).SetAsString(med);
        insert.ParamByName(QStringLiteral("DATA")).SetAsDate(date);
        insert.ParamByName(QStringLiteral("TRAT")).SetAsString(trat);
        insert.ExecSQL();
        ++summary.destinationRows;
    };

    DbfWriter prescriptions(QDir(sourceFolder).filePath(QStringLiteral("FTMOD01.DBF")),
                            {{QStringLiteral("COD_GER"), 'N', 8}, {QStringLiteral("FT01CLI"), 'C', 10},
                             {QStringLiteral("COD_VEN"), 'C', 6}, {QStringLiteral("FT01ULTBA"), 'D'},
                             {QStringLiteral("FT01LEN"), 'C', 75}, {QStringLiteral("FT01OBS"), 'C', 40}},
                            format);
    const QDate first(2005, 1, 1);
    for (int i = 1; i <= options.prescriptions; ++i) {
        // bounded(100) yields 0..99, so orphanPercent 25 marks about a quarter. A value of 0 never
        // marks a prescription orphan, and 100 always does.
        const bool orphan = int(random.bounded(100)) < options.orphanPercent;
        // Orphans draw codes from clientCount+1 to 2·clientCount, e.g. 501..1000 for 500 clients.
        // Code 501 is the deleted client still in FTCLI01; the others appear nowhere.
        const int client = orphan ? clientCount + 1 + int(random.bounded(quint32(clientCount)))
                                  : 1 + int(random.bounded(quint32(clientCount)));
        const QString doctor = QString::number(1 + random.bounded(40));
        // About one record in a hundred has no date. Its dBase field stays blank, and its header
        // gets 1899-12-30 instead.
        const bool undated = random.bounded(100) == 0;
        // Dates spread over 7300 days starting at 2005-01-01.
        const QDate date = undated ? QDate() : first.addDays(random.bounded(7300));
        const QString treatment = QString::fromUtf8(kTreatments[random.bounded(quint32(std::size(kTreatments)))]);
        const bool deleted = random.bounded(200) == 0;   // records marked deleted are no rows
        prescriptions.addRow({QString::number(i), QString::number(client), doctor,
                              undated ? QString() : date.toString(QStringLiteral("yyyyMMdd")), treatment,
                              QStringLiteral("obs. %1").arg(i)},
                             deleted);
        // A deleted record is neither counted in the summary nor inserted, so header numbers have
        // gaps where deleted records were.
        if (deleted)
            continue;
        ++summary.prescriptions;
        if (orphan)
            ++summary.orphans;
        // StrZero brings the client and doctor codes to width 8, the width of CODCLIENTE and
        // CODMEDICO.
        addHeader(i, TConversao::StrZero(QString::number(client), 8), TConversao::StrZero(doctor, 8),
                  undated ? QDate(1899, 12, 30) : date, treatment.left(60));
    }
    prescriptions.finish();
    // Extra headers are numbered from prescriptions+1, so they never meet the source numbers on
    // the primary key. Their client cycles through 1 + e % clientCount; for example, e = 500 with
    // 500 clients gives client 1.
    for (int e = 1; e <= options.extraDestinationRows; ++e)
        addHeader(options.prescriptions + e, TConversao::StrZero(QString::number(1 + e % clientCount), 8),
                  QStringLiteral("00000001"), first.addDays(e % 7300), QStringLiteral("Receita sem origem"));
    // The header inserts stay pending until here and are committed together; the check skips the
    // commit when none was made.
    if (destination.DefaultTransaction()->InTransaction())
        destination.DefaultTransaction()->Commit();
    destination.Close();
    return summary;
}
