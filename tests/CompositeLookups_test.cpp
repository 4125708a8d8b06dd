/*
 * Tests the functions that turn a description into a code in the destination tables, finding an
 * existing row or adding one: city, application, fiscal classification, group, subgroup, unit and
 * machine. Each test calls a lookup, then compares `pending`, the rows seen inside the open
 * transaction, with `fixture.rows`, which comes back empty while the new rows stay uncommitted.
 * That contrast shows which lookups commit and which leave their row pending. Failure cases use
 * `failInsertsInto` to make one table refuse inserts, then check the recorded message boxes and
 * whether the transaction is still open.
 */
#include "support/ToolkitDatabaseTest.h"
#include "toolkit/CompositeLookups.h"
#include "toolkit/classConversao.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using CompositeLookupsTest = ToolkitDatabaseTest;

// The match is on the upper-cased name and state, so the second call finds 00001 and its
// municipality code "9" does not replace the stored 3118601. Contagem in SP is a different city
// and gets the next code, 00002.
TEST_F(CompositeLookupsTest, CidadeFindsByNameAndStateAndStoresUpperCasedUncommitted)
{
    EXPECT_EQ(c.FCidade(QStringLiteral("Contagem"), QStringLiteral("mg"), QStringLiteral("3118601")),
        QStringLiteral("00001"));
    EXPECT_EQ(c.FCidade(QStringLiteral("CONTAGEM"), QStringLiteral("MG"), QStringLiteral("9")),
        QStringLiteral("00001"));
    EXPECT_EQ(
        c.FCidade(QStringLiteral("Contagem"), QStringLiteral("SP"), QString()), QStringLiteral("00002"));
    // Upper-casing changes only unaccented letters, so "São João d'Aliança" is stored as "SãO JOãO
    // D'ALIANçA". Only that exact spelling finds 00003 again.
    EXPECT_EQ(
        c.FCidade(QStringLiteral("São João d'Aliança"), QStringLiteral("go"), QStringLiteral("5219902")),
        QStringLiteral("00003"));
    EXPECT_EQ(c.FCidade(QStringLiteral("SãO JOãO D'ALIANçA"), QStringLiteral("GO"), QString()),
        QStringLiteral("00003"));
    const QString all
        = QStringLiteral("select CODCIDADE, CIDADE, ESTADO, CODMUNICIPIO from CIDADES order by 1");
    // A missing municipality code is stored as an empty text, which shows as nothing after the
    // last bar.
    EXPECT_EQ(pending(all),
        QStringList(
            {"00001|CONTAGEM|MG|3118601", "00002|CONTAGEM|SP|", "00003|SãO JOãO D'ALIANçA|GO|5219902"}));
    // FCidade leaves its rows uncommitted, so outside the transaction the table is still empty.
    EXPECT_TRUE(fixture.rows(all).isEmpty());
}

TEST_F(CompositeLookupsTest, TheBhteAliasStandsForBeloHorizonteOfAnyStateWhenWrittenExactlySo)
{
    const QString all = QStringLiteral("select CODCIDADE, CIDADE, ESTADO from CIDADES order by 1");
    // No BELO HORIZONTE yet: BHTE is a city of its own.
    EXPECT_EQ(c.FCidade(QStringLiteral("BHTE"), QStringLiteral("MG"), QString()), QStringLiteral("00001"));
    c.PConfirmaTransacao(transacao);  // a new snapshot sees the row added below
    // State 'XX' shows that the alias does not depend on the state of the Belo Horizonte row.
    fixture.exec(QStringLiteral(
        "insert into CIDADES (CODCIDADE, CIDADE, ESTADO) values ('00007', 'BELO HORIZONTE', 'XX')"));
    // An exact BHTE row in the same state is found before the alias is tried.
    EXPECT_EQ(c.FCidade(QStringLiteral("BHTE"), QStringLiteral("MG"), QString()),
        QStringLiteral("00001"));  // found as such
    // With no BHTE row in SP, the exact upper-case text BHTE resolves to the BELO HORIZONTE row,
    // 00007, whatever state is asked for.
    EXPECT_EQ(c.FCidade(QStringLiteral("BHTE"), QStringLiteral("SP"), QString()), QStringLiteral("00007"));
    // Lower-case "bhte" does not count as the alias; it is stored as a new city BHTE, numbered one
    // past the highest code: 00007 + 1 = 00008.
    EXPECT_EQ(c.FCidade(QStringLiteral("bhte"), QStringLiteral("RJ"), QString()), QStringLiteral("00008"));
    EXPECT_EQ(pending(all), QStringList({"00001|BHTE|MG", "00007|BELO HORIZONTE|XX", "00008|BHTE|RJ"}));
}

