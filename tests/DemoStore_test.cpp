#include "platform/dbf/DbfTable.h"
#include "support/DestinationDatabase.h"
#include "tools/demo/DemoStore.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The demo store holds as many prescriptions as asked for: the records it marks deleted, as the
// legacy system leaves them, come on top and have no header in the destination.
TEST(DemoStoreTest, HoldsAsManyLivePrescriptionsAsAskedForBesidesTheDeletedRecords)
{
    QTemporaryDir dir;
    const QString origem = dir.filePath(QStringLiteral("origem"));
    const QString destino = dir.filePath(QStringLiteral("D.FB"));
    const DemoStoreSummary summary = writeDemoStore(origem, destino, {.prescriptions = 2000});

    DbfTable table(QDir(origem).filePath(QStringLiteral("FTMOD01.DBF")));
    qint64 live = 0;
    for (qint64 i = 0; i < table.recordCount(); ++i)
        live += DbfTable::isDeleted(table.record(i)) ? 0 : 1;
    EXPECT_EQ(live, 2000);
    EXPECT_EQ(summary.prescriptions, 2000);
    ASSERT_GT(summary.deletedRecords, 0);  // else the case is not exercised
    EXPECT_EQ(table.recordCount(), 2000 + summary.deletedRecords);
    EXPECT_EQ(prescriptionHeaderCount(destino), 2000);
}

}  // namespace
