/*
 * Implements the connection-bound parts of TConversao. The constructor gives the object two
 * queries on the destination connection. The three transaction helpers act only when the
 * transaction's state calls for it. PLimpaTabela empties a table and commits through a "COMMIT"
 * statement. The trigger switches run one ALTER TRIGGER for each entry of kTriggers between a
 * start and a commit, and roll back on failure. Table clearing and trigger switching catch their
 * errors and show them in a box instead of raising them.
 */
#include "toolkit/classConversao.h"

#include "platform/ui/MessageBoxes.h"

#include <QRegularExpression>

namespace {

// The toolkit triggers, in the order in which they are switched.
const char* const kTriggers[] = {
    "PRODUTO_BI0",
    "MVGERAL_AD0",
    "MVGERAL_AI0",
    "MVGERAL_AU0",
    "MVGERAL_BD0",
    "MVGERAL_BI0",
    "MVGERAL_BU0",
    "COMPCLIE_AI0",
    "COMPCLIE_AU0",
};

// A table name is spliced into the statement text, so only a plain identifier may pass.
bool isPlainIdentifier(const QString& name)
{
    // Static, so the pattern compiles once. The anchors make the whole name match, so a name with
    // a space, a semicolon or a leading digit fails.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    return identifier.match(name).hasMatch();
}

}  // namespace

TConversao::TConversao(TIBDatabase* cBanco)
    : QDestino(std::make_unique<TIBQuery>(cBanco)), QAuxiliar(std::make_unique<TIBQuery>(cBanco)),
      cnBanco(cBanco)
{
}

TConversao::~TConversao() = default;

QString TConversao::StrZero(const QString& Valor, qint32 Qtd)
{
    // A negative or zero gap returns Valor untouched. "7" with Qtd 3 gives "007"; "12345" with Qtd
    // 3 stays "12345".
    const qint32 missing = Qtd - qint32(Valor.size());
    if (missing <= 0)
        return Valor;
    return QString(missing, QLatin1Char('0')) + Valor;
}

void TConversao::PIniciaTransacao(TIBTransaction* Transacao)
{
    // The guard lets a caller start the transaction twice without an error; the second call does
    // nothing.
    if (!Transacao->InTransaction())
        Transacao->StartTransaction();
}

void TConversao::PConfirmaTransacao(TIBTransaction* Transacao)
{
    if (Transacao->InTransaction())
        Transacao->Commit();
}

void TConversao::PCancelaTransacao(TIBTransaction* Transacao)
{
    if (Transacao->InTransaction())
        Transacao->Rollback();
}

// On purpose accepts only a plain identifier: the name is spliced into the statement text.
void TConversao::PLimpaTabela(QString NomeTabela)
{
    try {
        // The throw lands in the catch below, so an invalid name shows the same box and sets
        // ErroGravacao just as a failed delete does.
        if (!isPlainIdentifier(NomeTabela))
            throw Exception(QStringLiteral("\"%1\" não é um nome de tabela válido").arg(NomeTabela));
        TIBQuery QLimpa(cnBanco);
        QLimpa.SQL = {QStringLiteral("DELETE FROM ") + NomeTabela};
        QLimpa.ExecSQL();
        // The commit runs as statement text on this query, not through a transaction object.
        QLimpa.SQL = {QStringLiteral("COMMIT")};
        QLimpa.ExecSQL();
    } catch (const std::exception& error) {
        ErroGravacao = true;
        showError(QStringLiteral("Erro na Exclusão da tabela ") + NomeTabela + QStringLiteral(".") + QChar(13)
            + errorMessage(error) + QChar(13) + QStringLiteral("Verifique se a tabela está em Transação."));
    }
}

void TConversao::DesativaTriggers(TIBDatabase* DbDestino, TIBTransaction* Transacao)
{
    switchTriggers(DbDestino, Transacao, false);
}

void TConversao::AtivaTriggers(TIBDatabase* DbDestino, TIBTransaction* Transacao)
{
    switchTriggers(DbDestino, Transacao, true);
}

void TConversao::switchTriggers(TIBDatabase* DbDestino, TIBTransaction* Transacao, bool active)
{
    TIBQuery QryExecuta;
    try {
        QryExecuta.SetDatabase(DbDestino);
        // An already active transaction is joined, not restarted, so the commit below also commits
        // whatever was pending in it.
        PIniciaTransacao(Transacao);
        for (const char* trigger : kTriggers) {
            QryExecuta.SQL.clear();
            QryExecuta.SQL = {QStringLiteral("ALTER TRIGGER %1 %2")
                                  .arg(QLatin1String(trigger),
                                      active ? QStringLiteral("ACTIVE") : QStringLiteral("INACTIVE"))};
            QryExecuta.ExecSQL();
        }
        // Reached only after all nine ALTERs succeeded.
        PConfirmaTransacao(Transacao);
    } catch (const std::exception& error) {
        showWarning((active ? QStringLiteral("Erro ao ativar as Triggers: ")
                            : QStringLiteral("Erro ao desativar as Triggers: "))
            + errorMessage(error));
        // The rollback covers the whole transaction: the ALTERs that ran before the failure and
        // anything pending in it beforehand.
        PCancelaTransacao(Transacao);
    }
}
