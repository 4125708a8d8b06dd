/*
 * Exercises SqlText's statement helpers. translateNamedParameters turns each :NAME into ? and
 * lists every slot's upper-cased name in order, leaving literals, quoted identifiers and comments
 * alone; engineStatement does the same but leaves PSQL bodies as written. quotedSqlString and
 * readQuoted write and read quoted text. encodeWin1252 and decodeWin1252 convert text to and from
 * Windows-1252 bytes, refusing characters that page lacks.
 */
#include "platform/Error.h"
#include "platform/db/SqlText.h"

#include <gtest/gtest.h>

TEST(NamedParameters, TranslatesOutsideLiteralsIdentifiersAndComments)
{
    // expectedSlots has one entry per ? in order, repeats included: the probe's :A, :b, :a and :A
    // give A, B, A, A.
    struct Case {
        const char* name;
        QString sql;
        QString text;
        QStringList expectedSlots;
    } cases[] = {
        {"probe statement",
            QStringLiteral(
                "select cast(:A as integer) + cast(:b as integer), ':B inside literal', 'it''s :C', 1 as "
                "\"odd:D\" from rdb$database /* :E */ where cast(:a as integer) = :A -- :F"),
            QStringLiteral(
                "select cast(? as integer) + cast(? as integer), ':B inside literal', 'it''s :C', 1 as "
                "\"odd:D\" from rdb$database /* :E */ where cast(? as integer) = ? -- :F"),
            {"A", "B", "A", "A"}},
        {"alternative literal", QStringLiteral("select q'{it's :X}' from t where a = :Y"),
            QStringLiteral("select q'{it's :X}' from t where a = ?"), {"Y"}},
        {"names with digits and dollar", QStringLiteral("x = :P_1$a and y=:pNumReceita"),
            QStringLiteral("x = ? and y=?"), {"P_1$A", "PNUMRECEITA"}},
        {"lone colon and digits stay", QStringLiteral("a ::1 :9 :"), QStringLiteral("a ::1 :9 :"), {}},
        {"comment to end of line only", QStringLiteral("-- :A\n:B"), QStringLiteral("-- :A\n?"), {"B"}},
    };
    // Besides the q'{...}' literal, these cases show that a name may hold digits, "_" and "$" but
    // not start with a digit, and that "::" and a lone colon are left as they are.
    for (const Case& c : cases) {
        const TranslatedStatement t = translateNamedParameters(c.sql);
        EXPECT_EQ(t.text, c.text) << c.name;
        EXPECT_EQ(t.slotNames, c.expectedSlots) << c.name;
    }
    // Leading spaces do not hide a trigger or an execute block from isPsqlStatement.
    EXPECT_TRUE(isPsqlStatement(QStringLiteral("  create or alter trigger T for X as begin end")));
    EXPECT_TRUE(isPsqlStatement(QStringLiteral("execute block as declare x int; begin x = :x; end")));
    EXPECT_EQ(quotedSqlString(QStringLiteral("D'Avila")), QStringLiteral("'D''Avila'"));
}

TEST(NamedParameters, PsqlBodiesReachTheEngineUntranslated)
{
    const QString block = QStringLiteral("execute block as declare x int; begin x = :x; end");
    // A PSQL statement goes through with its text unchanged and no slots, while a plain select is
    // still translated.
    EXPECT_EQ(engineStatement(block).text, block);
    EXPECT_TRUE(engineStatement(block).slotNames.isEmpty());
    EXPECT_EQ(engineStatement(QStringLiteral("select :x from t")).text, QStringLiteral("select ? from t"));
}

