/*
 * Tests TConversao's helpers against the fixture's destination database: zero padding, the
 * transaction helpers, switching triggers off and on, and clearing a table. Each fixture test
 * opens one connection and watches that connection's default transaction. RecordingMessageBoxes
 * keeps the kind and text of each message box shown, so tests can compare them exactly.
 * TConversaoInspector gives access to auxiliar(), erroGravacao() and acao(). Most tests check both
 * the effect on the database and whether the transaction was left open, because the success path
 * and the error path end the transaction differently.
 */
#include "support/DestinationDatabase.h"
#include "testing/RecordingMessageBoxes.h"
#include "testing/TConversaoInspector.h"

#include <gtest/gtest.h>

// Each row traces StrZero. "12" at width 5 gets three zeros in front. A value already longer than
// the width comes back unchanged, and so does any value with a width of zero or below. A leading
// blank counts as a character and is not trimmed, so " 7" at width 4 gets only two zeros.
TEST(StrZero, PadsOnTheLeftAndNeverCutsOrTrims)
{
    const struct {
        QString valor;
        int qtd;
        QString expected;
    } cases[] = {
        {QStringLiteral("12"), 5, QStringLiteral("00012")},
        {QString(), 3, QStringLiteral("000")},
        {QStringLiteral("123456"), 4, QStringLiteral("123456")},
        {QStringLiteral("7"), 0, QStringLiteral("7")},
        {QStringLiteral("7"), -2, QStringLiteral("7")},
        {QStringLiteral(" 7"), 4, QStringLiteral("00 7")},
    };
    // The value and width are streamed after the check so a failure names its row.
    for (const auto& c : cases)
        EXPECT_EQ(TConversao::StrZero(c.valor, c.qtd), c.expected) << c.valor.toStdString() << " " << c.qtd;
}

// Members are initialised in declaration order: the database fixture, then the connection it
// makes, then that connection's default transaction. Reordering these fields would read db before
// it exists.
class TConversaoTest : public ::testing::Test {
protected:
    DestinationDatabase fixture;
    std::unique_ptr<TIBDatabase> db = fixture.connect();
    TIBTransaction* transacao = db->DefaultTransaction();
    // Holds the kind and text of every message box shown during one test.
    RecordingMessageBoxes boxes;
};

// A new instance counts no records, has no error or action flagged, and builds its auxiliary query
// on the connection's default transaction without starting it.
TEST_F(TConversaoTest, StartsEmptyAndOwnsQueriesOnItsConnection)
{
    TConversaoInspector c(db.get());
    EXPECT_EQ(c.QuantRegistro(), 0);
    EXPECT_EQ(c.NumRegistroAtual(), 0);
    EXPECT_FALSE(c.erroGravacao());
    EXPECT_FALSE(c.acao());
    EXPECT_EQ(c.auxiliar()->Transaction(), transacao);
    c.setQuantRegistro(10);
    EXPECT_EQ(c.QuantRegistro(), 10);
    EXPECT_FALSE(transacao->InTransaction());
}

// Each helper checks the transaction's state first. A commit or rollback on an idle transaction
// does nothing. A second start on an open transaction neither fails nor nests, as the single
// commit afterwards closes it.
TEST_F(TConversaoTest, TransactionHelpersActOnlyWhenTheirTestHolds)
{
    TConversao c(db.get());
    c.PConfirmaTransacao(transacao);
    c.PCancelaTransacao(transacao);
    c.PIniciaTransacao(transacao);
    EXPECT_TRUE(transacao->InTransaction());
    c.PIniciaTransacao(transacao);
    c.PConfirmaTransacao(transacao);
    EXPECT_FALSE(transacao->InTransaction());
}

