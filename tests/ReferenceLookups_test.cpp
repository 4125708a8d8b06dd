/*
 * Checks the TConversao lookups that turn a description into the code of a row in a reference
 * table, adding the row under the next code when no row matches. The six members in kQuotedMembers
 * upper-case and cut their key and leave new rows in the open transaction, while FFabricante and
 * FFamilia keep case, cut at 30 characters and commit everything pending. Each test works on the
 * fixture's database through one transaction: pending sees what that transaction holds,
 * fixture.rows only what is committed, and boxes collects the message boxes shown. Later tests
 * cover how the next code follows the greatest stored one, its width limits, and reuse of prepared
 * statements.
 */
#include "support/ToolkitDatabaseTest.h"
#include "toolkit/ReferenceLookups.h"
#include "toolkit/classConversao.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

using ReferenceLookupsTest = ToolkitDatabaseTest;

// 21 characters of prefix plus 49 more; the members cut it at different widths, so FPais keeps 60
// characters (the prefix and 39 X) and the others keep the first 20, which drops the trailing
// space.
const QString kLong
    = QStringLiteral("o'Brien açúcar e cia ") + QString(49, QLatin1Char('x'));  // 70 characters

// The six members that upper-case their key and leave new rows uncommitted.
struct QuotedMember {
    // Passed to SCOPED_TRACE, so a failure names the member.
    const char* name;
    // Holds a member-function pointer, so lookup(c, text) calls that member on c.
    std::function<QString(TConversao&, QString)> lookup;
    // Used to build the select that lists every row of the member's table, code first.
    QString table, codeColumn, descriptionColumn;
    // kLong for the members whose cut is shown, a short text for the others.
    QString argument;  // the first description
    // Only ASCII letters come out upper-cased: the accented letters stay as they were, as in
    // "AçúCAR".
    QString storedKey;  // what is compared and stored for it
    // Codes expected for the first and second rows the member adds, at that table's width of 3, 4
    // or 8 digits.
    QString firstCode, secondCode;
};

// FGrupo and FSegmento only upper-case their short argument; the other four get kLong, so their
// stored key also shows the cut.
const QuotedMember kQuotedMembers[] = {
    {"FGrupo", &TConversao::FGrupo, "GRUPROD", "CODGRUPO", "DESCRICAO", "o'Brien açúcar", "O'BRIEN AçúCAR",
        "001", "002"},
    {"FSegmento", &TConversao::FSegmento, "CADSEGM", "CODSEGMENTO", "DESCRICAO", "o'Brien açúcar",
        "O'BRIEN AçúCAR", "001", "002"},
    {"FPais", &TConversao::FPais, "PAISES", "CODPAIS", "NOMEPAIS", kLong,
        "O'BRIEN AçúCAR E CIA " + QString(39, 'X'), "0001", "0002"},
    {"FClasCli", &TConversao::FClasCli, "CLASCLI", "CODCLASCLI", "DESCRICAO", kLong, "O'BRIEN AçúCAR E CIA",
        "001", "002"},
    {"FLocalProd", &TConversao::FLocalProd, "LOCALPROD", "CODLOCAL", "DESCRICAO", kLong,
        "O'BRIEN AçúCAR E CIA", "00000001", "00000002"},
    {"FLocProd", &TConversao::FLocProd, "LOCPROD", "CODLOCAL", "DESCRICAO", kLong, "O'BRIEN AçúCAR E CIA",
        "00000001", "00000002"},
};