// The next code is the highest plus one. After 99999 that would take six digits, which a
// five-digit code cannot hold.
TEST_F(CompositeLookupsTest, CidadePastFiveDigitsStopsWithoutInserting)
{
    fixture.exec(
        QStringLiteral("insert into CIDADES (CODCIDADE, CIDADE, ESTADO) values ('99999', 'ULTIMA', 'MG')"));
    EXPECT_THROW(c.FCidade(QStringLiteral("Nova"), QStringLiteral("MG"), QString()), Exception);
    // The failing call added no row.
    EXPECT_EQ(pending(QStringLiteral("select count(*) from CIDADES")), QStringList({"1"}));
}

// The width limit follows the column: in a varchar(7) table holding 3106200, the next code is
// 3106201, seven digits long.
TEST_F(CompositeLookupsTest, CidadeInAStoreOfSevenDigitCodesKeepsCounting)
{
    fixture.exec(QStringLiteral("recreate table CIDADES (CODCIDADE varchar(7), CIDADE varchar(40), ESTADO "
                                "varchar(2), CODMUNICIPIO varchar(7))"));
    fixture.exec(QStringLiteral(
        "insert into CIDADES (CODCIDADE, CIDADE, ESTADO) values ('3106200', 'BELO HORIZONTE', 'MG')"));
    EXPECT_EQ(
        c.FCidade(QStringLiteral("Contagem"), QStringLiteral("MG"), QString()), QStringLiteral("3106201"));
    EXPECT_EQ(pending(QStringLiteral("select CODCIDADE, CIDADE from CIDADES order by 1")),
        QStringList({"3106200|BELO HORIZONTE", "3106201|CONTAGEM"}));
}

TEST_F(CompositeLookupsTest, AplicacaoLinksOnlyANewApplicationAndCommitsBoth)
{
    const QString apps = QStringLiteral("select CODAPLIC, APLICACAO from APLICACOES order by 1");
    const QString links = QStringLiteral("select CODAPLIC, CODPROD from PRODAPLIC order by 1, 2");
    // The stored text is cut to its first 15 characters, "Uso contínuo, l". A later text with the
    // same first 15 characters finds that row instead of adding one.
    EXPECT_EQ(c.FAplicacao(QStringLiteral("Uso contínuo, longe e perto"), QStringLiteral("P'1")),
        QStringLiteral("0001"));
    // Because the application already existed, product P2 gets no link.
    EXPECT_EQ(
        c.FAplicacao(QStringLiteral("Uso contínuo, lXXX"), QStringLiteral("P2")), QStringLiteral("0001"));
    EXPECT_EQ(c.FAplicacao(QStringLiteral("Leitura"), QStringLiteral("P3")), QStringLiteral("0002"));
    // Unlike FCidade, FAplicacao commits: both applications are visible from outside the
    // transaction.
    EXPECT_EQ(fixture.rows(apps), QStringList({"0001|Uso contínuo, l", "0002|Leitura"}));
    // The product code with an apostrophe is stored as passed.
    EXPECT_EQ(fixture.rows(links), QStringList({"0001|P'1", "0002|P3"}));
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(CompositeLookupsTest, AplicacaoOfAnEmptyTextOnlyFinds)
{
    // An empty text with no matching row returns an empty code and adds nothing.
    EXPECT_EQ(c.FAplicacao(QString(), QStringLiteral("P1")), QString());
    c.PCancelaTransacao(transacao);  // a new snapshot sees the row added below
    fixture.exec(QStringLiteral("insert into APLICACOES (CODAPLIC, APLICACAO) values ('0005', '')"));
    // Once a row with an empty text exists, the empty text finds it, and still no link is made.
    EXPECT_EQ(c.FAplicacao(QString(), QStringLiteral("P1")), QStringLiteral("0005"));
    EXPECT_EQ(pending(QStringLiteral("select count(*) from APLICACOES")), QStringList({"1"}));
    EXPECT_EQ(pending(QStringLiteral("select count(*) from PRODAPLIC")), QStringList({"0"}));
}

// The application row is committed before its link is tried, so a failed link leaves the
// application in place and only a warning box is shown.
TEST_F(CompositeLookupsTest, AplicacaoWhoseLinkFailsKeepsTheCommittedApplicationAndShowsItsBox)
{
    failInsertsInto(QStringLiteral("PRODAPLIC"));
    EXPECT_EQ(c.FAplicacao(QStringLiteral("Leitura"), QStringLiteral("P1")), QStringLiteral("0001"));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].kind, MessageKind::Warning);
    EXPECT_TRUE(
        boxes.shown[0].text.startsWith(QStringLiteral("Erro ao converter Aplicações. Motivo: ") + QChar(13)));
    EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("Inclusao recusada em PRODAPLIC")));
    EXPECT_EQ(fixture.rows(QStringLiteral("select CODAPLIC, APLICACAO from APLICACOES")),
        QStringList({"0001|Leitura"}));
    // No link row was added.
    EXPECT_EQ(pending(QStringLiteral("select count(*) from PRODAPLIC")), QStringList({"0"}));
}

