/*
 * Turns a RunReport into the batch program's closing output. writeTextReport writes lines for
 * people, writeJsonReport writes one compact JSON object, and interruptionLine gives the last line
 * of a run stopped by a signal. The helpers settle what a failed or early-stopped run shows:
 * removed rows count only when the run finished, a negative orphan count becomes null, and empty
 * text becomes null. Both writers flush the stream at the end.
 */
#include "RunReport.h"

#include "platform/db/DatabaseName.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Rows the run removed (or, simulated, would remove): none when it failed and rolled back.
qint64 removedRows(const RunReport& report) { return report.finished ? report.statistics.deletedRows : 0; }

// The source's orphans; before the source was read, none is known.
QJsonValue sourceOrphans(const CorrectionStatistics& statistics)
{
    // A negative sourceOrphans marks a source not read yet, so it is written as null rather than
    // as a count.
    return statistics.sourceOrphans >= 0 ? QJsonValue(statistics.sourceOrphans) : QJsonValue();
}

// Each table's page and why: {"FTMOD01.DBF": "IBM850 (...)"}.
QJsonObject codePages(const QList<TableCodePage>& pages)
{
    // The object is keyed by table name, so a second entry for the same table replaces the first.
    QJsonObject result;
    for (const TableCodePage& page : pages)
        result.insert(page.table, codePageDescription(page));
    return result;
}

QJsonValue textOrNull(const QString& text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); }

}  // namespace

void writeTextReport(QTextStream& stream, const RunReport& report)
{
    const CorrectionStatistics& statistics = report.statistics;
    for (const TableCodePage& page : statistics.sourceCodePages)
        stream << "Página de código de " << page.table << ": " << codePageDescription(page) << "\n";
    // A run that did not finish writes only the code pages found so far; its counts, the deleted
    // rows included, are left out.
    if (report.finished) {
        stream << orphansFoundLine(statistics) << "\n"
               << skippedRecordsLine(statistics) << "\n"
               << "Linhas de CAB_RECEITAOFTALMOLOGICA "
               << (report.simulated ? "que seriam removidas: " : "removidas: ") << statistics.deletedRows
               << "\n"
               << unmatchedOrphansLine(statistics) << "\n";
        // What a slow link to the server costs the run: one round trip per execution.
        if (statistics.throughServer && statistics.orphanRecords > 0)
            stream << "Idas e voltas ao servidor para as exclusões: " << statistics.deleteExecutions << " ("
                   << QString::number(
                          1000.0 * double(statistics.deleteExecutions) / double(statistics.orphanRecords),
                          'f', 1)
                          .replace(QLatin1Char('.'), QLatin1Char(','))
                   << " a cada 1.000 registros órfãos)\n";
        stream << report.information << "\n";
        // When keepsRestoreFile is false (simulated or turned off), the line is left out. When it
        // is true but the path is empty, no file was written because no row was removed.
        if (report.keepsRestoreFile) {
            if (statistics.restoreFile.isEmpty())
                stream << "Arquivo de restauração: nenhum (nenhuma linha removida).\n";
            else
                stream << "Arquivo de restauração: " << statistics.restoreFile << "\n";
        }
    }
    stream.flush();
}

void writeJsonReport(QTextStream& stream, const RunReport& report)
{
    const CorrectionStatistics& statistics = report.statistics;
    const QJsonObject object {
        {QStringLiteral("loja"), databaseFileStem(report.destination)},
        {QStringLiteral("origem"), report.sourceFolder},
        {QStringLiteral("destino"), report.destination},
        {QStringLiteral("paginas_codigo"), codePages(statistics.sourceCodePages)},
        {QStringLiteral("orfaos_encontrados"), sourceOrphans(statistics)},
        {QStringLiteral("ignorados"), statistics.skippedRecords},
        {QStringLiteral("removidas"), removedRows(report)},
        {QStringLiteral("sem_correspondencia"), statistics.unmatchedOrphans},
        {QStringLiteral("arquivo_restauracao"), textOrNull(statistics.restoreFile)},
        {QStringLiteral("simulacao"), report.simulated},
        {QStringLiteral("interrompida"), report.interrupted},
        {QStringLiteral("registros_percorridos"), statistics.orphanRecords},
        {QStringLiteral("duracao_s"), qRound64(report.seconds * 1000) / 1000.0},
        {QStringLiteral("status_saida"), code(report.status)},
        {QStringLiteral("erro"), textOrNull(report.error)},
    };
    stream << QJsonDocument(object).toJson(QJsonDocument::Compact) << "\n";
    stream.flush();
}

QString interruptionLine(const RunReport& report)
{
    const CorrectionStatistics& statistics = report.statistics;
    // The same negative marker as in the JSON applies. Before the source was read there is no
    // total, so the line only says the run stopped while reading.
    if (statistics.sourceOrphans < 0)
        return QStringLiteral(
            "Correção interrompida durante a leitura da origem; nenhuma receita foi removida.");
    return QStringLiteral(
        "Correção interrompida depois de %1 de %2 registros órfãos; nenhuma receita foi removida.")
        .arg(statistics.orphanRecords)
        .arg(statistics.sourceOrphans);
}
