/*
 * Tests the database access layer (TIBDatabase, TIBQuery, TIBTransaction and TIBParam) against a
 * real destination database set up by DestinationDatabase. Most tests are parameterised on
 * statement reuse, so each runs twice, named StatementReuse and PrepareEachTime. The fixture
 * installs day-month-year format settings in SetUp and restores the earlier ones in TearDown.
 * errorFrom and errorOf turn a thrown DatabaseError into a value the tests compare. The tests
 * cover binding by name, rows affected, date and text conversion, transactions, charsets, server
 * error codes, lost connections and the prepared statement cache.
 */
#include "platform/FormatSettings.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/ServerErrors.h"
#include "support/DestinationDatabase.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Every parameterised test runs under these settings, so date texts below are read day first and
// numbers with a comma decimal.
const FormatSettings kDayMonthYear {u'/', QStringLiteral("dd/mm/yyyy"), u','};

// Statement reuse is process-wide: set for one test, restored on every path.
class StatementReuseSetting {
public:
    // The flag is saved in the initialiser, before setStatementReuseEnabled changes it, so the
    // destructor returns it to its earlier value.
    explicit StatementReuseSetting(bool enabled) : saved_(TIBDatabase::statementReuseEnabled())
    {
        TIBDatabase::setStatementReuseEnabled(enabled);
    }
    ~StatementReuseSetting() { TIBDatabase::setStatementReuseEnabled(saved_); }
    StatementReuseSetting(const StatementReuseSetting&) = delete;
    // Copying is deleted so that the saved value is restored exactly once.
    StatementReuseSetting& operator=(const StatementReuseSetting&) = delete;

private:
    bool saved_;
};

// Every behaviour of the layer holds with statement reuse on and off (the parameter).
class IBDatabaseTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { setFormatSettings(kDayMonthYear); }
    void TearDown() override { setFormatSettings(saved_); }
    bool reuse() const { return GetParam(); }
    // Members are built in declaration order, so the reuse flag is already set when the fixture
    // database is created. The flag is put back only after the fixture is destroyed.
    StatementReuseSetting reuseSetting_ {GetParam()};
    // This runs at construction, before SetUp replaces the settings, so it holds the settings that
    // were in force before the test.
    FormatSettings saved_ = formatSettings();
    DestinationDatabase fixture;
};

// Gives the two parameter instances readable suffixes instead of 0 and 1.
std::string reuseName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "StatementReuse" : "PrepareEachTime";
}

// Returns the DatabaseError the call throws, or nullopt when it returns normally; any other
// exception type propagates.
std::optional<DatabaseError> errorFrom(const std::function<void()>& f)
{
    try {
        f();
    } catch (const DatabaseError& e) {
        return e;
    }
    return std::nullopt;
}

// "<no error>" marks a call that did not throw, so comparing it with an expected message fails
// visibly.
QString errorOf(const std::function<void()>& f)
{
    const auto error = errorFrom(f);
    return error ? error->message() : QStringLiteral("<no error>");
}

}  // namespace

TEST_P(IBDatabaseTest, NamedParametersRoundTripWithTheSameNameTwice)
{
    auto db = fixture.connect();
    TIBQuery q(db.get());
    // :cli and :CLI are one parameter to the layer: the single CLI value below fills both
    // CODCLIENTE and CODMEDICO, as the select afterwards shows.
    q.SQL = {QStringLiteral(
                 "insert into CAB_RECEITAOFTALMOLOGICA (NUMRECEITA, CODCLIENTE, CODMEDICO, TRATAMENTO)"),
        QStringLiteral("values (:NUM, :cli, :CLI, :TRAT)")};
    // Parameter names match without regard to case, so "num" finds :NUM.
    q.ParamByName(QStringLiteral("num")).SetAsInteger(7);
    q.ParamByName(QStringLiteral("CLI")).SetAsString(QStringLiteral("00000123"));
    // Clear binds NULL, which the select reads back through IsNull.
    q.ParamByName(QStringLiteral("TRAT")).Clear();
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), 1);

    q.SQL
        = {QStringLiteral("select NUMRECEITA as numero, CODMEDICO, TRATAMENTO from CAB_RECEITAOFTALMOLOGICA "
                          "where CODCLIENTE = :CLI")};
    q.Open();
    ASSERT_FALSE(q.Eof());
    // Field lookup also ignores case: "Numero" finds the column aliased numero.
    EXPECT_EQ(q.FieldByName(QStringLiteral("Numero")).AsInteger(), 7);
    EXPECT_EQ(q.FieldByName(QStringLiteral("CODMEDICO")).AsString(), QStringLiteral("00000123"));
    EXPECT_TRUE(q.FieldByName(QStringLiteral("TRATAMENTO")).IsNull());
    // An unknown field name throws rather than returning an empty field.
    EXPECT_THROW(q.FieldByName(QStringLiteral("NAO_EXISTE")), DatabaseError);
    q.Next();
    EXPECT_TRUE(q.Eof());
}

