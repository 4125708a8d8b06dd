#include "correction/RunSummary.h"

namespace {

// A path as one word of a POSIX shell command.
QString shellWord(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}  // namespace

bool nothingMatched(const CorrectionStatistics& statistics)
{
    return statistics.orphanRecords > 0 && statistics.deletedRows == 0;
}

QString unmatchedOrphansWarning(const CorrectionStatistics& statistics)
{
    if (statistics.unmatchedOrphans <= 0)
        return {};
    return QStringLiteral("Atenção: %1 de %2 registros órfãos não correspondem a nenhuma receita do destino. "
                          "Causas prováveis: loja já corrigida? pasta de origem e banco de destino de lojas "
                          "diferentes? página de código das tabelas de origem errada?")
        .arg(statistics.unmatchedOrphans)
        .arg(statistics.orphanRecords);
}

QString committedRunSummary(const CorrectionStatistics& statistics, const QString& destination)
{
    QStringList lines;
    lines << QStringLiteral("Registros órfãos encontrados na origem: %1").arg(statistics.orphanRecords);
    if (statistics.deletedRows > 0)
        lines << QStringLiteral("Receitas removidas do destino: %1").arg(statistics.deletedRows);
    else
        lines << QStringLiteral("Nenhuma receita foi removida: o banco de destino não foi alterado.");
    lines << QStringLiteral("Registros órfãos sem receita correspondente no destino: %1")
                 .arg(statistics.unmatchedOrphans);
    if (statistics.skippedRecords > 0)
        lines << QStringLiteral("Registros ignorados (texto fora do Windows-1252): %1")
                     .arg(statistics.skippedRecords);
    if (const QString warning = unmatchedOrphansWarning(statistics); !warning.isEmpty())
        lines << QString() << warning;
    if (!statistics.restoreFile.isEmpty())
        lines << QString()
              << QStringLiteral("As receitas removidas estão guardadas no arquivo de restauração:")
              << statistics.restoreFile << QStringLiteral("Para desfazer a correção, rode:")
              << QStringLiteral("corrigir-receitas --restaurar %1 --destino %2")
                     .arg(shellWord(statistics.restoreFile), shellWord(destination));
    return lines.join(QLatin1Char('\n'));
}