TEST(NamedParameters, ExecuteBlockParameterListIsTranslatedItsBodyIsNot)
{
    // Only the parameter list before RETURNS is translated; the ")" inside its comment does not
    // end the list, and the body's :A and :R stay as named variables.
    const TranslatedStatement t = engineStatement(QStringLiteral(
        "EXECUTE BLOCK (A VARCHAR(8) = :pa, B NUMERIC(15, 2) = :PB /* :C ) */) RETURNS (R INTEGER) AS "
        "BEGIN FOR SELECT N FROM T WHERE A = :A AND B = ':B)' INTO :R DO SUSPEND; END"));
    EXPECT_EQ(t.text,
        QStringLiteral("EXECUTE BLOCK (A VARCHAR(8) = ?, B NUMERIC(15, 2) = ? /* :C ) */) RETURNS (R "
                       "INTEGER) AS BEGIN FOR SELECT N FROM T WHERE A = :A AND B = ':B)' INTO :R DO "
                       "SUSPEND; END"));
    EXPECT_EQ(t.slotNames, QStringList({"PA", "PB"}));
}

// Written with every inner quote doubled, read back to the same text and no further than its
// closing quote.
TEST(SqlStringLiteral, DoublesEveryInnerQuoteAndReadsBackUndoubled)
{
    const struct {
        const char* name;
        QString text;
        QString literal;
    } cases[] = {
        {"empty", QString(), QStringLiteral("''")},
        {"no quote", QStringLiteral("ACME LTDA"), QStringLiteral("'ACME LTDA'")},
        {"one quote", QStringLiteral("D'AVILA"), QStringLiteral("'D''AVILA'")},
        {"quotes at both ends", QStringLiteral("'X'"), QStringLiteral("'''X'''")},
        {"only quotes", QStringLiteral("'''"), QStringLiteral("''''''''")},
        {"accents kept", QStringLiteral("JOÃO D'ÁVILA"), QStringLiteral("'JOÃO D''ÁVILA'")},
        {"newline kept", QStringLiteral("A\n'B"), QStringLiteral("'A\n''B'")},
        {"double quote untouched", QStringLiteral("12\" TV"), QStringLiteral("'12\" TV'")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quotedSqlString(c.text), c.literal) << c.name;
        QString read;
        // readQuoted returns the index just past the closing quote, here the literal's length, so
        // the trailing ", 'x'" shows it stops there.
        EXPECT_EQ(readQuoted(c.literal + QStringLiteral(", 'x'"), 0, read), c.literal.size()) << c.name;
        EXPECT_EQ(read, c.text) << c.name;
    }
    QString read;
    // Each input lacks its closing quote, and a doubled quote such as the one in "'D''" is read as
    // an escaped quote, not a close, so every case returns -1.
    for (const char* cut : {"'", "'abc", "'D''", "\"A\"\"B"})
        EXPECT_EQ(readQuoted(QString::fromLatin1(cut), 0, read), -1) << cut;
    // Double-quoted text follows the same rule: 6 is the index just past the second closing quote.
    EXPECT_EQ(readQuoted(u"\"A\"\"B\" x", 0, read), 6);
    EXPECT_EQ(read, QStringLiteral("A\"B"));
}

TEST(Windows1252Text, EveryByteRoundTripsAndOtherCharactersAreRefusedByName)
{
    // All 256 bytes survive decode then encode, including 0x81 and 0x9D, which decode to the
    // control code points of the same number.
    for (int byte = 0; byte < 256; ++byte) {
        const QByteArray one(1, char(byte));
        EXPECT_EQ(encodeWin1252(decodeWin1252(one)), one) << byte;
    }
    EXPECT_EQ(decodeWin1252("\x80\x81\x9D\xE7"), QStringLiteral("€\u0081\u009Dç"));
    try {
        // A character Windows-1252 lacks throws UnstorableTextError, whose message names the whole
        // text, the character and its code point, and whose gdsCode is 0.
        encodeWin1252(QStringLiteral("a中b"));
        FAIL() << "no error";
    } catch (const UnstorableTextError& error) {
        EXPECT_EQ(error.message(),
            QStringLiteral("O texto \"a中b\" contém o caractere \"中\" (U+4E2D), que o conjunto "
                           "de caracteres do banco de dados (Windows-1252) não comporta"));
        EXPECT_EQ(error.gdsCode(), 0);
    }
}