// When the application insert itself fails, the code it would have had is still returned, and the
// open transaction is neither committed nor rolled back.
TEST_F(CompositeLookupsTest, AplicacaoWhoseInsertFailsReturnsTheNewCodeAndLeavesTheTransactionAlone)
{
    failInsertsInto(QStringLiteral("APLICACOES"));
    // Adds an uncommitted group row, so the test can see that the transaction survives the
    // failure.
    c.FGrupo(QStringLiteral("pendente"));
    EXPECT_EQ(c.FAplicacao(QStringLiteral("Leitura"), QStringLiteral("P1")), QStringLiteral("0001"));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(
        boxes.shown[0].text.startsWith(QStringLiteral("Erro ao converter Aplicações. Motivo: ") + QChar(13)));
    EXPECT_TRUE(transacao->InTransaction());
    EXPECT_EQ(pending(QStringLiteral("select DESCRICAO from GRUPROD")), QStringList({"PENDENTE"}));
    EXPECT_EQ(pending(QStringLiteral("select count(*) from APLICACOES")), QStringList({"0"}));
    EXPECT_EQ(pending(QStringLiteral("select count(*) from PRODAPLIC")), QStringList({"0"}));
    // The group row is still pending, not committed.
    EXPECT_TRUE(fixture.rows(QStringLiteral("select DESCRICAO from GRUPROD")).isEmpty());
}

TEST_F(CompositeLookupsTest, ClassificacaoFiscalStoresAndFindsTheTrimmedNcmCutTo8)
{
    const quint64 before = TIBDatabase::prepareCount();
    // A blank NCM returns an empty code before any statement is prepared.
    EXPECT_EQ(c.FClassificacaoFiscal(QStringLiteral(" \t "), QStringLiteral("1")), QString());
    EXPECT_EQ(TIBDatabase::prepareCount(), before);
    EXPECT_FALSE(transacao->InTransaction());  // no statement ran

    // The NCM is trimmed before the lookup, and the second call finds the row the first one
    // created.
    EXPECT_EQ(c.FRetornaCodClasFis(QStringLiteral(" 90041000 ")), QStringLiteral("0001"));
    EXPECT_EQ(c.FRetornaCodClasFis(QStringLiteral(" 90041000 ")), QStringLiteral("0001"));
    // Both values are trimmed and cut to 8 characters: "9004900012" becomes NCM 90049000, and "
    // 12345678901 " becomes NBM 12345678.
    EXPECT_EQ(c.FClassificacaoFiscal(QStringLiteral("9004900012"), QStringLiteral(" 12345678901 ")),
        QStringLiteral("0002"));
    // The cut NCM finds 0002, and the new NBM "x" does not replace the stored one.
    EXPECT_EQ(
        c.FClassificacaoFiscal(QStringLiteral("9004900012"), QStringLiteral("x")), QStringLiteral("0002"));
    EXPECT_EQ(
        c.FClassificacaoFiscal(QStringLiteral("90049000"), QStringLiteral("x")), QStringLiteral("0002"));
    const QString all
        = QStringLiteral("select CODCLASFIS, CODIGONCM, CODNBM, CODNATRECEITA from CLASFISC order by 1");
    // FRetornaCodClasFis stores the NCM as the NBM as well, and every new row gets CODNATRECEITA
    // 999.
    EXPECT_EQ(pending(all), QStringList({"0001|90041000|90041000|999", "0002|90049000|12345678|999"}));
    EXPECT_TRUE(fixture.rows(all).isEmpty());
}

