#include "platform/FormatSettings.h"
#include "platform/db/IBDatabase.h"
#include "support/DestinationDatabase.h"

#include <gtest/gtest.h>

namespace {

FormatSettings dayMonthYear()
{
    FormatSettings s;
    s.dateSeparator = u'/';
    s.shortDateFormat = QStringLiteral("dd/mm/yyyy");
    s.decimalSeparator = u',';
    return s;
}

class IBDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { setFormatSettings(dayMonthYear()); }
    DestinationDatabase fixture;
};

QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const DatabaseError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

}  // namespace

TEST(NamedParameters, TranslatesOutsideLiteralsIdentifiersAndComments)
{
    struct Case {
        const char* name;
        QString sql;
        QString text;
        QStringList expectedSlots;
    } cases[] = {
        {"probe statement",
         QStringLiteral("select cast(:A as integer) + cast(:b as integer), ':B inside literal', 'it''s :C', 1 as "
                        "\"odd:D\" from rdb$database /* :E */ where cast(:a as integer) = :A -- :F"),
         QStringLiteral("select cast(? as integer) + cast(? as integer), ':B inside literal', 'it''s :C', 1 as "
                        "\"odd:D\" from rdb$database /* :E */ where cast(? as integer) = ? -- :F"),
         {"A", "B", "A", "A"}},
        {"alternative literal", QStringLiteral("select q'{it's :X}' from t where a = :Y"),
         QStringLiteral("select q'{it's :X}' from t where a = ?"), {"Y"}},
        {"names with digits and dollar", QStringLiteral("x = :P_1$a and y=:pNumReceita"), QStringLiteral("x = ? and y=?"),
         {"P_1$A", "PNUMRECEITA"}},
        {"lone colon and digits stay", QStringLiteral("a ::1 :9 :"), QStringLiteral("a ::1 :9 :"), {}},
        {"comment to end of line only", QStringLiteral("-- :A\n:B"), QStringLiteral("-- :A\n?"), {"B"}},
    };
    for (const Case& c : cases) {
        const TranslatedStatement t = translateNamedParameters(c.sql);
        EXPECT_EQ(t.text, c.text) << c.name;
        EXPECT_EQ(t.slotNames, c.expectedSlots) << c.name;
    }
    EXPECT_TRUE(isPsqlStatement(QStringLiteral("  create or alter trigger T for X as begin end")));
    EXPECT_TRUE(isPsqlStatement(QStringLiteral("execute block as declare x int; begin x = :x; end")));
    EXPECT_EQ(quotedSqlString(QStringLiteral("D'Avila")), QStringLiteral("'D''Avila'"));
}

TEST_F(IBDatabaseTest, NamedParametersRoundTripWithTheSameNameTwice)
{
    auto db = fixture.connect();
    TIBQuery q(db.get());
    q.SQL = {QStringLiteral("insert into CAB_RECEITAOFTALMOLOGICA (NUMRECEITA, CODCLIENTE, CODMEDICO, TRATAMENTO)"),
             QStringLiteral("values (:NUM, :cli, :CLI, :TRAT)")};
    q.ParamByName(QStringLiteral("num")).SetAsInteger(7);
    q.ParamByName(QStringLiteral("CLI")).SetAsString(QStringLiteral("00000123"));
    q.ParamByName(QStringLiteral("TRAT")).Clear();
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), 1);

    q.SQL = {QStringLiteral("select NUMRECEITA as numero, CODMEDICO, TRATAMENTO from CAB_RECEITAOFTALMOLOGICA "
                            "where CODCLIENTE = :CLI")};
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName(QStringLiteral("Numero")).AsInteger(), 7);
    EXPECT_EQ(q.FieldByName(QStringLiteral("CODMEDICO")).AsString(), QStringLiteral("00000123"));
    EXPECT_TRUE(q.FieldByName(QStringLiteral("TRATAMENTO")).IsNull());
    EXPECT_THROW(q.FieldByName(QStringLiteral("NAO_EXISTE")), DatabaseError);
    q.Next();
    EXPECT_TRUE(q.Eof());
}

