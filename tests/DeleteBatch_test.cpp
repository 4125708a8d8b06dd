#include "correction/DeleteBatch.h"
#include "correction/ReceitasController.h"
#include "correction/RestoreCapture.h"
#include "platform/db/ServerErrors.h"
#include "support/DestinationDatabase.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// The largest batch of each form, counting or returning the deleted rows, prepares and runs: the
// sizes keep within the engine's limits. One typed block past the limit of table contexts does
// not prepare.
TEST(DeleteBatch, TheLargestBatchOfEachKindRunsWithinTheEnginesLimits)
{
    DestinationDatabase destination;
    const auto db = destination.connect();
    const int textBytes = comparedTextBytes(*db);
    ASSERT_GT(textBytes, 0);
    QTemporaryDir folder;
    RestoreFile file(folder.filePath(QStringLiteral("r.sql")), prescriptionColumns(*db));
    db->DefaultTransaction()->Commit();  // each batch below sees the row inserted for it
    const struct {
        const char* name;
        RestoreFile* restore;
    } kinds[] = {{"counting", nullptr}, {"returning the rows", &file}};
    const PrescriptionKey key {
        1, QStringLiteral("00000009"), QStringLiteral("00000001"), QDate(2020, 1, 1), QStringLiteral("A")};
    for (const auto& kind : kinds)
        for (const BatchForm form : {BatchForm::Typed, BatchForm::Packed}) {
            SCOPED_TRACE(std::string(kind.name) + (form == BatchForm::Packed ? ", packed" : ", typed"));
            destination.insertPrescription(
                1, key.vCodCliente, key.vCodMedico, key.vDataReceita, key.vTratamento);
            const bool capturing = kind.restore != nullptr;
            const int limit = form == BatchForm::Packed ? deleteBatchLimit(true, textBytes, capturing)
                                                        : typedBatchLimit(textBytes, capturing);
            DeleteBatch batch(db.get(), limit, kind.restore, form);
            EXPECT_GE(batch.capacity(), form == BatchForm::Packed ? 300 : capturing ? 100 : 200);
            for (PrescriptionKey other = key; !batch.full(); ++other.vNumReceita)
                batch.add(other);
            EXPECT_EQ(int(batch.pending().size()), batch.capacity());
            const BatchOutcome outcome = batch.execute();
            EXPECT_EQ(outcome.deletedRows, 1);
            EXPECT_EQ(outcome.unmatchedRecords, batch.capacity() - 1);
            EXPECT_TRUE(batch.empty());
            db->DefaultTransaction()->Commit();
        }
    EXPECT_EQ(file.rowCount(), 2);

    TIBQuery tooLarge(db.get());
    tooLarge.SQL = batchDeleteStatement(257, nullptr);
    for (int r = 1; r <= 257; ++r)
        KeyBinding(tooLarge, QStringLiteral("_%1").arg(r)).clear();
    try {
        tooLarge.ExecSQL();
        ADD_FAILURE() << "a block of 257 deletes prepared";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Too many Contexts"))) << e.message().toStdString();
    }
}

// The record-by-record statement keeps its legacy text; its conditions are still the ones every
// other statement on the table is built from.
TEST(PrescriptionTable, TheLegacyDeleteComparesTheTablesKeyColumns)
{
    const QString legacy = recordDeleteStatement().join(QLatin1Char(' ')).simplified();
    EXPECT_EQ(legacy, QStringLiteral("DELETE FROM %1 WHERE %2").arg(kPrescriptionTable, deleteConditions()));
}

// Each value reaches the parameter of its own column whatever order a statement names them in.
TEST(PrescriptionTable, AKeyIsBoundByName)
{
    DestinationDatabase destination;
    const auto db = destination.connect();
    TIBQuery query(db.get());
    query.SQL = {
        QStringLiteral("SELECT CAST(:PTRATAMENTO_2 AS VARCHAR(60)) AS T, CAST(:PDATARECEITA_2 AS DATE) AS D, "
                       "CAST(:PCODMEDICO_2 AS VARCHAR(8)) AS M, CAST(:PCODCLIENTE_2 AS VARCHAR(8)) AS C, "
                       "CAST(:PNUMRECEITA_2 AS INTEGER) AS N FROM RDB$DATABASE")};
    const KeyBinding binding(query, QStringLiteral("_2"));
    const PrescriptionKey key {7, QStringLiteral("00000009"), QStringLiteral("00000001"), QDate(2020, 1, 31),
        QStringLiteral("Miopia")};
    binding.bind(key);
    query.Open();
    EXPECT_EQ(query.FieldByName(QStringLiteral("N")).AsInteger(), key.vNumReceita);
    EXPECT_EQ(query.FieldByName(QStringLiteral("C")).AsString(), key.vCodCliente);
    EXPECT_EQ(query.FieldByName(QStringLiteral("M")).AsString(), key.vCodMedico);
    EXPECT_EQ(query.FieldByName(QStringLiteral("D")).AsDate(), key.vDataReceita);
    EXPECT_EQ(query.FieldByName(QStringLiteral("T")).AsString(), key.vTratamento);
}