// Codes here have four characters. With 9999 present, the next code, 10000, would not fit, so the
// call stops instead of storing a cut code.
TEST_F(CompositeLookupsTest, ClassificacaoFiscalPastFourDigitsStopsInsteadOfCuttingTheCode)
{
    fixture.exec(QStringLiteral("insert into CLASFISC (CODCLASFIS, CODIGONCM) values ('1000', '11111111')"));
    fixture.exec(QStringLiteral("insert into CLASFISC (CODCLASFIS, CODIGONCM) values ('9999', '99999999')"));
    try {
        c.FClassificacaoFiscal(QStringLiteral("22222222"), QString());
        ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("CLASFISC"))) << error.what();
        EXPECT_TRUE(error.message().contains(QStringLiteral("4 caracteres"))) << error.what();
    }
    // Only the two rows inserted by the test remain.
    EXPECT_EQ(pending(QStringLiteral("select count(*) from CLASFISC")), QStringList({"2"}));
}

TEST_F(CompositeLookupsTest, PredefinedGroupCodesCompareAsNumbersAndReturnTheCodeAsPassed)
{
    const QString all = QStringLiteral("select CODGRUPO, DESCRICAO from GRUPROD order by 1");
    fixture.exec(QStringLiteral("insert into GRUPROD (CODGRUPO, DESCRICAO) values ('7', 'SETE')"));
    // A new group code is stored left-padded to three digits ("5" becomes "005"), and the
    // description is upper-cased.
    EXPECT_EQ(
        c.FGrupoComCodigoPredefinido(QStringLiteral("5"), QStringLiteral("bebidas")), QStringLiteral("5"));
    // Codes are compared as numbers, so "0005" finds 005. The code is returned as the caller
    // passed it, not as it is stored.
    EXPECT_EQ(c.FGrupoComCodigoPredefinido(QStringLiteral("0005"), QStringLiteral("outra")),
        QStringLiteral("0005"));
    // The unpadded '7' inserted by the test is found numerically.
    EXPECT_EQ(
        c.FGrupoComCodigoPredefinido(QStringLiteral("7"), QStringLiteral("outra")), QStringLiteral("7"));
    // A 40-character description is cut to 30 characters before it is stored.
    EXPECT_EQ(c.FGrupoComCodigoPredefinido(QStringLiteral("12"), QString(40, QLatin1Char('a'))),
        QStringLiteral("12"));
    EXPECT_EQ(pending(all), QStringList({"005|BEBIDAS", "012|" + QString(30, QLatin1Char('A')), "7|SETE"}));
    // Group lookups leave their new rows uncommitted.
    EXPECT_TRUE(fixture.rows(QStringLiteral("select * from GRUPROD where CODGRUPO <> '7'")).isEmpty());
}

TEST_F(CompositeLookupsTest, PredefinedSubgroupCodesCompareAsNumbersAndStoreTheirLastThreeCharacters)
{
    const QString all = QStringLiteral("select CODGRUPO, CODSUBGRUPO, DESCRICAO from SUBGRUP order by 1, 2");
    // Both codes are stored as their last three characters, padded to three: group "0012" becomes
    // 012 and subgroup "3" becomes 003.
    EXPECT_EQ(
        c.FSubGrupoComCodigoPredefinido(QStringLiteral("0012"), QStringLiteral("3"), QStringLiteral("solar")),
        QStringLiteral("3"));
    // Group "12" and subgroup "003" compare numerically equal to 012/003, so the existing row is
    // found and "003" is returned as passed.
    EXPECT_EQ(
        c.FSubGrupoComCodigoPredefinido(QStringLiteral("12"), QStringLiteral("003"), QStringLiteral("outro")),
        QStringLiteral("003"));
    EXPECT_EQ(
        c.FSubGrupoComCodigoPredefinido(QStringLiteral("12"), QStringLiteral("4"), QStringLiteral("grau")),
        QStringLiteral("4"));
    EXPECT_EQ(pending(all), QStringList({"012|003|SOLAR", "012|004|GRAU"}));
}