// All six members share one transaction and write to six distinct tables, so each table starts
// empty in its own iteration.
TEST_F(ReferenceLookupsTest, QuotedMembersCreateOnceUnderTheUpperCasedCutKeyAndCommitNothing)
{
    for (const QuotedMember& m : kQuotedMembers) {
        SCOPED_TRACE(m.name);
        // Ordered by code, so the pending list below compares in the order the rows were added.
        const QString all = QStringLiteral("select %1, %2 from %3 order by 1")
                                .arg(m.codeColumn, m.descriptionColumn, m.table);
        // An empty table gives the first code at the table's width.
        EXPECT_EQ(m.lookup(c, m.argument), m.firstCode);
        // The stored key itself finds the same row, also with text past the cut.
        const QString pastTheCut = m.argument == kLong ? QStringLiteral("zz") : QString();
        // The member cuts and upper-cases before it compares, so the stored key, even with two
        // extra letters past the cut, finds the first row again instead of adding one.
        EXPECT_EQ(m.lookup(c, m.storedKey + pastTheCut), m.firstCode);
        // A new description takes the next code and is stored as "OUTRO".
        EXPECT_EQ(m.lookup(c, QStringLiteral("outro")), m.secondCode);
        // Exactly two rows: the repeated lookups found the first row rather than adding copies.
        EXPECT_EQ(pending(all), QStringList({m.firstCode + "|" + m.storedKey, m.secondCode + "|OUTRO"}));
        // Nothing from this member has been committed.
        EXPECT_TRUE(fixture.rows(all).isEmpty());
    }
    // After all six members the transaction is still open.
    EXPECT_TRUE(transacao->InTransaction());
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// The free function conversao::grupo works on a query the caller owns and leaves that query in a
// state a caller can see.
TEST_F(ReferenceLookupsTest, QuotedFormLeavesTheQueryOpenWhenFoundAndClosedAfterAnInsert)
{
    TIBQuery query(db.get());
    // The first call finds nothing, inserts, and closes the query.
    EXPECT_EQ(conversao::grupo(query, QStringLiteral("lentes")), QStringLiteral("001"));
    EXPECT_FALSE(query.Active());
    // The upper-cased text matches the stored key, and the query stays active on the row it found.
    EXPECT_EQ(conversao::grupo(query, QStringLiteral("LENTES")), QStringLiteral("001"));
    EXPECT_TRUE(query.Active());
}

TEST_F(ReferenceLookupsTest, NextCodeFollowsTheGreatestCodeAndStartsAtTheFirstCodeOverNullCodes)
{
    // A row with a null code must not count as the greatest code.
    fixture.exec(QStringLiteral("insert into PAISES (CODPAIS, NOMEPAIS) values (null, 'SEM CODIGO')"));
    fixture.exec(QStringLiteral("insert into GRUPROD (CODGRUPO, DESCRICAO) values ('007', 'ARMACOES')"));
    // Only the null-coded row is present, so numbering starts at the first code, "0001".
    EXPECT_EQ(c.FPais(QStringLiteral("Brasil")), QStringLiteral("0001"));
    // Greatest "007" plus one gives "008", padded to the same three characters.
    EXPECT_EQ(c.FGrupo(QStringLiteral("lentes")), QStringLiteral("008"));
}

TEST_F(ReferenceLookupsTest, AMatchingRowWithANullCodeIsFoundByTheQuotedFormAndReplacedByTheParameterForm)
{
    // Both tables hold a matching description whose code is null.
    fixture.exec(QStringLiteral("insert into GRUPROD (CODGRUPO, DESCRICAO) values (null, 'LENTES')"));
    fixture.exec(QStringLiteral("insert into CADFABR (CODFABRIC, DESCRICAO) values (null, 'Zeiss')"));
    // The quoted form takes the null-coded row as a match and returns its null code as an empty
    // string.
    EXPECT_EQ(c.FGrupo(QStringLiteral("lentes")), QString());
    // Still one row: the quoted form inserted nothing.
    EXPECT_EQ(pending(QStringLiteral("select count(*) from GRUPROD")), QStringList({"1"}));
    // The parameter form does not take the null-coded row; it adds its own row, and the null code
    // plays no part in choosing the next one.
    EXPECT_EQ(c.FFabricante(QStringLiteral("Zeiss")), QStringLiteral("00001"));
    // Both rows are committed, the null-coded one listed first.
    EXPECT_EQ(fixture.rows(QStringLiteral("select CODFABRIC, DESCRICAO from CADFABR order by 1")),
        QStringList({"<null>|Zeiss", "00001|Zeiss"}));
}

TEST_F(ReferenceLookupsTest, EmptyDescriptions)
{
    // The quoted form creates a row for the empty text; the parameter form creates nothing.
    EXPECT_EQ(c.FGrupo(QString()), QStringLiteral("001"));
    // The stored row has an empty description.
    EXPECT_EQ(pending(QStringLiteral("select CODGRUPO, DESCRICAO from GRUPROD")), QStringList({"001|"}));
    // An empty description gives an empty code and no insert from the parameter form.
    EXPECT_EQ(c.FFabricante(QString()), QString());
    EXPECT_EQ(pending(QStringLiteral("select count(*) from CADFABR")), QStringList({"0"}));
    c.PCancelaTransacao(transacao);  // a new snapshot sees the row added below
    // Committed outside the test's transaction; it is visible only because the cancel above ended
    // the old snapshot.
    fixture.exec(QStringLiteral("insert into CADFABR (CODFABRIC, DESCRICAO) values ('00003', '')"));
    // An empty description does find an existing row whose description is empty; only creating one
    // is refused.
    EXPECT_EQ(c.FFabricante(QString()), QStringLiteral("00003"));
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(ReferenceLookupsTest, ParameterFormKeepsCaseCutsAt30AndCommitsEverythingPending)
{
    // 17 characters of prefix plus 20, so 37 in all, past the 30 that are kept.
    const QString longName = QStringLiteral("Fábrica d'Óculos ") + QString(20, QLatin1Char('y'));
    // Leaves a GRUPROD row pending in the caller's transaction.
    c.FGrupo(QStringLiteral("pendente"));  // uncommitted work of the caller
    EXPECT_EQ(c.FFabricante(longName), QStringLiteral("00001"));
    // The commit ended the whole transaction, not only the parameter form's own insert.
    EXPECT_FALSE(transacao->InTransaction());
    // Cut to 30 characters and stored in its own case.
    EXPECT_EQ(fixture.rows(QStringLiteral("select CODFABRIC, DESCRICAO from CADFABR")),
        QStringList({"00001|" + longName.left(30)}));
    // The caller's pending row was committed along with the new one.
    EXPECT_EQ(fixture.rows(QStringLiteral("select DESCRICAO from GRUPROD")), QStringList({"PENDENTE"}));

    // Only the first 30 characters are compared, so a different tail finds the same row.
    EXPECT_EQ(c.FFabricante(longName.left(30) + QStringLiteral("other tail")), QStringLiteral("00001"));
    EXPECT_EQ(c.FFabricante(longName.toUpper()), QStringLiteral("00002"));  // the comparison keeps case
    // FAMILIA's codes are two digits wide; the apostrophe goes in as part of a bound value, not as
    // SQL text.
    EXPECT_EQ(c.FFamilia(QStringLiteral("O'Brien")), QStringLiteral("01"));
    // The second call finds the row from the first one.
    EXPECT_EQ(c.FFamilia(QStringLiteral("O'Brien")), QStringLiteral("01"));
    EXPECT_EQ(
        fixture.rows(QStringLiteral("select CODIGO, DESCRICAO from FAMILIA")), QStringList({"01|O'Brien"}));
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(ReferenceLookupsTest,
    AFailingInsertOfTheParameterFormShowsItsBoxReturnsTheCodeAndLeavesTheTransactionAlone)
{
    // Every insert into FAMILIA from now on fails with that reason.
    failInsertsInto(QStringLiteral("FAMILIA"), QStringLiteral("Familia recusada"));
    c.FGrupo(QStringLiteral("pendente"));
    // The code the failed insert would have used is still returned.
    EXPECT_EQ(c.FFamilia(QStringLiteral("Solares")), QStringLiteral("01"));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].kind, MessageKind::Warning);
    // A fixed prefix that names the table, then a carriage return, then the reason.
    EXPECT_TRUE(
        boxes.shown[0].text.startsWith(QStringLiteral("Erro ao converter Família. Motivo: ") + QChar(13)));
    EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("Familia recusada")));
    // After the failure the open transaction is neither committed nor rolled back.
    EXPECT_TRUE(transacao->InTransaction());
    // The caller's pending row survives, FAMILIA got nothing, and nothing was committed.
    EXPECT_EQ(pending(QStringLiteral("select DESCRICAO from GRUPROD")), QStringList({"PENDENTE"}));
    EXPECT_EQ(pending(QStringLiteral("select count(*) from FAMILIA")), QStringList({"0"}));
    EXPECT_TRUE(fixture.rows(QStringLiteral("select DESCRICAO from GRUPROD")).isEmpty());
}

