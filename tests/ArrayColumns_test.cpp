// Array columns through the database layer: written and read whole, every element exact, in the
// column's own subscripts, in both kinds of destination database.

#include "platform/Error.h"
#include "platform/db/ArrayValue.h"
#include "platform/db/IBQuery.h"
#include "support/DestinationDatabase.h"

#include <gtest/gtest.h>

#include <ostream>

// Used by gtest to print an ArrayValue in failure messages: each dimension's bounds, then every
// element, e.g. "[0:1][1:3] <1.50> <-0.05> ..." for EIXOS.
void PrintTo(const ArrayValue& value, std::ostream* out)
{
    for (const auto& [lower, upper] : value.bounds)
        *out << '[' << lower << ':' << upper << ']';
    for (const QVariant& element : value.elements)
        *out << " <" << element.toString().toStdString() << '>';
}

namespace {

// One column to add: its name, its SQL type with array dimensions, and the value written to it and
// expected back unchanged.
struct ArrayCase {
    const char* column;
    const char* type;
    ArrayValue value;
};

QList<ArrayCase> arrayCases()
{
    // Builds QString elements from UTF-8 literals, so the accented texts arrive as written; most
    // cases give their elements as text.
    const auto texts = [](std::initializer_list<const char*> items) {
        QVariantList out;
        for (const char* item : items)
            out.append(QString::fromUtf8(item));
        return out;
    };
    // Each value's bounds match its type's dimensions: a dimension written as one number, like
    // smallint[2], runs from 1, so its bounds are {1, 2}, and numeric(5,2)[0:1, 1:3] needs 2 × 3 =
    // 6 elements. TAXAS and PESOS give doubles instead of text, PESOS widened from float so the
    // comparison is exact.
    return {
        {"GRAUS", "integer[1:4]", {{{1, 4}}, texts({"1", "-2", "2147483647", "-2147483648"})}},
        {"EIXOS", "numeric(5,2)[0:1, 1:3]",
            {{{0, 1}, {1, 3}}, texts({"1.50", "-0.05", "0.00", "999.99", "-999.99", "12.30"})}},
        {"GRANDES", "numeric(18,4)[-1:0]", {{{-1, 0}}, texts({"-92233720368547.7580", "0.0001"})}},
        {"CURTOS", "smallint[2]", {{{1, 2}}, texts({"-32768", "7"})}},
        // Windows-1252 accents, a quote, a line break, and CHAR padding as stored.
        {"NOMES", "varchar(10)[2]", {{{1, 2}}, texts({"Ação 'x' €", "a\nb"})}},
        {"SIGLAS", "char(3)[2]", {{{1, 2}}, texts({"AB ", "   "})}},
        {"DIAS", "date[2]", {{{1, 2}}, texts({"1899-12-30", "2026-02-28"})}},
        {"HORAS", "time[2]", {{{1, 2}}, texts({"23:59:59.9999", "00:00:00.0000"})}},
        {"MOMENTOS", "timestamp[2]",
            {{{1, 2}}, texts({"2009-03-05 10:20:30.1234", "0001-01-01 00:00:00.0000"})}},
        {"TAXAS", "double precision[2]", {{{1, 2}}, {0.30000000000000004, -1e300}}},
        {"PESOS", "float[2]", {{{1, 2}}, {double(0.1f), double(-3.4e38f)}}},
        {"FLAGS", "boolean[2]", {{{1, 2}}, texts({"TRUE", "FALSE"})}},
    };
}

// Parameterised by the destination's character set name.
class ArrayColumnsTest : public ::testing::TestWithParam<const char*> {
protected:
    // Built anew for each test from GetParam(), so columns added by one test do not reach the
    // next.
    DestinationDatabase fixture {QString::fromUtf8(GetParam())};
};

}  // namespace

// Runs every test once with character set NONE and once with WIN1252.
INSTANTIATE_TEST_SUITE_P(Charsets, ArrayColumnsTest, ::testing::Values("NONE", "WIN1252"));