TEST_P(IBDatabaseTest, ADeleteReturningGivesItsRowThroughExecSQLAndNothingWhenNoRowMatches)
{
    auto db = fixture.connect();
    TIBQuery insert(db.get());
    insert.SQL = {QStringLiteral("insert into CAB_RECEITAOFTALMOLOGICA (NUMRECEITA, CODCLIENTE, TRATAMENTO) "
                                 "values (41, '00000041', 'Lentes')")};
    insert.ExecSQL();

    TIBQuery q(db.get());
    q.SQL = {QStringLiteral("delete from CAB_RECEITAOFTALMOLOGICA where NUMRECEITA = :NUM "
                            "returning NUMRECEITA, CODCLIENTE, TRATAMENTO, CODMEDICO")};
    TIBParam& num = q.ParamByName(QStringLiteral("NUM"));
    num.SetAsInteger(41);
    // A delete with returning hands back its single row through ExecSQL. fieldValue reads that row
    // by position (0 to 3 here), and a position past the last column throws.
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), 1);
    EXPECT_EQ(q.fieldValue(0).toLongLong(), 41);
    EXPECT_EQ(q.fieldValue(1).toString(), QStringLiteral("00000041"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("TRATAMENTO")).AsString(), QStringLiteral("Lentes"));
    EXPECT_TRUE(q.fieldValue(3).isNull());
    EXPECT_THROW(q.fieldValue(4), DatabaseError);

    q.ExecSQL();  // the row is gone
    EXPECT_EQ(q.RowsAffected(), 0);

    // Raw rows: the row stays in the engine's message, and a delete that matched none returns
    // NULLs, with no count asked for.
    insert.ExecSQL();
    // The insert above put row 41 back. With raw rows on, the returned row is read through rawRow,
    // and fieldValue throws instead of answering.
    q.setRawRows(true);
    q.ExecSQL();
    const TIBRawRow row = q.rawRow();
    ASSERT_FALSE(row.isNull(0));
    EXPECT_EQ(row.integer(0), 41);
    EXPECT_TRUE(row.isNull(3));
    EXPECT_THROW(q.fieldValue(0), DatabaseError);
    q.ExecSQL();
    EXPECT_TRUE(q.rawRow().isNull(0));
    EXPECT_EQ(q.RowsAffected(), 0);
}