TEST_F(ReferenceLookupsTest, AGreatestCodeThatIsNotANumber)
{
    // The greatest code in each table has a letter, so it cannot be incremented.
    fixture.exec(QStringLiteral("insert into GRUPROD (CODGRUPO, DESCRICAO) values ('A01', 'X')"));
    fixture.exec(QStringLiteral("insert into CADFABR (CODFABRIC, DESCRICAO) values ('A0001', 'X')"));
    // The quoted form lets the database error out to its caller.
    EXPECT_THROW(c.FGrupo(QStringLiteral("novo")), DatabaseError);
    // The parameter form catches the same failure, shows one box and returns an empty code.
    EXPECT_EQ(c.FFabricante(QStringLiteral("Novo")), QString());
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(
        boxes.shown[0].text.startsWith(QStringLiteral("Erro ao converter Fabricante. Motivo: ") + QChar(13)));
    // Neither table gained a row.
    EXPECT_EQ(pending(QStringLiteral("select count(*) from GRUPROD")), QStringList({"1"}));
    EXPECT_EQ(pending(QStringLiteral("select count(*) from CADFABR")), QStringList({"1"}));
}

TEST_F(ReferenceLookupsTest, TextCodesPastTheirWidthStopWithAnErrorNamingTableAndWidth)
{
    // Both codes already fill their widths, 3 and 2 characters, with nines.
    fixture.exec(QStringLiteral("insert into GRUPROD (CODGRUPO, DESCRICAO) values ('999', 'ULTIMO')"));
    fixture.exec(QStringLiteral("insert into FAMILIA (CODIGO, DESCRICAO) values ('99', 'ULTIMA')"));
    try {
        c.FGrupo(QStringLiteral("novo"));
        ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
        // The message names the table and the width the next code would exceed.
        EXPECT_TRUE(error.message().contains(QStringLiteral("GRUPROD"))) << error.what();
        EXPECT_TRUE(error.message().contains(QStringLiteral("3 caracteres"))) << error.what();
    }
    // The parameter form reports the same refusal in a box and returns empty.
    EXPECT_EQ(c.FFamilia(QStringLiteral("Nova")), QString());
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(
        boxes.shown[0].text.startsWith(QStringLiteral("Erro ao converter Família. Motivo: ") + QChar(13)));
    EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("FAMILIA"))) << boxes.shown[0].text.toStdString();
    // No row was added to either table.
    EXPECT_EQ(pending(QStringLiteral("select count(*) from GRUPROD")), QStringList({"1"}));
    EXPECT_EQ(pending(QStringLiteral("select count(*) from FAMILIA")), QStringList({"1"}));
}

