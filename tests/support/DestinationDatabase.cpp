/*
 * Builds a throwaway Firebird destination database in a temporary folder and gives tests helpers
 * that work through one connection of the fixture's own. Each helper runs its statement in that
 * connection's default transaction and commits at once, so whatever it writes or reads matches
 * what other connections see. A before-delete trigger on the prescription headers checks a table
 * of blocked numbers, so failDeletesOf only inserts a row, while failFirstDeleteOf adds a second
 * trigger that fails once per transaction. Free functions read rows or counts through any
 * connection and find an orphan's prescription number in a source folder.
 */
#include "support/DestinationDatabase.h"

#include "correction/OrphanPrescriptions.h"
#include "correction/PrescriptionKey.h"
#include "platform/dbf/TQuery.h"
#include "tools/demo/DemoStore.h"

// The order matters: the path is set before the file is created, the schema before the trigger on
// its header table, and the exception and blocking table before the trigger that names them.
DestinationDatabase::DestinationDatabase(const QString& defaultCharset)
{
    // An invalid temporary folder stops construction before any file is touched.
    if (!dir_.isValid())
        throw std::runtime_error("no temporary folder");
    path_ = dir_.filePath(QStringLiteral("DESTINO.FB"));
    db_ = std::make_unique<TIBDatabase>();
    db_->DatabaseName = path_;
    db_->CreateDatabase(defaultCharset);
    createDestinationSchema(*db_);
    // A way to make the delete of chosen prescriptions fail on the server, as a rule of the
    // retail database would.
    exec(QStringLiteral("create exception EX_RECEITA_BLOQUEADA 'Receita bloqueada para exclusão'"));
    exec(QStringLiteral("create table RECEITA_BLOQUEADA (NUMRECEITA integer not null primary key)"));
    // Position 0 puts this check ahead of the one-time trigger that failFirstDeleteOf adds at
    // position 1.
    exec(QStringLiteral(
        "create trigger CAB_RECEITA_BD_TESTE for CAB_RECEITAOFTALMOLOGICA active before delete "
        "position 0 as begin if (exists(select 1 from RECEITA_BLOQUEADA b "
        "where b.NUMRECEITA = old.NUMRECEITA)) then exception EX_RECEITA_BLOQUEADA; end"));
}

// Work left open on the fixture's transaction is rolled back, not committed, before the connection
// closes.
DestinationDatabase::~DestinationDatabase()
{
    if (db_) {
        if (db_->DefaultTransaction()->InTransaction())
            db_->DefaultTransaction()->Rollback();
        db_->Close();
    }
}

// A second, independent connection owned by the caller; unlike prescriptionHeaderCount it sets no
// user or password.
std::unique_ptr<TIBDatabase> DestinationDatabase::connect() const
{
    auto db = std::make_unique<TIBDatabase>();
    db->DatabaseName = path_;
    db->Open();
    return db;
}

void DestinationDatabase::exec(const QString& sql)
{
    TIBQuery query(db_.get());
    query.SQL = {sql};
    query.ExecSQL();
    db_->DefaultTransaction()->Commit();
}

qint64 DestinationDatabase::scalar(const QString& sql)
{
    TIBQuery query(db_.get());
    query.SQL = {sql};
    query.Open();
    // The first column is looked up by its own name, so any alias or computed column works.
    const qint64 value = query.FieldByName(query.fieldNames().value(0)).AsInt64();
    query.Close();
    db_->DefaultTransaction()->Commit();
    return value;
}

void DestinationDatabase::insertPrescription(qint32 numReceita, const QString& codCliente,
    const QString& codMedico, const QDate& dataReceita, const QString& tratamento)
{
    TIBQuery query(db_.get());
    query.SQL = {QStringLiteral("insert into CAB_RECEITAOFTALMOLOGICA (NUMRECEITA, CODCLIENTE, CODMEDICO, "
                                "DATARECEITA, TRATAMENTO) values (:NUM, :CLI, :MED, :DATA, :TRAT)")};
    query.ParamByName(QStringLiteral("NUM")).SetAsInteger(numReceita);
    query.ParamByName(QStringLiteral("CLI")).SetAsString(codCliente);
    query.ParamByName(QStringLiteral("MED")).SetAsString(codMedico);
    // An invalid date stores the header with a NULL DATARECEITA.
    if (dataReceita.isValid())
        query.ParamByName(QStringLiteral("DATA")).SetAsDate(dataReceita);
    else
        query.ParamByName(QStringLiteral("DATA")).Clear();
    query.ParamByName(QStringLiteral("TRAT")).SetAsString(tratamento);
    query.ExecSQL();
    db_->DefaultTransaction()->Commit();
}