// The count comes from the statement's info answer: a count past one byte, and inserts, updates
// and deletes alike.
TEST_P(IBDatabaseTest, RowsAffectedCountsEveryRowAnInsertUpdateOrDeleteChanged)
{
    auto db = fixture.connect();
    TIBQuery q(db.get());
    q.SQL = {QStringLiteral("insert into CAB_RECEITAOFTALMOLOGICA (NUMRECEITA, CODCLIENTE) values (1, 'x')")};
    // Starting from one row, each pass copies every 'x' row with its number shifted by the current
    // count. The passes add 1, 2, 4 ... 256 rows, leaving 512 rows numbered 1 to 512.
    q.ExecSQL();
    // Doubled by inserting the rows again under new numbers: 2, 4 ... 512 rows.
    for (int rows = 1; rows < 512; rows *= 2) {
        q.SQL = {QStringLiteral(
            "insert into CAB_RECEITAOFTALMOLOGICA (NUMRECEITA, CODCLIENTE) "
            "select NUMRECEITA + %1, CODCLIENTE from CAB_RECEITAOFTALMOLOGICA where CODCLIENTE = 'x'")
                     .arg(rows)};
        q.ExecSQL();
        ASSERT_EQ(q.RowsAffected(), rows);
    }
    q.SQL = {QStringLiteral(
        "update CAB_RECEITAOFTALMOLOGICA set TRATAMENTO = 'y' where CODCLIENTE = 'x' and NUMRECEITA > 200")};
    q.ExecSQL();
    // Numbers 201 to 512 are 312 rows, a count larger than one byte holds.
    EXPECT_EQ(q.RowsAffected(), 312);
    q.SQL = {QStringLiteral("delete from CAB_RECEITAOFTALMOLOGICA where CODCLIENTE = 'x'")};
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), 512);
    q.ExecSQL();
    // The repeated delete matches nothing and reports 0, not the previous count.
    EXPECT_EQ(q.RowsAffected(), 0);
}

TEST_P(IBDatabaseTest, DatesAndTextsBindExactlyWhateverTheirSize)
{
    auto db = fixture.connect();
    TIBQuery q(db.get());
    // Both parameters are cast inside the statement, so the date comes back as the engine prints
    // it and the text as its length in characters.
    q.SQL
        = {QStringLiteral("select cast(cast(:D as date) as varchar(10)), char_length(cast(:T as varchar(8))) "
                          "from rdb$database")};
    // The engine's whole range of years, the day it counts from and the day before; texts shorter
    // and longer than any earlier one (the message grows for the longer one).
    const struct {
        QDate date;
        const char* printed;
        // Number of 'ç' characters bound to :T; the cast allows 8, and 0 binds an empty string.
        int textLength;
    } cases[] = {
        {QDate(1, 1, 1), "0001-01-01", 1},
        {QDate(1858, 11, 16), "1858-11-16", 8},
        {QDate(1858, 11, 17), "1858-11-17", 0},
        {QDate(2000, 2, 29), "2000-02-29", 3},
        {QDate(9999, 12, 31), "9999-12-31", 8},
    };
    for (const auto& c : cases) {
        q.ParamByName(QStringLiteral("D")).SetAsDate(c.date);
        q.ParamByName(QStringLiteral("T")).SetAsString(QString(c.textLength, u'ç'));
        q.Open();
        EXPECT_EQ(q.fieldValue(0).toString(), QLatin1String(c.printed));
        EXPECT_EQ(q.fieldValue(1).toInt(), c.textLength) << c.printed;
        // Closed before the next rebind so the following Open starts a fresh cursor.
        q.Close();
    }
    // Nine characters are more than the varchar(8) cast takes, so Open must fail.
    q.ParamByName(QStringLiteral("T")).SetAsString(QString(9, u'x'));
    EXPECT_NE(errorOf([&] { q.Open(); }), QStringLiteral("<no error>"));
}

