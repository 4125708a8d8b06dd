/*
 * Turns a run's CorrectionStatistics into the Portuguese report lines a front end shows. The
 * one-line count helpers feed countLines, which both matchedNothingReport and committedRunSummary
 * include. runMatchedNothing picks which of those two reports a run gets. The committed summary
 * adds the unmatched warning and, when a restore file exists, a shell command that undoes the run.
 */
#include "correction/RunSummary.h"

#include "platform/SystemSession.h"

namespace {

// A path as one word of a command typed into the system's shell.
QString shellWord(const QString& text)
{
    // Converts to UTF-8 and back around os::shellArgument, so a path with spaces or quotes pastes
    // as a single argument.
    return QString::fromStdString(os::shellArgument(text.toStdString()));
}

// Shared by the matched-nothing report and the unmatched warning, so both name the same causes.
const QString kLikelyCauses = QStringLiteral(
    "Causas prováveis: loja já corrigida? pasta de origem e banco de destino de lojas diferentes? página de "
    "código das tabelas de origem errada?");

// The counts of a run; the line of the rows removed unless a headline has told it already.
QStringList countLines(const CorrectionStatistics& statistics, bool removedTold = false)
{
    QStringList lines;
    lines << orphansFoundLine(statistics);
    // With removedTold true and no row removed, no line appears here, because
    // matchedNothingReport's headline has already said so.
    if (statistics.deletedRows > 0)
        lines << QStringLiteral("Receitas removidas do destino: %1").arg(statistics.deletedRows);
    else if (!removedTold)
        lines << QStringLiteral("Nenhuma receita foi removida: o banco de destino não foi alterado.");
    lines << unmatchedOrphansLine(statistics);
    // Shown only when a record was skipped, so an ordinary run lists three lines.
    if (statistics.skippedRecords > 0)
        lines << skippedRecordsLine(statistics);
    return lines;
}

}  // namespace

QString orphansFoundLine(const CorrectionStatistics& statistics)
{
    return QStringLiteral("Registros órfãos encontrados na origem: %1").arg(statistics.orphanRecords);
}

QString unmatchedOrphansLine(const CorrectionStatistics& statistics)
{
    return QStringLiteral("Registros órfãos sem linha correspondente no destino: %1")
        .arg(statistics.unmatchedOrphans);
}

QString skippedRecordsLine(const CorrectionStatistics& statistics)
{
    return QStringLiteral("Registros ignorados (texto fora do Windows-1252): %1")
        .arg(statistics.skippedRecords);
}

QString codePageDescription(const TableCodePage& page)
{
    return QStringLiteral("%1 (%2)").arg(page.page, page.origin);
}

bool runMatchedNothing(const CorrectionStatistics& statistics)
{
    // With 5 orphans and 0 rows deleted this gives true. With 0 orphans it gives false, since
    // there was nothing to remove.
    return statistics.orphanRecords > 0 && statistics.deletedRows == 0;
}

QString matchedNothingReport(const CorrectionStatistics& statistics)
{
    const QString headline = statistics.orphanRecords == 1
        ? QStringLiteral("Nenhuma receita foi removida: o único registro órfão da origem não corresponde a "
                         "nenhuma receita do banco de destino.")
        : QStringLiteral("Nenhuma receita foi removida: nenhum dos %1 registros órfãos da origem corresponde "
                         "a uma receita do banco de destino.")
              .arg(statistics.orphanRecords);
    // Once joined with '\n', the empty strings become blank lines that separate the headline, the
    // causes and the counts.
    QStringList lines {headline + QStringLiteral(" O banco de destino não foi alterado."), QString(),
        kLikelyCauses, QString()};
    lines << countLines(statistics, true);
    return lines.join(QLatin1Char('\n'));
}

QString unmatchedOrphansWarning(const CorrectionStatistics& statistics)
{
    // A zero or negative count gives an empty string, which committedRunSummary tests to leave out
    // the warning and its blank line.
    if (statistics.unmatchedOrphans <= 0)
        return {};
    return QStringLiteral("Atenção: %1 de %2 registros órfãos não correspondem a nenhuma receita do destino. "
                          "%3")
        .arg(statistics.unmatchedOrphans)
        .arg(statistics.orphanRecords)
        .arg(kLikelyCauses);
}

QString committedRunSummary(const CorrectionStatistics& statistics, const QString& destination)
{
    QStringList lines = countLines(statistics);
    if (const QString warning = unmatchedOrphansWarning(statistics); !warning.isEmpty())
        lines << QString() << warning;
    // The continuation mark comes from the platform, so each pasted line continues the same
    // command in the system's shell.
    const QString continued = QString::fromStdString(os::shellLineContinuation());
    // Without a restore file no undo command is offered, since --restaurar would have nothing to
    // name.
    if (!statistics.restoreFile.isEmpty())
        lines << QString()
              << QStringLiteral("As receitas removidas estão guardadas no arquivo de restauração:")
              << statistics.restoreFile << QStringLiteral("Para desfazer a correção, rode:")
              << QStringLiteral("corrigir-receitas") + continued
              << QStringLiteral("  --restaurar %1").arg(shellWord(statistics.restoreFile)) + continued
              << QStringLiteral("  --destino %1").arg(shellWord(destination));
    return lines.join(QLatin1Char('\n'));
}
