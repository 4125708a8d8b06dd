#pragma once

#include "ExitStatus.h"

#include "correction/CorrectionRun.h"
#include "correction/RunSummary.h"

#include <QString>
#include <QTextStream>

// What one correction run of the batch program did, as it reports it at the end.
struct RunReport {
    QString sourceFolder;
    QString destination;
    bool simulated = false;
    // The run was to keep a restore file (not simulated, not turned off).
    bool keepsRestoreFile = false;
    CorrectionStatistics statistics;
    // The run committed (or, simulated, went through to its end), whatever its status.
    bool finished = false;
    // The run was stopped by a signal: statistics tell how far it got.
    bool interrupted = false;
    // The run's own last line ("Correção concluída com sucesso!"); empty when it failed.
    QString information;
    // The failure's text; empty on success.
    QString error;
    ExitStatus status = ExitStatus::Success;
    double seconds = 0;
};

// The counts of a finished run for people: the code pages, the counts, the run's last line and
// the restore file, on stream (standard output).
void writeTextReport(QTextStream& stream, const RunReport& report);

// The same as one JSON object on one line: loja, origem, destino, paginas_codigo, orfaos_encontrados
// (the source's orphans; null when the run stopped before the source was read), ignorados,
// removidas, sem_correspondencia, arquivo_restauracao, simulacao, interrompida,
// registros_percorridos (the orphans the run went through before it ended), duracao_s,
// status_saida, erro.
void writeJsonReport(QTextStream& stream, const RunReport& report);

// The last line of an interrupted run: how far it got, and that nothing was removed.
QString interruptionLine(const RunReport& report);