// A record that fails stops its batch with the server's own error, and the outcome tells how far
// the batch got: the records before it done, with their deleted rows and unmatched records, and
// their rows (none of the failing record's) in the restore file. A failure at the first record
// still tells a started batch from a refused statement.
TEST(DeleteBatch, AFailingRecordStopsItsBatchWithTheTotalsOfTheRecordsBeforeIt)
{
    const struct {
        qint32 failing;
        int done;
        qint64 deleted, unmatched;
    } cases[] = {{4, 3, 2, 1}, {1, 0, 0, 0}};
    for (const auto& c : cases)
        for (const bool capturing : {false, true})
            for (const BatchForm form : {BatchForm::Typed, BatchForm::Packed}) {
                SCOPED_TRACE(testing::Message()
                    << "record " << c.failing << " fails, " << (capturing ? "capturing, " : "counting, ")
                    << (form == BatchForm::Packed ? "packed" : "typed"));
                DestinationDatabase destination;
                const QDate date(2020, 1, 1);
                for (const qint32 n : {1, 3, 4, 5})
                    destination.insertPrescription(n, QStringLiteral("00000009"), QStringLiteral("00000001"),
                        date, QStringLiteral("T%1").arg(n));
                destination.failDeletesOf(c.failing);
                const auto db = destination.connect();
                QTemporaryDir folder;
                RestoreFile file(folder.filePath(QStringLiteral("r.sql")), prescriptionColumns(*db));
                DeleteBatch batch(db.get(), 8, capturing ? &file : nullptr, form);
                for (qint32 n = 1; n <= 5; ++n)
                    batch.add({n, QStringLiteral("00000009"), QStringLiteral("00000001"), date,
                        QStringLiteral("T%1").arg(n)});
                try {
                    batch.execute();
                    ADD_FAILURE() << "the batch went through";
                } catch (const DatabaseError& e) {
                    EXPECT_TRUE(e.message().contains(QStringLiteral("Receita bloqueada")))
                        << e.message().toStdString();
                }
                const BatchOutcome& outcome = batch.lastOutcome();
                EXPECT_TRUE(outcome.started);
                EXPECT_EQ(outcome.doneRecords, c.done);
                EXPECT_EQ(outcome.deletedRows, c.deleted);
                EXPECT_EQ(outcome.unmatchedRecords, c.unmatched);
                EXPECT_EQ(file.rowCount(), capturing ? c.deleted : 0);
                EXPECT_EQ(batch.pending().size(), 5u);
            }
}

// A record whose row another connection holds fails after the lock wait with the server's own
// conflict (its codes kept through the block's re-raise), after the records before it.
TEST(DeleteBatch, ARowLockedElsewhereFailsItsRecordWithTheServersConflict)
{
    for (const BatchForm form : {BatchForm::Typed, BatchForm::Packed}) {
        SCOPED_TRACE(form == BatchForm::Packed ? "packed" : "typed");
        DestinationDatabase destination;
        const QDate date(2020, 1, 1);
        for (const qint32 n : {1, 2})
            destination.insertPrescription(
                n, QStringLiteral("00000009"), QStringLiteral("00000001"), date, QStringLiteral("T"));
        auto holder = destination.connect();
        TIBQuery hold(holder.get());
        hold.SQL
            = {QStringLiteral("update CAB_RECEITAOFTALMOLOGICA set TRATAMENTO = 'T' where NUMRECEITA = 2")};
        hold.ExecSQL();  // left uncommitted: the row stays locked

        const auto db = destination.connect();
        DeleteBatch batch(db.get(), 4, nullptr, form);
        for (const qint32 n : {1, 2, 3})
            batch.add({n, QStringLiteral("00000009"), QStringLiteral("00000001"), date, QStringLiteral("T")});
        try {
            batch.execute();
            ADD_FAILURE() << "the batch went through a locked row";
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(e.hasGdsCode(ServerError::updateConflict)) << e.message().toStdString();
            EXPECT_EQ(e.sqlCode(), ServerSqlCode::lockConflict);
        }
        EXPECT_TRUE(batch.lastOutcome().started);
        EXPECT_EQ(batch.lastOutcome().doneRecords, 1);
        EXPECT_EQ(batch.lastOutcome().deletedRows, 1);
        db->DefaultTransaction()->Rollback();
        holder->DefaultTransaction()->Rollback();
    }
}

// A packed batch with a date that is no day is not sent: it says so, touches nothing and keeps
// its records for their own deletes; the next batch goes as usual. Typed, the same record is
// the server's to judge.
TEST(DeleteBatch, APackedBatchThatCannotCarryADateIsNotSent)
{
    DestinationDatabase destination;
    const QDate date(2020, 1, 1);
    destination.insertPrescription(
        1, QStringLiteral("00000009"), QStringLiteral("00000001"), date, QStringLiteral("T"));
    const auto db = destination.connect();
    DeleteBatch batch(db.get(), 4, nullptr, BatchForm::Packed);
    const PrescriptionKey plain {
        1, QStringLiteral("00000009"), QStringLiteral("00000001"), date, QStringLiteral("T")};
    PrescriptionKey noDay = plain;
    noDay.vDataReceita = QDate();
    batch.add(plain);
    batch.add(noDay);
    const BatchOutcome outcome = batch.execute();
    EXPECT_EQ(outcome.end, BatchEnd::Unpackable);
    EXPECT_FALSE(outcome.started);
    EXPECT_EQ(batch.pending().size(), 2u);
    EXPECT_EQ(destination.prescriptionCount(), 1);

    batch.clear();
    batch.add(plain);
    const BatchOutcome next = batch.execute();
    EXPECT_EQ(next.end, BatchEnd::Done);
    EXPECT_EQ(next.deletedRows, 1);
}