TEST_P(IBDatabaseTest, DateTextIsReadUnderTheRegionalSettings)
{
    auto db = fixture.connect();
    TIBQuery q(db.get());
    q.SQL
        = {QStringLiteral("insert into CAB_RECEITAOFTALMOLOGICA (NUMRECEITA, DATARECEITA) values (:N, :D)")};
    const struct {
        qint32 num;
        QString text;
        QDate stored;
    } rows[] = {
        {1, QStringLiteral("05/03/2009"), QDate(2009, 3, 5)},
        {2, QStringLiteral("25/12/2019"), QDate(2019, 12, 25)},
        {3, QStringLiteral("30/12/1899"), QDate(1899, 12, 30)},
    };
    for (const auto& row : rows) {
        q.ParamByName(QStringLiteral("N")).SetAsInteger(row.num);
        // SetAsString on a date parameter parses the text under the current FormatSettings, here
        // day first.
        q.ParamByName(QStringLiteral("D")).SetAsString(row.text);
        q.ExecSQL();
    }
    q.ParamByName(QStringLiteral("D")).SetAsString(QStringLiteral("31/02/2020"));
    // An impossible day is refused with the layer's own Portuguese message, not a server error.
    EXPECT_EQ(errorOf([&] { q.ExecSQL(); }), QStringLiteral("'31/02/2020' não é um valor válido de data"));

    for (const auto& row : rows) {
        q.SQL = {QStringLiteral("select DATARECEITA from CAB_RECEITAOFTALMOLOGICA where NUMRECEITA = :N")};
        q.ParamByName(QStringLiteral("N")).SetAsInteger(row.num);
        q.Open();
        EXPECT_EQ(q.FieldByName(QStringLiteral("DATARECEITA")).AsDate(), row.stored)
            << row.text.toStdString();
    }

    // Once month first is set, "03/05/2009" means 5 March 2009, the date stored for row 1, so
    // exactly one row matches.
    FormatSettings monthFirst = kDayMonthYear;
    monthFirst.shortDateFormat = QStringLiteral("mm/dd/yyyy");
    setFormatSettings(monthFirst);
    q.SQL = {QStringLiteral("select count(*) from CAB_RECEITAOFTALMOLOGICA where DATARECEITA = :D")};
    q.ParamByName(QStringLiteral("D")).SetAsString(QStringLiteral("03/05/2009"));
    q.Open();
    // The engine names the count(*) column COUNT, which is the name looked up here.
    EXPECT_EQ(q.FieldByName(QStringLiteral("COUNT")).AsInteger(), 1);
}

TEST_P(IBDatabaseTest, NumericTextUsesTheDecimalSeparator)
{
    auto db = fixture.connect();
    TIBQuery q(db.get());
    q.SQL = {QStringLiteral("insert into PRODUTO (CODPRODUTO, ESTOQUE) values ('P1', :E)")};
    // "12,5" is read with the comma decimal of kDayMonthYear and stored as 12.5.
    q.ParamByName(QStringLiteral("E")).SetAsString(QStringLiteral("12,5"));
    q.ExecSQL();
    q.SQL = {QStringLiteral("select ESTOQUE from PRODUTO")};
    q.Open();
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("ESTOQUE")).AsDouble(), 12.5);
}

TEST_P(IBDatabaseTest, StatementsStartTheDefaultTransactionWhichStaysOpenUntilEnded)
{
    auto db = fixture.connect();
    TIBTransaction* t = db->DefaultTransaction();
    // A fresh connection has no transaction running until a statement starts one.
    EXPECT_FALSE(t->InTransaction());
    TIBQuery q(db.get());
    EXPECT_EQ(q.Transaction(), t);
    q.SQL = {QStringLiteral("delete from PRODUTO")};
    q.ExecSQL();
    EXPECT_TRUE(t->InTransaction());
    q.ExecSQL();
    EXPECT_TRUE(t->InTransaction());
    // Starting a transaction while one is running throws instead of nesting.
    EXPECT_THROW(t->StartTransaction(), DatabaseError);
    t->Rollback();
    EXPECT_FALSE(t->InTransaction());
    // Commit with no transaction running throws as well.
    EXPECT_THROW(t->Commit(), DatabaseError);
}

TEST_P(IBDatabaseTest, CommitAndRollbackStatementsEndTheTransactionObject)
{
    auto db = fixture.connect();
    TIBQuery q(db.get());
    q.SQL = {QStringLiteral("insert into PRODUTO (CODPRODUTO) values ('KEEP')")};
    q.ExecSQL();
    // COMMIT sent as statement text ends the layer's transaction object too, as the check after it
    // shows.
    q.SQL = {QStringLiteral("COMMIT")};
    q.ExecSQL();
    EXPECT_FALSE(db->DefaultTransaction()->InTransaction());

    q.SQL = {QStringLiteral("insert into PRODUTO (CODPRODUTO) values ('DROP')")};
    q.ExecSQL();
    // Leading blanks, WORK and a trailing semicolon are all accepted in the rollback text.
    q.SQL = {QStringLiteral("  rollback work;")};
    q.ExecSQL();
    EXPECT_FALSE(db->DefaultTransaction()->InTransaction());
    // A statement after the commit starts a new transaction.
    q.SQL = {QStringLiteral("select count(*) from PRODUTO")};
    q.Open();
    // Only KEEP remains, because DROP was rolled back.
    EXPECT_EQ(q.FieldByName(QStringLiteral("COUNT")).AsInteger(), 1);
    EXPECT_EQ(fixture.scalar(QStringLiteral("select count(*) from PRODUTO where CODPRODUTO = 'KEEP'")), 1);
}