// Stores whose codes already outgrew the nominal width keep counting at their own width; only
// a code longer than every stored one (the all-nines case) is refused.
struct WideCodeCase {
    // Column type for CODGRUPO, which sets the table's text width.
    const char* column;
    // Only code in the table, so it is also the greatest.
    const char* greatest;
    const char* next;  // nullptr: refused
};

// Gives gtest a readable name for each case in failure output.
void PrintTo(const WideCodeCase& test, std::ostream* out)
{
    *out << test.column << " holding " << test.greatest << " -> " << (test.next ? test.next : "refused");
}

class WideTextCodesTest : public ToolkitDatabaseTest, public ::testing::WithParamInterface<WideCodeCase> { };

TEST_P(WideTextCodesTest, KeepCountingUntilAllNines)
{
    const WideCodeCase& test = GetParam();
    // Replaces the fixture's GRUPROD with one whose code column has the case's type.
    fixture.exec(QStringLiteral("recreate table GRUPROD (CODGRUPO %1, DESCRICAO varchar(30))")
                     .arg(QLatin1String(test.column)));
    fixture.exec(QStringLiteral("insert into GRUPROD (CODGRUPO, DESCRICAO) values ('%1', 'ULTIMO')")
                     .arg(QLatin1String(test.greatest)));
    // 0999 gives 1000, which still has 4 characters; 9999 gives 10000, one character longer than
    // the stored code, so it is refused even where varchar(5) could hold it.
    if (test.next)
        EXPECT_EQ(c.FGrupo(QStringLiteral("novo")), QLatin1String(test.next));
    else
        EXPECT_THROW(c.FGrupo(QStringLiteral("novo")), Exception);
}