TEST_F(CompositeLookupsTest, APredefinedCodeThatIsNotANumberIsAnErrorNamingItAsPassedAndCreatesNothing)
{
    // Returns the message of the Exception thrown by the call, or "no error" when the call returns
    // normally.
    auto messageOf = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const Exception& error) {
            return error.message();
        }
        return QStringLiteral("no error");
    };
    EXPECT_EQ(messageOf([&] { c.FGrupoComCodigoPredefinido(QStringLiteral("A5"), QStringLiteral("x")); }),
        QStringLiteral("O código \"A5\" não é um número."));
    EXPECT_EQ(messageOf([&] {
        c.FSubGrupoComCodigoPredefinido(QStringLiteral("1"), QStringLiteral("b"), QStringLiteral("x"));
    }),
        QStringLiteral("O código \"b\" não é um número."));
    // Neither failed call created a group or a subgroup.
    EXPECT_EQ(pending(QStringLiteral("select count(*) from GRUPROD")), QStringList({"0"}));
    EXPECT_EQ(pending(QStringLiteral("select count(*) from SUBGRUP")), QStringList({"0"}));
}

TEST_F(CompositeLookupsTest, UnidadeIsItsOwnKey)
{
    // The unit is both key and text: "caixa12" is upper-cased and cut to six characters, giving
    // "CAIXA1".
    EXPECT_EQ(c.FUnidade(QStringLiteral("caixa12")), QStringLiteral("CAIXA1"));
    EXPECT_EQ(c.FUnidade(QStringLiteral("CAIXA1")), QStringLiteral("CAIXA1"));
    // Upper-casing leaves the accented ç as it is, so "pç" is stored as "Pç".
    EXPECT_EQ(c.FUnidade(QStringLiteral("pç")), QStringLiteral("Pç"));
    EXPECT_EQ(
        pending(QStringLiteral("select UNIDADE from UNIDADES order by 1")), QStringList({"CAIXA1", "Pç"}));
    // New units stay uncommitted, and a successful lookup shows no box.
    EXPECT_TRUE(fixture.rows(QStringLiteral("select UNIDADE from UNIDADES")).isEmpty());
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// A refused unit insert still returns the computed key and shows a warning box without a reason.
TEST_F(CompositeLookupsTest, UnidadeReturnsItsKeyAfterAFailingInsertAndLeavesTheTransactionAlone)
{
    failInsertsInto(QStringLiteral("UNIDADES"));
    c.FGrupo(QStringLiteral("pendente"));
    EXPECT_EQ(c.FUnidade(QStringLiteral("caixa12")), QStringLiteral("CAIXA1"));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].kind, MessageKind::Warning);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Erro ao converter Unidade."));
    // As with FAplicacao, the failure leaves the open transaction and its pending group row
    // untouched.
    EXPECT_TRUE(transacao->InTransaction());
    EXPECT_EQ(pending(QStringLiteral("select DESCRICAO from GRUPROD")), QStringList({"PENDENTE"}));
    EXPECT_EQ(pending(QStringLiteral("select count(*) from UNIDADES")), QStringList({"0"}));
}

TEST_F(CompositeLookupsTest, RetornaMaquinaReadsTheFirstMatchOrNothing)
{
    fixture.exec(QStringLiteral("insert into PDVFISC (NUMSERIE, MAQUINA) values ('BE0123', '002')"));
    fixture.exec(QStringLiteral("insert into PDVFISC (NUMSERIE, MAQUINA) values ('SEM', null)"));
    // The machine is read by exact serial number. A NULL machine gives an empty text, and so does
    // a serial that differs only in case.
    EXPECT_EQ(c.FRetornaMaquina(QStringLiteral("BE0123")), QStringLiteral("002"));
    EXPECT_EQ(c.FRetornaMaquina(QStringLiteral("SEM")), QString());
    EXPECT_EQ(c.FRetornaMaquina(QStringLiteral("be0123")), QString());
    // A database that was never opened makes FRetornaMaquina throw DatabaseError rather than
    // return an empty text.
    TIBDatabase closed;
    EXPECT_THROW(TConversao(&closed).FRetornaMaquina(QStringLiteral("BE0123")), DatabaseError);
}

}  // namespace