TEST(IBDatabaseCharsets, AccentedTextRoundTripsInBothDatabaseKinds)
{
    // Runs once per database charset, each on a fresh DestinationDatabase.
    for (const QString& charset : {QStringLiteral("NONE"), QStringLiteral("WIN1252")}) {
        DestinationDatabase fixture(charset);
        // Each character here, including the curly quotes, the dash and the euro sign, has a
        // single byte in Windows-1252; the octet_length check below relies on that.
        const QString text = QStringLiteral("Ação é “ótimo” – 10€");
        fixture.insertPrescription(1, QStringLiteral("1"), QStringLiteral("2"), QDate(2020, 1, 1), text);
        auto db = fixture.connect();
        TIBQuery q(db.get());
        q.SQL = {QStringLiteral("select TRATAMENTO from CAB_RECEITAOFTALMOLOGICA where TRATAMENTO = :T")};
        q.ParamByName(QStringLiteral("T")).SetAsString(text);
        q.Open();
        ASSERT_FALSE(q.Eof()) << charset.toStdString();
        EXPECT_EQ(q.FieldByName(QStringLiteral("TRATAMENTO")).AsString(), text) << charset.toStdString();
        // Stored as the Windows programs store it: one byte per character.
        q.SQL = {QStringLiteral("select octet_length(TRATAMENTO) from CAB_RECEITAOFTALMOLOGICA")};
        q.Open();
        EXPECT_EQ(q.FieldByName(QStringLiteral("OCTET_LENGTH")).AsInteger(), text.size())
            << charset.toStdString();

        q.SQL = {QStringLiteral("update CAB_RECEITAOFTALMOLOGICA set TRATAMENTO = :T")};
        q.ParamByName(QStringLiteral("T")).SetAsString(QStringLiteral("中 Ő"));
        // 中 and Ő have no Windows-1252 byte, so binding them fails with an error naming that
        // encoding.
        EXPECT_TRUE(errorOf([&] { q.ExecSQL(); }).contains(QStringLiteral("Windows-1252")));

        // A byte Windows-1252 leaves undefined is stored as that byte and read back as it was.
        q.ParamByName(QStringLiteral("T")).SetAsString(QStringLiteral("A\u0081"));
        q.ExecSQL();
        q.SQL = {QStringLiteral("select TRATAMENTO, ascii_val(substring(TRATAMENTO from 2 for 1)) as BYTE "
                                "from CAB_RECEITAOFTALMOLOGICA")};
        q.Open();
        EXPECT_EQ(q.FieldByName(QStringLiteral("TRATAMENTO")).AsString(), QStringLiteral("A\u0081"))
            << charset.toStdString();
        // ascii_val shows the stored byte is 0x81 itself, not a substitute.
        EXPECT_EQ(q.FieldByName(QStringLiteral("BYTE")).AsInteger(), 0x81) << charset.toStdString();
    }
}

