/*
 * Maps outcomes to the batch program's exit statuses. exitStatusTexts pairs each status with the
 * Portuguese sentence that --help prints. exitStatusOf turns a caught failure into a status by
 * rethrowing it and looking at its type and, for source errors, at its kind.
 */
#include "ExitStatus.h"

#include "platform/Error.h"

// The list follows the enum from Success to NothingMatched, with one entry for each of the seven
// statuses.
QList<ExitStatusText> exitStatusTexts()
{
    return {
        {ExitStatus::Success, QStringLiteral("sucesso (também com --simular)")},
        {ExitStatus::Failure,
            QStringLiteral("falha no banco de destino (abrir, remover, gravar, restaurar) ou execução "
                           "interrompida; nada foi gravado")},
        {ExitStatus::BadArguments, QStringLiteral("argumentos ou configuração inválidos")},
        {ExitStatus::SourceMissing, QStringLiteral("pasta, tabela ou campo de origem não encontrado")},
        {ExitStatus::SourceDamaged,
            QStringLiteral("tabela de origem danificada ou de formato não suportado")},
        {ExitStatus::SourceUnreadable,
            QStringLiteral(
                "tabela de origem sem permissão de leitura, ilegível ou alterada durante a correção")},
        {ExitStatus::NothingMatched,
            QStringLiteral("nenhum dos registros órfãos corresponde a uma receita do destino: nada foi "
                           "removido (loja já corrigida, ou pasta de origem e banco de lojas diferentes)")},
    };
}

ExitStatus exitStatusOf(const std::exception_ptr& failure)
{
    // A null pointer means the run did not fail.
    if (!failure)
        return ExitStatus::Success;
    try {
        std::rethrow_exception(failure);
    } catch (const SourceError& error) {
        switch (error.kind()) {
        case SourceErrorKind::MissingFolder:
        case SourceErrorKind::MissingTable:
            return ExitStatus::SourceMissing;
        case SourceErrorKind::DamagedTable:
        case SourceErrorKind::UnsupportedFormat:
            return ExitStatus::SourceDamaged;
        case SourceErrorKind::ReadError:
        case SourceErrorKind::ChangedTable:
            return ExitStatus::SourceUnreadable;
        }
    } catch (...) {
    }
    // Anything that is not a SourceError ends here, and so does a SourceError whose kind the
    // switch does not list.
    return ExitStatus::Failure;
}
