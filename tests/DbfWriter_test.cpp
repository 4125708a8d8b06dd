/*
 * Each test writes a DBF file and reads it back through DbfTable; codesOf lists the first field of
 * each record. The tests check that refused values leave no half-written record, and that a writer
 * destroyed before finish() still completes its table.
 */
#include "platform/Error.h"
#include "platform/dbf/DbfTable.h"
#include "testing/DbfWriter.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QStringList codesOf(const QString& path)
{
    DbfTable table(path);
    QStringList codes;
    for (qint64 i = 0; i < table.recordCount(); ++i) {
        const char* record = table.record(i);
        table.checkRecord(record, i);
        // Deleted records show as "*", so the test can tell them from live records whose code is
        // read from field 0.
        codes << (DbfTable::isDeleted(record) ? QStringLiteral("*")
                                              : table.text(0, table.fieldBytes(record, 0)));
    }
    return codes;
}

TEST(DbfWriterTest, AValueThatDoesNotFitIsRefusedAndLeavesNoPartialRecord)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("T.DBF");
    DbfWriter writer(file, {{"COD", 'C', 4}, {"VALOR", 'N', 4}});
    writer.addRow({"1", "10"});
    EXPECT_THROW(writer.addRow({"12345", "1"}), Exception);
    EXPECT_THROW(writer.addRow({"2", "12345"}), Exception);
    EXPECT_THROW(writer.addRecord("short"), Exception);
    writer.addRow({"3", ""}, true);
    writer.finish();
    // Only two records reach the file. The three refused calls add nothing, and the last row was
    // added marked deleted, so it reads back as "*".
    EXPECT_EQ(codesOf(file), QStringList({"1", "*"}));
}

TEST(DbfWriterTest, AnUnfinishedTableIsFinishedWhenTheWriterGoes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("T.DBF");
    {
        DbfWriter writer(file, {{"COD", 'C', 4}});
        for (int i = 0; i < 3; ++i)
            writer.addRow({QString::number(i)});
    }
    EXPECT_EQ(codesOf(file), QStringList({"0", "1", "2"}));
}

}  // namespace