TEST_P(IBDatabaseTest, ServerErrorsCarryTheServersText)
{
    auto db = fixture.connect();
    TIBQuery q(db.get());
    q.SQL = {QStringLiteral("delete from NAO_EXISTE")};
    // The whole message is the server's text, line by line, with nothing added by the layer.
    EXPECT_EQ(errorOf([&] { q.ExecSQL(); }),
        QStringLiteral(
            "Dynamic SQL Error\n-SQL error code = -204\n-Table unknown\n-NAO_EXISTE\n-At line 1, column 13"));

    // The same failure also carries codes. The top one is the generic dynamic SQL error, and the
    // table-unknown code sits further down, which hasGdsCode finds.
    const auto unknown = errorFrom([&] { q.ExecSQL(); });
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->gdsCode(), ServerError::dsqlError);
    EXPECT_TRUE(unknown->hasGdsCode(ServerError::tableUnknown));
    EXPECT_EQ(unknown->sqlCode(), ServerSqlCode::objectUnknown);

    fixture.insertPrescription(
        1, QStringLiteral("1"), QStringLiteral("2"), QDate(2020, 1, 1), QStringLiteral("x"));
    q.SQL = {QStringLiteral("insert into CAB_RECEITAOFTALMOLOGICA (NUMRECEITA) values (1)")};
    // Row 1 was just inserted, so this insert violates the key.
    const auto duplicate = errorFrom([&] { q.ExecSQL(); });
    ASSERT_TRUE(duplicate);
    EXPECT_EQ(duplicate->gdsCode(), ServerError::uniqueKeyViolation);
    EXPECT_EQ(duplicate->sqlCode(), ServerSqlCode::duplicateKey);
    // The layer's own errors carry no server code.
    q.SQL = {QStringLiteral("select NUMRECEITA from CAB_RECEITAOFTALMOLOGICA where NUMRECEITA = :UNSET")};
    // An unbound parameter is caught by the layer itself, so both codes stay 0.
    const auto unbound = errorFrom([&] { q.Open(); });
    ASSERT_TRUE(unbound);
    EXPECT_EQ(unbound->message(), QStringLiteral("O parâmetro UNSET não tem valor"));
    EXPECT_EQ(unbound->gdsCode(), 0);
    EXPECT_EQ(unbound->sqlCode(), 0);
}

TEST(IBDatabaseOpen, BadTargetsGiveTheServersMessageAndStayClosed)
{
    QTemporaryDir dir;
    // A text file in place of a database; opening it must fail with the server's file-size
    // message.
    QFile notADatabase(dir.filePath(QStringLiteral("TEXTO.FB")));
    ASSERT_TRUE(notADatabase.open(QIODevice::WriteOnly));
    notADatabase.write("isto não é um banco de dados\n");
    notADatabase.close();
    const struct {
        QString path;
        QString fragment;
    } cases[] = {
        {notADatabase.fileName(), QStringLiteral("File size is less than expected")},
        {dir.filePath(QStringLiteral("FALTA.FB")), QStringLiteral("No such file or directory")},
    };
    for (const auto& c : cases) {
        TIBDatabase db;
        db.DatabaseName = c.path;
        EXPECT_TRUE(errorOf([&] { db.Open(); }).contains(c.fragment)) << c.path.toStdString();
        EXPECT_FALSE(db.Connected());
        // TestConnected also answers false for a database that never opened.
        EXPECT_FALSE(db.TestConnected());
    }
    // A failed open of a missing path must not create the file.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("FALTA.FB"))));
}

TEST_P(IBDatabaseTest, ConnectionTestClosesABrokenConnection)
{
    auto db = fixture.connect();
    EXPECT_TRUE(db->TestConnected());
    TIBQuery q(db.get());
    q.SQL = {QStringLiteral("select CURRENT_CONNECTION from RDB$DATABASE")};
    q.Open();
    // The server's id for this attachment, used below to end it from another connection.
    const qint64 id = q.FieldByName(QStringLiteral("CURRENT_CONNECTION")).AsInt64();
    q.Close();
    db->DefaultTransaction()->Commit();

    // Another attachment ends this one, as a server shutdown or a lost network would.
    fixture.exec(QStringLiteral("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = %1").arg(id));
    // TestConnected finds the attachment gone and closes the object, so Connected turns false as
    // well.
    EXPECT_FALSE(db->TestConnected());
    EXPECT_FALSE(db->Connected());
    // A query on the closed connection throws.
    EXPECT_THROW(q.ExecSQL(), DatabaseError);

    db->Open();  // and it can be opened again
    EXPECT_TRUE(db->TestConnected());
}