TEST_F(IBDatabaseTest, DateTextIsReadUnderTheRegionalSettings)
{
    auto db = fixture.connect();
    TIBQuery q(db.get());
    q.SQL = {QStringLiteral("insert into CAB_RECEITAOFTALMOLOGICA (NUMRECEITA, DATARECEITA) values (:N, :D)")};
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
        q.ParamByName(QStringLiteral("D")).SetAsString(row.text);
        q.ExecSQL();
    }
    q.ParamByName(QStringLiteral("D")).SetAsString(QStringLiteral("31/02/2020"));
    EXPECT_EQ(errorOf([&] { q.ExecSQL(); }), QStringLiteral("'31/02/2020' is not a valid date"));

    for (const auto& row : rows) {
        q.SQL = {QStringLiteral("select DATARECEITA from CAB_RECEITAOFTALMOLOGICA where NUMRECEITA = :N")};
        q.ParamByName(QStringLiteral("N")).SetAsInteger(row.num);
        q.Open();
        EXPECT_EQ(q.FieldByName(QStringLiteral("DATARECEITA")).AsDate(), row.stored) << row.text.toStdString();
    }

    FormatSettings monthFirst = dayMonthYear();
    monthFirst.shortDateFormat = QStringLiteral("mm/dd/yyyy");
    setFormatSettings(monthFirst);
    q.SQL = {QStringLiteral("select count(*) from CAB_RECEITAOFTALMOLOGICA where DATARECEITA = :D")};
    q.ParamByName(QStringLiteral("D")).SetAsString(QStringLiteral("03/05/2009"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("COUNT")).AsInteger(), 1);
}

TEST_F(IBDatabaseTest, NumericTextUsesTheDecimalSeparator)
{
    auto db = fixture.connect();
    TIBQuery q(db.get());
    q.SQL = {QStringLiteral("insert into PRODUTO (CODPRODUTO, ESTOQUE) values ('P1', :E)")};
    q.ParamByName(QStringLiteral("E")).SetAsString(QStringLiteral("12,5"));
    q.ExecSQL();
    q.SQL = {QStringLiteral("select ESTOQUE from PRODUTO")};
    q.Open();
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("ESTOQUE")).AsDouble(), 12.5);
}

TEST_F(IBDatabaseTest, StatementsStartTheDefaultTransactionWhichStaysOpenUntilEnded)
{
    auto db = fixture.connect();
    TIBTransaction* t = db->DefaultTransaction();
    EXPECT_FALSE(t->InTransaction());
    TIBQuery q(db.get());
    EXPECT_EQ(q.Transaction(), t);
    q.SQL = {QStringLiteral("delete from PRODUTO")};
    q.ExecSQL();
    EXPECT_TRUE(t->InTransaction());
    q.ExecSQL();
    EXPECT_TRUE(t->InTransaction());
    EXPECT_THROW(t->StartTransaction(), DatabaseError);
    t->Rollback();
    EXPECT_FALSE(t->InTransaction());
    EXPECT_THROW(t->Commit(), DatabaseError);
}

TEST_F(IBDatabaseTest, CommitAndRollbackStatementsEndTheTransactionObject)
{
    auto db = fixture.connect();
    TIBQuery q(db.get());
    q.SQL = {QStringLiteral("insert into PRODUTO (CODPRODUTO) values ('KEEP')")};
    q.ExecSQL();
    q.SQL = {QStringLiteral("COMMIT")};
    q.ExecSQL();
    EXPECT_FALSE(db->DefaultTransaction()->InTransaction());

    q.SQL = {QStringLiteral("insert into PRODUTO (CODPRODUTO) values ('DROP')")};
    q.ExecSQL();
    q.SQL = {QStringLiteral("  rollback work;")};
    q.ExecSQL();
    EXPECT_FALSE(db->DefaultTransaction()->InTransaction());
    // A statement after the commit starts a new transaction.
    q.SQL = {QStringLiteral("select count(*) from PRODUTO")};
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("COUNT")).AsInteger(), 1);
    EXPECT_EQ(fixture.scalar(QStringLiteral("select count(*) from PRODUTO where CODPRODUTO = 'KEEP'")), 1);
}

TEST(IBDatabaseCharsets, AccentedTextRoundTripsInBothDatabaseKinds)
{
    for (const QString& charset : {QStringLiteral("NONE"), QStringLiteral("WIN1252")}) {
        DestinationDatabase fixture(charset);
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
        EXPECT_EQ(q.FieldByName(QStringLiteral("OCTET_LENGTH")).AsInteger(), text.size()) << charset.toStdString();

        q.SQL = {QStringLiteral("update CAB_RECEITAOFTALMOLOGICA set TRATAMENTO = :T")};
        q.ParamByName(QStringLiteral("T")).SetAsString(QStringLiteral("中 Ő"));
        EXPECT_TRUE(errorOf([&] { q.ExecSQL(); }).contains(QStringLiteral("Windows-1252")));
    }
}