// In char(6), 1500 is read back padded with blanks, yet the next code is 1501 at four digits.
INSTANTIATE_TEST_SUITE_P(ReferenceLookups, WideTextCodesTest,
    ::testing::Values(WideCodeCase {"varchar(4)", "1500", "1501"},
        WideCodeCase {"varchar(4)", "0999", "1000"}, WideCodeCase {"varchar(5)", "9999", nullptr},
        // The maximum comes back blank-padded: its own length is that of its digits.
        WideCodeCase {"char(6)", "1500", "1501"}, WideCodeCase {"char(6)", "9999", nullptr}));

TEST_F(ReferenceLookupsTest, ANumericCodeColumnKeepsCounting)
{
    // With an integer code column no text width applies.
    fixture.exec(QStringLiteral("recreate table FAMILIA (CODIGO integer, DESCRICAO varchar(30))"));
    // The first code is still formatted at the nominal two digits.
    EXPECT_EQ(c.FFamilia(QStringLiteral("Primeira")), QStringLiteral("01"));
    fixture.exec(QStringLiteral("insert into FAMILIA (CODIGO, DESCRICAO) values (99, 'Ultima')"));
    // 99 plus one gives 100: a numeric column is not refused for growing past two digits.
    EXPECT_EQ(c.FFamilia(QStringLiteral("Nova")), QStringLiteral("100"));
    // The lookup finds the row it just added.
    EXPECT_EQ(c.FFamilia(QStringLiteral("Nova")), QStringLiteral("100"));
    // The column stores integers, so the codes come back without their leading zeros.
    EXPECT_EQ(fixture.rows(QStringLiteral("select CODIGO, DESCRICAO from FAMILIA order by 1")),
        QStringList({"1|Primeira", "99|Ultima", "100|Nova"}));
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(ReferenceLookupsTest, DistinctDescriptionsShareOnePreparedStatementPerLookup)
{
    // After this warm-up, every kind of statement FGrupo uses has been prepared.
    for (int i = 0; i < 5; ++i)
        c.FGrupo(QStringLiteral("grupo %1").arg(i));  // statements of every kind prepared once
    // prepareCount is a process-wide counter, so only its growth across the loop is compared.
    const quint64 before = TIBDatabase::prepareCount();
    for (int i = 0; i < 100; ++i) {
        // Descriptions 0 to 4 already exist and are found; 5 to 99 are added.
        c.FGrupo(QStringLiteral("grupo %1").arg(i));
        // Ten distinct names, each added once and then found nine times.
        c.FFabricante(QStringLiteral("Fabricante %1").arg(i % 10));
    }
    EXPECT_LE(TIBDatabase::prepareCount() - before, 5u);  // FFabricante's three, at most
    // 5 rows from the warm-up plus 95 added in the loop.
    EXPECT_EQ(pending(QStringLiteral("select count(*) from GRUPROD")), QStringList({"100"}));
}

}  // namespace