TEST_P(IBDatabaseTest, TheSameTextReusesItsPreparedStatementUnlessSwitchedOff)
{
    auto db = fixture.connect();
    const quint64 before = TIBDatabase::prepareCount();
    for (int i = 0; i < 5; ++i) {
        TIBQuery perRecord(db.get());  // one query object per record, as the run writes it
        perRecord.SQL = {QStringLiteral("delete from PRODUTO where CODPRODUTO = :C")};
        perRecord.ParamByName(QStringLiteral("C")).SetAsString(QString::number(i));
        perRecord.ExecSQL();
    }
    // prepareCount is process-wide, so the difference is taken. With reuse on, the five queries of
    // one text share a single prepare; with reuse off, each query prepares its own.
    EXPECT_EQ(TIBDatabase::prepareCount() - before, reuse() ? 1u : 5u);
}

TEST_P(IBDatabaseTest, TheStatementCacheKeepsTheMostRecentlyUsedWithinItsBound)
{
    // Texts that change with every call (a key spliced in as a literal) must not grow the cache.
    auto db = fixture.connect();
    const auto textOf
        = [](int i) { return QStringLiteral("select %1 from RDB$DATABASE where 1 = 1").arg(i); };
    // The peak is expected to equal statementCacheCapacity, which needs more distinct texts than
    // the cache holds.
    const int texts = 2000;
    std::size_t largest = 0;
    for (int i = 0; i < texts; ++i) {
        TIBQuery q(db.get());
        q.SQL = {textOf(i)};
        q.Open();
        ASSERT_EQ(q.fieldNames().size(), 1);
        ASSERT_EQ(q.FieldByName(q.fieldNames().first()).AsInteger(), i);
        q.Close();
        // Sampled after every query, so largest is the peak size; with reuse off nothing is ever
        // cached.
        largest = std::max(largest, db->cachedStatementCount());
    }
    EXPECT_EQ(largest, reuse() ? TIBDatabase::statementCacheCapacity : 0u);

    const auto preparesFor = [&](int i) {
        const quint64 before = TIBDatabase::prepareCount();
        TIBQuery q(db.get());
        q.SQL = {textOf(i)};
        q.Open();
        EXPECT_EQ(q.FieldByName(q.fieldNames().first()).AsInteger(), i);
        return TIBDatabase::prepareCount() - before;
    };
    EXPECT_EQ(preparesFor(texts - 1), reuse() ? 0u : 1u);  // recently used: still prepared
    EXPECT_EQ(preparesFor(0), 1u);  // least recently used: evicted long ago
    EXPECT_LE(db->cachedStatementCount(), TIBDatabase::statementCacheCapacity);
}

TEST_P(IBDatabaseTest, AStatementHeldByAQueryOutlivesItsTurnInTheCache)
{
    for (int i = 1; i <= 3; ++i)
        fixture.insertPrescription(
            i, QString::number(i), QStringLiteral("1"), QDate(2020, 1, i), QStringLiteral("x"));
    auto db = fixture.connect();
    TIBQuery held(db.get());
    held.SQL = {
        QStringLiteral("select NUMRECEITA from CAB_RECEITAOFTALMOLOGICA where NUMRECEITA >= :N order by 1")};
    held.ParamByName(QStringLiteral("N")).SetAsInteger(1);
    // Left open while the loop below pushes far more texts through the cache than it holds.
    held.Open();
    ASSERT_EQ(held.FieldByName(QStringLiteral("NUMRECEITA")).AsInteger(), 1);

    // Far more statements pass through the cache than it holds.
    for (int i = 0; i < int(TIBDatabase::statementCacheCapacity) + 50; ++i) {
        TIBQuery other(db.get());
        other.SQL = {QStringLiteral("select %1 from RDB$DATABASE").arg(i)};
        other.Open();
    }
    held.Next();  // its cursor still reads
    EXPECT_EQ(held.FieldByName(QStringLiteral("NUMRECEITA")).AsInteger(), 2);

    const quint64 before = TIBDatabase::prepareCount();
    held.ParamByName(QStringLiteral("N")).SetAsInteger(3);
    held.Open();  // and it runs again without a new prepare
    EXPECT_EQ(held.FieldByName(QStringLiteral("NUMRECEITA")).AsInteger(), 3);
    // The count is unchanged because the query keeps its own prepared statement, whatever the
    // cache dropped.
    EXPECT_EQ(TIBDatabase::prepareCount(), before);
}