TEST_P(ArrayColumnsTest, EveryElementTypeRoundTripsExactlyInItsOwnSubscripts)
{
    // Read once, so columns, parameters and expected values below share one order.
    const QList<ArrayCase> cases = arrayCases();
    QStringList columns, parameters;
    for (const ArrayCase& c : cases) {
        // The array columns are added before the row is inserted.
        fixture.exec(QStringLiteral("alter table CAB_RECEITAOFTALMOLOGICA add %1 %2")
                         .arg(QLatin1String(c.column), QLatin1String(c.type)));
        columns << QLatin1String(c.column);
        parameters << QLatin1Char(':') + QLatin1String(c.column);
    }
    fixture.insertPrescription(
        1, QStringLiteral("1"), QStringLiteral("2"), QDate(2020, 1, 1), QStringLiteral("x"));
    auto db = fixture.connect();
    {
        TIBQuery update(db.get());
        QStringList sets;
        for (qsizetype i = 0; i < columns.size(); ++i)
            sets << columns.at(i) + QStringLiteral(" = ") + parameters.at(i);
        // One update sets every column from its own named parameter, e.g. "GRAUS = :GRAUS,EIXOS =
        // :EIXOS,...".
        update.SQL = {QStringLiteral("update CAB_RECEITAOFTALMOLOGICA set %1").arg(sets.join(u','))};
        for (const ArrayCase& c : cases)
            update.ParamByName(QLatin1String(c.column)).SetAsArray(c.value);
        update.ExecSQL();
        // Committed before reading back, so the select sees what was stored.
        db->DefaultTransaction()->Commit();
    }
    TIBQuery select(db.get());
    select.SQL = {QStringLiteral("select %1 from CAB_RECEITAOFTALMOLOGICA").arg(columns.join(u','))};
    select.Open();
    for (qsizetype i = 0; i < cases.size(); ++i)
        EXPECT_EQ(select.fieldValue(int(i)).value<ArrayValue>(), cases.at(i).value) << cases.at(i).column;
    select.Close();

    // The engine's own subscripts see the same elements: row by row, in the column's bounds.
    select.SQL = {QStringLiteral("select GRAUS[4], EIXOS[0, 3], EIXOS[1, 1], GRANDES[-1], NOMES[1], "
                                 "cast(MOMENTOS[1] as varchar(30)) from CAB_RECEITAOFTALMOLOGICA")};
    select.Open();
    // GRAUS[4] is the fourth element, the smallest integer, compared as text.
    EXPECT_EQ(select.FieldByName(QStringLiteral("GRAUS")).AsString(), QStringLiteral("-2147483648"));
    // EIXOS keeps its six elements row by row, last subscript fastest: [0,1]=1.50, [0,2]=-0.05,
    // [0,3]=0.00, [1,1]=999.99, so these two fields are its third and fourth elements.
    EXPECT_DOUBLE_EQ(select.fieldValue(1).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(select.fieldValue(2).toDouble(), 999.99);
    // NOMES[1] must keep its accents, quote and euro sign under both character sets.
    EXPECT_EQ(select.fieldValue(4).toString(), QStringLiteral("Ação 'x' €"));
    // Cast to varchar, MOMENTOS[1] shows all four fractional digits as stored.
    EXPECT_EQ(select.fieldValue(5).toString(), QStringLiteral("2009-03-05 10:20:30.1234"));
    select.Close();
    db->DefaultTransaction()->Commit();
}

// A value that does not fit its column is refused before anything is stored: other bounds,
// too few elements, an element out of its type's range or scale, a text too long or with a zero
// byte (a slice carries texts as C strings).
TEST_P(ArrayColumnsTest, AValueThatDoesNotFitTheColumnIsRefused)
{
    // Two columns so that each case can make exactly one of them wrong while the other fits.
    fixture.exec(QStringLiteral("alter table CAB_RECEITAOFTALMOLOGICA add EIXOS numeric(5,2)[0:1]"));
    fixture.exec(QStringLiteral("alter table CAB_RECEITAOFTALMOLOGICA add NOMES varchar(3)[2]"));
    // Fits varchar(3)[2]: "abc" is exactly three characters; used whenever the bad value is in
    // EIXOS.
    const ArrayValue names {{{1, 2}}, {QStringLiteral("abc"), QString()}};
    const struct {
        const char* name;
        ArrayValue eixos;
        ArrayValue nomes;
    } cases[] = {
        {"other bounds", {{{1, 2}}, {QStringLiteral("1"), QStringLiteral("2")}}, names},
        {"too few elements", {{{0, 1}}, {QStringLiteral("1")}}, names},
        {"beyond the scale", {{{0, 1}}, {QStringLiteral("1.234"), QStringLiteral("2")}}, names},
        {"beyond the range", {{{0, 1}}, {QStringLiteral("1"), QStringLiteral("99999999999")}}, names},
        {"not a number", {{{0, 1}}, {QStringLiteral("1,5"), QStringLiteral("2")}}, names},
        {"a text too long", {{{0, 1}}, {QStringLiteral("1"), QStringLiteral("2")}},
            {{{1, 2}}, {QStringLiteral("abcd"), QString()}}},
        {"a zero byte in a text", {{{0, 1}}, {QStringLiteral("1"), QStringLiteral("2")}},
            {{{1, 2}}, {QString(QChar(u'a')) + QChar(0), QString()}}},
    };
    auto db = fixture.connect();
    TIBQuery insert(db.get());
    // Every other value in the row is valid, so each refusal comes from the array parameters.
    insert.SQL
        = {QStringLiteral("insert into CAB_RECEITAOFTALMOLOGICA (NUMRECEITA, CODCLIENTE, CODMEDICO, "
                          "DATARECEITA, TRATAMENTO, EIXOS, NOMES) values (1, '1', '1', '2020-01-01', 'x', "
                          ":EIXOS, :NOMES)")};
    // The same insert is reused; each case sets both parameters anew before executing.
    for (const auto& c : cases) {
        insert.ParamByName(QStringLiteral("EIXOS")).SetAsArray(c.eixos);
        insert.ParamByName(QStringLiteral("NOMES")).SetAsArray(c.nomes);
        EXPECT_THROW(insert.ExecSQL(), DatabaseError) << c.name;
    }
    // Rolled back and counted afterwards, so no refused case may have left a row behind.
    db->DefaultTransaction()->Rollback();
    EXPECT_EQ(fixture.prescriptionCount(), 0);
}
