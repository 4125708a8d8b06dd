#include "correction/DeleteBatch.h"
#include "correction/RestoreCapture.h"
#include "support/DestinationDatabase.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// The largest batch the run would send through a server, counting or returning the deleted rows
// (with and without a key within the compared columns), prepares and runs: the sizes keep
// within the engine's limits. One past the limit of table contexts does not prepare.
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
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        destination.insertPrescription(1, key.vCodCliente, key.vCodMedico, key.vDataReceita, key.vTratamento);
        const bool capturing = kind.restore != nullptr;
        DeleteBatch batch(db.get(), deleteBatchCapacity(true, textBytes, capturing), kind.restore);
        EXPECT_GE(batch.capacity(), capturing ? 100 : 200);
        for (PrescriptionKey other = key; !batch.full(); ++other.vNumReceita)
            batch.add(other);
        const BatchOutcome outcome = batch.execute();
        EXPECT_EQ(outcome.deletedRows, 1);
        EXPECT_EQ(outcome.unmatchedRecords, batch.capacity() - 1);
        EXPECT_TRUE(batch.empty());
        db->DefaultTransaction()->Commit();
    }
    EXPECT_EQ(file.rowCount(), 1);

    TIBQuery tooLarge(db.get());
    tooLarge.SQL = batchDeleteStatement(257, nullptr);
    for (int r = 1; r <= 257; ++r)
        for (const auto& condition : kDeleteConditions)
            tooLarge.ParamByName(QStringLiteral("%1_%2").arg(QLatin1String(condition[1])).arg(r)).Clear();
    try {
        tooLarge.ExecSQL();
        ADD_FAILURE() << "a block of 257 deletes prepared";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Too many Contexts"))) << e.message().toStdString();
    }
}