TEST_P(IBDatabaseTest, TwoQueriesOfOneTextEachHaveTheirOwnStatement)
{
    for (int i = 1; i <= 2; ++i)
        fixture.insertPrescription(
            i, QString::number(i), QStringLiteral("1"), QDate(2020, 1, i), QStringLiteral("x"));
    auto db = fixture.connect();
    const QString text
        = QStringLiteral("select NUMRECEITA from CAB_RECEITAOFTALMOLOGICA where NUMRECEITA = :N");
    for (int round = 0; round < 2; ++round) {
        const quint64 before = TIBDatabase::prepareCount();
        TIBQuery first(db.get()), second(db.get());
        // Both queries have the same text, but their cursors are open at the same time, so each
        // needs its own statement.
        first.SQL = second.SQL = {text};
        first.ParamByName(QStringLiteral("N")).SetAsInteger(1);
        second.ParamByName(QStringLiteral("N")).SetAsInteger(2);
        first.Open();
        second.Open();  // both cursors open at once
        EXPECT_EQ(first.FieldByName(QStringLiteral("NUMRECEITA")).AsInteger(), 1);
        EXPECT_EQ(second.FieldByName(QStringLiteral("NUMRECEITA")).AsInteger(), 2);
        // The second round takes both statements the first one left in the cache.
        EXPECT_EQ(TIBDatabase::prepareCount() - before, reuse() && round == 1 ? 0u : 2u) << round;
    }
    // Under reuse, both statements of the one text stay cached; without reuse, none are.
    EXPECT_EQ(db->cachedStatementCount(), reuse() ? 2u : 0u);
}

TEST_P(IBDatabaseTest, CloseCommitsAnActiveTransaction)
{
    auto db = fixture.connect();
    TIBQuery q(db.get());
    q.SQL = {QStringLiteral("insert into PRODUTO (CODPRODUTO) values ('X')")};
    q.ExecSQL();
    // Close commits rather than rolls back, which is why the fixture counts the row afterwards.
    db->Close();
    EXPECT_FALSE(db->Connected());
    EXPECT_FALSE(db->DefaultTransaction()->InTransaction());
    EXPECT_EQ(fixture.scalar(QStringLiteral("select count(*) from PRODUTO")), 1);
    // A query on a closed database throws.
    EXPECT_THROW(q.ExecSQL(), DatabaseError);
}

TEST_P(IBDatabaseTest, ARowLockedElsewhereEndsAsAnErrorInsteadOfWaitingForever)
{
    fixture.insertPrescription(
        1, QStringLiteral("1"), QStringLiteral("1"), QDate(2020, 1, 1), QStringLiteral("x"));
    auto holder = fixture.connect();
    TIBQuery hold(holder.get());
    hold.SQL = {QStringLiteral("update CAB_RECEITAOFTALMOLOGICA set TRATAMENTO = 'y' where NUMRECEITA = 1")};
    hold.ExecSQL();  // left uncommitted: the row stays locked

    auto db = fixture.connect();
    TIBQuery q(db.get());
    q.SQL = {QStringLiteral("delete from CAB_RECEITAOFTALMOLOGICA where NUMRECEITA = 1")};
    // Without a finite lock wait this call would never return (CTest's time limit catches that).
    const auto conflict = errorFrom([&] { q.ExecSQL(); });
    ASSERT_TRUE(conflict);
    EXPECT_TRUE(conflict->hasGdsCode(ServerError::updateConflict)) << conflict->message().toStdString();
    EXPECT_EQ(conflict->sqlCode(), ServerSqlCode::lockConflict);
    // The rollbacks end both transactions and release the locked row.
    db->DefaultTransaction()->Rollback();
    holder->DefaultTransaction()->Rollback();
}

// Runs every TEST_P above with false and then true from ::testing::Bool, named through reuseName.
INSTANTIATE_TEST_SUITE_P(BothReuseSettings, IBDatabaseTest, ::testing::Bool(), reuseName);