// DesativaTriggers alters the triggers and commits, so no transaction is left open. Activating
// twice shows no message, so switching on a trigger that is already active is not an error.
TEST_F(TConversaoTest, TriggerSwitchRunsAllNineAndCommits)
{
    TConversao c(db.get());
    c.DesativaTriggers(db.get(), transacao);
    EXPECT_FALSE(transacao->InTransaction());
    EXPECT_FALSE(fixture.triggerActive(QStringLiteral("PRODUTO_BI0")));
    EXPECT_FALSE(fixture.triggerActive(QStringLiteral("COMPCLIE_AU0")));
    c.AtivaTriggers(db.get(), transacao);
    c.AtivaTriggers(db.get(), transacao);  // already active: no message
    EXPECT_TRUE(fixture.triggerActive(QStringLiteral("PRODUTO_BI0")));
    EXPECT_TRUE(fixture.triggerActive(QStringLiteral("COMPCLIE_AU0")));
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// With MVGERAL_BD0 dropped, its ALTER fails after the earlier statements have run. The warning
// carries the server's message, and the loop finds the triggers altered before it active again, so
// the whole switch was rolled back.
TEST_F(TConversaoTest, TriggerSwitchFailingAtTheFifthStatementUndoesTheFourBefore)
{
    fixture.exec(QStringLiteral("drop trigger MVGERAL_BD0"));
    TConversao c(db.get());
    c.DesativaTriggers(db.get(), transacao);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].kind, MessageKind::Warning);
    EXPECT_EQ(boxes.shown[0].text,
        QStringLiteral("Erro ao desativar as Triggers: unsuccessful metadata update\n"
                       "-ALTER TRIGGER MVGERAL_BD0 failed\n-Trigger MVGERAL_BD0 not found"));
    EXPECT_FALSE(transacao->InTransaction());
    for (const char* name : {"PRODUTO_BI0", "MVGERAL_AD0", "MVGERAL_AI0", "MVGERAL_AU0", "MVGERAL_BI0"})
        EXPECT_TRUE(fixture.triggerActive(QLatin1String(name))) << name;
}

// A successful clear deletes the rows, ends the transaction and shows no message.
TEST_F(TConversaoTest, ClearingATableCommitsThroughTheCommitStatement)
{
    fixture.insertPrescription(
        1, QStringLiteral("1"), QStringLiteral("1"), QDate(2020, 1, 1), QStringLiteral("x"));
    TConversao c(db.get());
    c.PLimpaTabela(QStringLiteral("CAB_RECEITAOFTALMOLOGICA"));
    EXPECT_FALSE(transacao->InTransaction());
    EXPECT_EQ(fixture.prescriptionCount(), 0);
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// A table the server does not know fails on the server. The error box joins a fixed text, the
// server's message and a hint, separated by carriage returns, and erroGravacao is set. The
// transaction stays open, so the test rolls it back before the next case.
TEST_F(TConversaoTest, ClearingAMissingOrUnsafeTableShowsTheErrorAndMarksIt)
{
    TConversaoInspector c(db.get());
    c.PLimpaTabela(QStringLiteral("NAO_EXISTE"));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].kind, MessageKind::Error);
    EXPECT_EQ(boxes.shown[0].text,
        QStringLiteral(
            "Erro na Exclusão da tabela NAO_EXISTE.\rDynamic SQL Error\n-SQL error code = -204\n"
            "-Table unknown\n-NAO_EXISTE\n-At line 1, column 13\rVerifique se a tabela está em Transação."));
    EXPECT_TRUE(c.erroGravacao());
    EXPECT_TRUE(transacao->InTransaction());  // no COMMIT ran, and no roll-back
    transacao->Rollback();

    fixture.insertPrescription(
        1, QStringLiteral("1"), QStringLiteral("1"), QDate(2020, 1, 1), QStringLiteral("x"));
    // A name carrying a semicolon and a second statement produces the same kind of error text, but
    // no transaction opens and the inserted prescription survives.
    c.PLimpaTabela(QStringLiteral("PRODUTO; DELETE FROM CAB_RECEITAOFTALMOLOGICA"));
    ASSERT_EQ(boxes.shown.size(), 2);
    EXPECT_TRUE(boxes.shown[1].text.startsWith(QStringLiteral("Erro na Exclusão da tabela PRODUTO; DELETE")));
    EXPECT_FALSE(transacao->InTransaction());  // nothing ran
    EXPECT_EQ(fixture.prescriptionCount(), 1);
}