TEST_F(IBDatabaseTest, ServerErrorsCarryTheServersText)
{
    auto db = fixture.connect();
    TIBQuery q(db.get());
    q.SQL = {QStringLiteral("delete from NAO_EXISTE")};
    EXPECT_EQ(errorOf([&] { q.ExecSQL(); }),
              QStringLiteral("Dynamic SQL Error\n-SQL error code = -204\n-Table unknown\n-NAO_EXISTE\n-At line 1, column 13"));

    fixture.insertPrescription(1, QStringLiteral("1"), QStringLiteral("2"), QDate(2020, 1, 1), QStringLiteral("x"));
    q.SQL = {QStringLiteral("insert into CAB_RECEITAOFTALMOLOGICA (NUMRECEITA) values (1)")};
    EXPECT_TRUE(errorOf([&] { q.ExecSQL(); }).startsWith(QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint")));
}

TEST(IBDatabaseOpen, BadTargetsGiveTheServersMessageAndStayClosed)
{
    QTemporaryDir dir;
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
        EXPECT_FALSE(db.TestConnected());
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("FALTA.FB"))));
}

TEST_F(IBDatabaseTest, ConnectionTestClosesABrokenConnection)
{
    auto db = fixture.connect();
    EXPECT_TRUE(db->TestConnected());
    TIBQuery q(db.get());
    q.SQL = {QStringLiteral("select CURRENT_CONNECTION from RDB$DATABASE")};
    q.Open();
    const qint64 id = q.FieldByName(QStringLiteral("CURRENT_CONNECTION")).AsInt64();
    q.Close();
    db->DefaultTransaction()->Commit();

    // Another attachment ends this one, as a server shutdown or a lost network would.
    fixture.exec(QStringLiteral("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = %1").arg(id));
    EXPECT_FALSE(db->TestConnected());
    EXPECT_FALSE(db->Connected());
    EXPECT_THROW(q.ExecSQL(), DatabaseError);

    db->Open();   // and it can be opened again
    EXPECT_TRUE(db->TestConnected());
}

TEST_F(IBDatabaseTest, TheSameTextReusesItsPreparedStatementUnlessSwitchedOff)
{
    auto db = fixture.connect();
    const quint64 before = TIBDatabase::prepareCount();
    for (int i = 0; i < 5; ++i) {
        TIBQuery perRecord(db.get());   // one query object per record, as the run writes it
        perRecord.SQL = {QStringLiteral("delete from PRODUTO where CODPRODUTO = :C")};
        perRecord.ParamByName(QStringLiteral("C")).SetAsString(QString::number(i));
        perRecord.ExecSQL();
    }
    EXPECT_EQ(TIBDatabase::prepareCount() - before, TIBDatabase::statementReuseEnabled() ? 1u : 5u);
}

TEST_F(IBDatabaseTest, CloseCommitsAnActiveTransaction)
{
    auto db = fixture.connect();
    TIBQuery q(db.get());
    q.SQL = {QStringLiteral("insert into PRODUTO (CODPRODUTO) values ('X')")};
    q.ExecSQL();
    db->Close();
    EXPECT_FALSE(db->Connected());
    EXPECT_FALSE(db->DefaultTransaction()->InTransaction());
    EXPECT_EQ(fixture.scalar(QStringLiteral("select count(*) from PRODUTO")), 1);
    EXPECT_THROW(q.ExecSQL(), DatabaseError);
}

TEST_F(IBDatabaseTest, ARowLockedElsewhereEndsAsAnErrorInsteadOfWaitingForever)
{
    fixture.insertPrescription(1, QStringLiteral("1"), QStringLiteral("1"), QDate(2020, 1, 1), QStringLiteral("x"));
    auto holder = fixture.connect();
    TIBQuery hold(holder.get());
    hold.SQL = {QStringLiteral("update CAB_RECEITAOFTALMOLOGICA set TRATAMENTO = 'y' where NUMRECEITA = 1")};
    hold.ExecSQL();   // left uncommitted: the row stays locked

    auto db = fixture.connect();
    TIBQuery q(db.get());
    q.SQL = {QStringLiteral("delete from CAB_RECEITAOFTALMOLOGICA where NUMRECEITA = 1")};
    // Without a finite lock wait this call would never return (CTest's time limit catches that).
    const QString message = errorOf([&] { q.ExecSQL(); });
    EXPECT_TRUE(message.contains(QStringLiteral("update conflicts with concurrent update"))) << message.toStdString();
    db->DefaultTransaction()->Rollback();
    holder->DefaultTransaction()->Rollback();
}