void DestinationDatabase::failDeletesOf(qint32 numReceita)
{
    // NUMRECEITA is the blocking table's primary key, so each number can be blocked once.
    exec(QStringLiteral("insert into RECEITA_BLOQUEADA (NUMRECEITA) values (%1)").arg(numReceita));
}

// The first failure sets FALHOU in the transaction, so a retry in that transaction passes, while a
// new transaction starts with FALHOU unset and fails again.
void DestinationDatabase::failFirstDeleteOf(qint32 numReceita)
{
    // Context variables stay set when the statement that set them is undone.
    exec(QStringLiteral(
        "create trigger FALHA_UMA_VEZ for CAB_RECEITAOFTALMOLOGICA active before delete position 1 as "
        "begin if (old.NUMRECEITA = %1 and rdb$get_context('USER_TRANSACTION', 'FALHOU') is null) then "
        "begin rdb$set_context('USER_TRANSACTION', 'FALHOU', '1'); exception EX_RECEITA_BLOQUEADA; end end")
             .arg(numReceita));
}

// A NULL inactive flag counts as 0, so the trigger reads as active; a flag of 1 gives false.
bool DestinationDatabase::triggerActive(const QString& name)
{
    return scalar(QStringLiteral(
               "select coalesce(RDB$TRIGGER_INACTIVE, 0) from RDB$TRIGGERS where RDB$TRIGGER_NAME = '%1'")
                      .arg(name))
        == 0;
}

QStringList DestinationDatabase::rows(const QString& sql)
{
    // Committing after the read ends the transaction, so the next read sees what other connections
    // committed since.
    QStringList result = rowsOf(*db_, sql);
    db_->DefaultTransaction()->Commit();
    return result;
}

// A row (7, 'A', NULL) comes out as "7|A|<null>"; columns keep the select's order.
QStringList rowsOf(TIBDatabase& db, const QString& sql)
{
    TIBQuery query(&db);
    query.SQL = {sql};
    query.Open();
    QStringList result;
    for (; !query.Eof(); query.Next()) {
        QStringList columns;
        for (const QString& name : query.fieldNames()) {
            const TIBField field = query.FieldByName(name);
            columns.append(field.IsNull() ? QStringLiteral("<null>") : field.AsString());
        }
        result.append(columns.join(QLatin1Char('|')));
    }
    return result;
}

// Uses a connection of its own with the given login, so nothing uncommitted on the fixture's
// connection is counted.
qint64 prescriptionHeaderCount(const QString& path, const QString& user, const QString& password)
{
    TIBDatabase db;
    db.DatabaseName = path;
    db.UserName = user;
    db.Password = password;
    db.Open();
    TIBQuery q(&db);
    q.SQL = {QStringLiteral("select count(*) from CAB_RECEITAOFTALMOLOGICA")};
    q.Open();
    const qint64 count = q.FieldByName(QStringLiteral("COUNT")).AsInt64();
    q.Close();
    db.DefaultTransaction()->Commit();
    return count;
}

// Advances record - 1 times from the first row: record 3 calls Next twice, and record 1 or less
// reads the first row.
qint32 orphanPrescriptionNumber(const QString& origem, int record)
{
    TQuery source;
    source.DatabaseName = origem;
    source.SQL = {QString::fromLatin1(kOrphanPrescriptionsStatement)};
    source.Open();
    for (int i = 1; i < record; ++i)
        source.Next();
    return keyOfRecord(currentSourceRecord(source)).vNumReceita;
}
