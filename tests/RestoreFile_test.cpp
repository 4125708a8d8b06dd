// The restore file: a run keeps every row it deletes, and --restaurar puts them back exactly.

#include "correction/ClassesConversaoController.h"
#include "correction/RestoreCapture.h"
#include "correction/RestoreFile.h"
#include "correction/RestoreFolder.h"
#include "correction/RestoreReplay.h"
#include "platform/Error.h"
#include "platform/FileKind.h"
#include "platform/NativePath.h"
#include "platform/PrivateFiles.h"
#include "platform/Signals.h"
#include "platform/SystemFiles.h"
#include "platform/db/ArrayValue.h"
#include "platform/db/SqlText.h"
#include "support/DestinationDatabase.h"
#include "support/ScratchHome.h"
#include "testing/DbfWriter.h"
#include "testing/RecordingMessageBoxes.h"
#include "testing/ScopedState.h"
#include "tools/demo/DemoStore.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <functional>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Every column the file must carry, beside the five the run compares: the text is exact
// only if each of these reads back to the same stored value.
const char* const kExtraColumns[] = {
    "alter table CAB_RECEITAOFTALMOLOGICA add OBS varchar(200)",
    "alter table CAB_RECEITAOFTALMOLOGICA add SIGLA char(5)",
    "alter table CAB_RECEITAOFTALMOLOGICA add VALOR numeric(15,2)",
    "alter table CAB_RECEITAOFTALMOLOGICA add GRANDE numeric(18,4)",
    "alter table CAB_RECEITAOFTALMOLOGICA add TAXA double precision",
    "alter table CAB_RECEITAOFTALMOLOGICA add MOMENTO timestamp",
    "alter table CAB_RECEITAOFTALMOLOGICA add HORA time",
    "alter table CAB_RECEITAOFTALMOLOGICA add ATIVO boolean",
    "alter table CAB_RECEITAOFTALMOLOGICA add QTD smallint",
    "alter table CAB_RECEITAOFTALMOLOGICA add DOBRO computed by (NUMRECEITA * 2)",
};

// An apostrophe, typographic quotes, a euro sign and accents: characters the file must carry as
// Windows-1252 and quote correctly.
const QString kTreatment = QStringLiteral("Lente D'Água “multifocal” € ção");

// Each run record by record, and with its deletes in the batches the run chooses.
class RestoreFileTest : public ::testing::TestWithParam<int> {
protected:
    // Builds three rows whose clients are 1, 2 and 3, while FTCLI01 lists only client 3, so a run
    // deletes rows 1 and 2 and keeps row 3.
    void SetUp() override
    {
        // The extra columns go in first, so row 1 can fill them.
        for (const char* sql : kExtraColumns)
            destination.exec(QString::fromUtf8(sql));
        // Row 1: every kind of value; row 2: the empty date and NULLs; row 3 keeps its client.
        destination.exec(QStringLiteral(
            "insert into CAB_RECEITAOFTALMOLOGICA (NUMRECEITA, CODCLIENTE, CODMEDICO, DATARECEITA, "
            "TRATAMENTO, OBS, "
            "SIGLA, VALOR, GRANDE, TAXA, MOMENTO, HORA, ATIVO, QTD) values (1, '00000001', '00000007', "
            "'2009-03-05', '%1', "
            "'linha 1' || ascii_char(10) || 'linha 2; -- não é comentário ''x''', 'AB', 1234.57, "
            "-99999999999999.9999, 0.30000000000000004, '2009-03-05 10:20:30.1234', '23:59:59.9999', true, "
            "-5)")
                             .arg(QString(kTreatment).replace(QStringLiteral("'"), QStringLiteral("''"))));
        // Leaves every extra column NULL and the treatment empty.
        destination.exec(
            QStringLiteral("insert into CAB_RECEITAOFTALMOLOGICA (NUMRECEITA, CODCLIENTE, CODMEDICO, "
                           "DATARECEITA, TRATAMENTO) values (2, '00000002', '00000000', '1899-12-30', '')"));
        // Row 3 carries only the five compared columns.
        destination.insertPrescription(3, QStringLiteral("00000003"), QStringLiteral("00000001"),
            QDate(2010, 1, 1), QStringLiteral("x"));
        DbfWriteOptions options;
        options.codePageMark = 0x03;
        // Text fields of both DBF files are written in this encoding.
        options.codePage = "windows-1252";
        // One DBF row per prescription, with the same key, client, doctor, date and treatment as
        // the destination row.
        DbfWriter mod(source.filePath(QStringLiteral("FTMOD01.DBF")),
            {{QStringLiteral("COD_GER"), 'C', 8}, {QStringLiteral("FT01CLI"), 'C', 10},
                {QStringLiteral("COD_VEN"), 'C', 12}, {QStringLiteral("FT01ULTBA"), 'D'},
                {QStringLiteral("FT01LEN"), 'C', 80}},
            options);
        // The date is given as yyyymmdd text, as a 'D' field holds it.
        mod.addRow({"1", "1", "7", "20090305", kTreatment});
        // Row 2 has an empty doctor, date and treatment.
        mod.addRow({"2", "2", "", "", ""});
        mod.addRow({"3", "3", "1", "20100101", "x"});
        mod.finish();
        // The client list that decides which prescriptions are orphans.
        DbfWriter cli(
            source.filePath(QStringLiteral("FTCLI01.DBF")), {{QStringLiteral("COD_CLI"), 'C', 10}}, options);
        cli.addRow({"3"});
        cli.finish();
    }

    // The run's restore file, whole.
    QByteArray restoreFileBytes() const
    {
        // statistics.restoreFile is the path the last run reported.
        QFile file(statistics.restoreFile);
        // On failure the test is marked failed and readAll of the unopened file gives empty bytes.
        if (!file.open(QIODevice::ReadOnly))
            ADD_FAILURE() << "cannot read " << statistics.restoreFile.toStdString();
        return file.readAll();
    }

    // The table column by column, every value in a form that shows any difference.
    QStringList table()
    {
        // Casts turn dates, times and numerics into their exact text, brackets show CHAR padding,
        // and DOBRO shows the computed column.
        return tableAt(destination.path(),
            QStringLiteral("NUMRECEITA, CODCLIENTE, CODMEDICO, cast(DATARECEITA as varchar(20)) D, "
                           "TRATAMENTO, OBS, '[' || SIGLA || ']' S, cast(VALOR as varchar(40)) V, "
                           "cast(GRANDE as varchar(40)) G, TAXA, cast(MOMENTO as varchar(40)) M, "
                           "cast(HORA as varchar(40)) H, cast(ATIVO as varchar(5)) A, QTD, DOBRO"));
    }

    // Opens its own connection, so it sees only what other connections have committed.
    static QStringList tableAt(const QString& path, const QString& columnList)
    {
        TIBDatabase reader;
        reader.DatabaseName = path;
        reader.Open();
        TIBQuery q(&reader);
        q.SQL
            = {QStringLiteral("select %1 from CAB_RECEITAOFTALMOLOGICA order by NUMRECEITA").arg(columnList)};
        QStringList rows;
        // Rows come in key order, so two listings compare line by line.
        for (q.Open(); !q.Eof(); q.Next()) {
            QStringList columns;
            for (const QString& name : q.fieldNames()) {
                const TIBField f = q.FieldByName(name);
                // NULL shows as <null> and doubles print with 17 significant digits, so a value
                // such as 0.30000000000000004 can't hide a one-bit change.
                columns << (f.IsNull()                            ? QStringLiteral("<null>")
                        : f.Value().typeId() == QMetaType::Double ? QString::number(f.AsDouble(), 'g', 17)
                                                                  : f.AsString());
            }
            rows << columns.join(u'|');
        }
        q.Close();
        // Ends the read transaction before the connection goes away.
        reader.DefaultTransaction()->Commit();
        return rows;
    }

    // Each call uses a fresh controller but the same db, statistics and screen.
    bool run(bool simulate = false)
    {
        CorrectionOptions options;
        options.simulate = simulate;
        options.restoreFolder = restoreFolderPath;
        // 1 or 64, from the suite's parameter.
        options.recordsPerExecution = GetParam();
        TClassesConversaoController controller(options, &statistics);
        // screen acts as both the gauge and the label the run updates.
        return controller.FEfetuaConversao(
            source.path(), db.get(), db->DefaultTransaction(), &screen, &screen);
    }

    // Counts files only, so nested folders created by a run don't show up.
    QStringList filesInFolder() const { return QDir(folder.path()).entryList(QDir::Files); }

    qint64 restore(const QString& path)
    {
        // A fresh connection for each replay, closed when it goes out of scope.
        auto connection = destination.connect();
        // Only the number of rows the replay put back is returned.
        return replayRestoreFile(path, *connection).rows;
    }

    // '/' dates, dd/mm/yyyy and a comma as the decimal mark, so the dots the file writes in
    // numbers show they don't follow regional settings.
    ScopedFormatSettings regional {FormatSettings {u'/', QStringLiteral("dd/mm/yyyy"), u','}};
    // source holds the DBF files; folder is the default restore folder.
    QTemporaryDir source, folder;
    // Declared after folder so it can read its path; a test may point it elsewhere before a run.
    QString restoreFolderPath = folder.path();
    DestinationDatabase destination;
    // Connected while the fixture is built, before SetUp adds columns and rows.
    std::unique_ptr<TIBDatabase> db = destination.connect();
    RecordingMessageBoxes boxes;
    // onChange runs at every change of the gauge or the line: a moment inside the run.
    struct Screen : TGauge, TLabel {
        // Empty unless a test sets it; then it runs inside the run at every progress or text
        // change.
        std::function<void(Screen&)> onChange;
        void changed() override
        {
            if (onChange)
                onChange(*this);
        }
    } screen;
    // Filled by each run: deleted and orphan counts and the restore file's path, which stays empty
    // when no file is kept.
    CorrectionStatistics statistics;
};

// Two array columns, one of two dimensions, and a text array whose second element holds a line
// break; row 2 has NULL arrays but one, and row 3, kept, arrays of its own.
void addArrayColumns(DestinationDatabase& destination)
{
    // Four elements with subscripts 1 to 4.
    destination.exec(QStringLiteral("alter table CAB_RECEITAOFTALMOLOGICA add GRAUS integer[1:4]"));
    // Two dimensions, 2 by 3, so six elements.
    destination.exec(QStringLiteral("alter table CAB_RECEITAOFTALMOLOGICA add EIXOS numeric(5,2)[0:1, 1:3]"));
    // Declared as [2], which the file writes as [1:2].
    destination.exec(QStringLiteral("alter table CAB_RECEITAOFTALMOLOGICA add NOMES varchar(10)[2]"));
    // Elements are passed as text even for the integer and numeric arrays.
    const auto texts = [](std::initializer_list<const char*> items) {
        QVariantList out;
        for (const char* item : items)
            out.append(QString::fromUtf8(item));
        return out;
    };
    auto writer = destination.connect();
    TIBQuery update(writer.get());
    // One statement reused for all three rows; a parameter not set again keeps its previous value.
    update.SQL = {QStringLiteral("update CAB_RECEITAOFTALMOLOGICA set GRAUS = :GRAUS, EIXOS = :EIXOS, "
                                 "NOMES = :NOMES where NUMRECEITA = :N")};
    update.ParamByName(QStringLiteral("GRAUS")).SetAsArray({{{1, 4}}, texts({"1", "-2", "3", "4"})});
    // The last subscript runs fastest: the first three values are row 0 of EIXOS, the next three
    // row 1.
    update.ParamByName(QStringLiteral("EIXOS"))
        .SetAsArray({{{0, 1}, {1, 3}}, texts({"1.50", "2.00", "-3.25", "4.00", "5.00", "999.99"})});
    // A doubled quote and a line break, which the file has to write in a form it can read back.
    update.ParamByName(QStringLiteral("NOMES")).SetAsArray({{{1, 2}}, texts({"Ação 'x'", "a\nb"})});
    update.ParamByName(QStringLiteral("N")).SetAsInteger(1);
    update.ExecSQL();
    // Row 2 gets NULL GRAUS and NOMES but keeps the EIXOS still set from row 1.
    update.ParamByName(QStringLiteral("GRAUS")).Clear();
    update.ParamByName(QStringLiteral("NOMES")).Clear();
    update.ParamByName(QStringLiteral("N")).SetAsInteger(2);
    update.ExecSQL();
    // Row 3 gets all-nines GRAUS, the same EIXOS and a NULL NOMES, since NOMES stays cleared.
    update.ParamByName(QStringLiteral("GRAUS")).SetAsArray({{{1, 4}}, texts({"9", "9", "9", "9"})});
    update.ParamByName(QStringLiteral("N")).SetAsInteger(3);
    update.ExecSQL();
    // Committed, so the run's connection sees the arrays.
    writer->DefaultTransaction()->Commit();
}

// The arrays of every row, as the layer reads them.
QVariantList arraysAt(DestinationDatabase& destination)
{
    // Its own connection, as in tableAt.
    auto reader = destination.connect();
    TIBQuery q(reader.get());
    q.SQL = {QStringLiteral("select GRAUS, EIXOS, NOMES from CAB_RECEITAOFTALMOLOGICA order by NUMRECEITA")};
    QVariantList values;
    for (q.Open(); !q.Eof(); q.Next())
        values << q.fieldValue(0) << q.fieldValue(1) << q.fieldValue(2);
    q.Close();
    reader->DefaultTransaction()->Commit();
    return values;
}

// A restore file changed on purpose, its checksums made again: what only the replay's later
// checks can refuse.
QByteArray rechained(QByteArray text)
{
    // sizeof of the mark array counts its terminating NUL, which is not part of the text.
    constexpr qsizetype markSize = sizeof kChecksumMark - 1;
    // Each checksum is chained onto the one before it; the first starts from empty bytes.
    QByteArray previous;
    qsizetype from = 0;
    // Walks every checksum mark in file order.
    for (qsizetype at = text.indexOf(kChecksumMark); at >= 0; at = text.indexOf(kChecksumMark, from)) {
        // The checksum covers the text from just past the previous mark's line up to this mark.
        previous = chainedChecksum(previous, QByteArrayView(text).sliced(from, at - from));
        // Writes over the old digits with ones of the same length, so later offsets stay valid.
        text.replace(at + markSize, kChecksumDigits, previous);
        // The next piece starts on the line after this mark.
        from = text.indexOf('\n', at) + 1;
    }
    return text;
}

}  // namespace

// Names each instance by its batching, so the two runs of a test show apart in output.
INSTANTIATE_TEST_SUITE_P(
    Restore, RestoreFileTest, ::testing::Values(1, 64), [](const ::testing::TestParamInfo<int>& info) {
        return std::string(info.param == 1 ? "RecordByRecord" : "BatchesOf64");
    });

TEST_P(RestoreFileTest, RunThenRestoreGivesBackTheTableColumnByColumn)
{
    const QStringList before = table();
    // On failure, shows the last box the run displayed.
    ASSERT_TRUE(run()) << (boxes.shown.isEmpty() ? "" : boxes.shown.last().text.toStdString());
    // Rows 1 and 2 are orphans; row 3's client is in FTCLI01.
    EXPECT_EQ(statistics.deletedRows, 2);
    ASSERT_EQ(table().size(), 1);
    // The run's connection is closed before the file is read and replayed.
    db->Close();

    ASSERT_EQ(filesInFolder().size(), 1);
    EXPECT_EQ(QFileInfo(statistics.restoreFile).fileName(), filesInFolder().first());
    // The file name starts with the database file's base name and an underscore.
    EXPECT_TRUE(QFileInfo(statistics.restoreFile)
                    .fileName()
                    .startsWith(QFileInfo(destination.path()).completeBaseName() + u'_'));
    const QByteArray bytes = restoreFileBytes();
    // Windows-1252 on disk, quotes doubled, CHAR padding kept, exact numbers and dates, no computed column.
    EXPECT_TRUE(bytes.contains("\nSET NAMES WIN1252; -- c:"));
    // The treatment text as Windows-1252 bytes, its apostrophe doubled.
    EXPECT_TRUE(bytes.contains("'Lente D''\xC1gua \x93multifocal\x94 \x80 \xE7\xE3o'"));
    // CHAR(5) 'AB' keeps its three padding blanks, and numbers, timestamp and time keep every
    // digit, with dots despite the comma setting.
    EXPECT_TRUE(bytes.contains("'AB   ', 1234.57, -99999999999999.9999, 0.30000000000000004, "
                               "TIMESTAMP '2009-03-05 10:20:30.1234', TIME '23:59:59.9999', TRUE, -5);"));
    // Row 2's date, its empty treatment and the NULLs of columns it never set.
    EXPECT_TRUE(bytes.contains("DATE '1899-12-30', '', NULL, NULL"));
    // Computed columns are left out, since the engine works them out on insert.
    EXPECT_FALSE(bytes.contains("DOBRO"));
    // The file ends with the row count and a COMMIT carrying a 16-hex-digit checksum, then a final
    // newline.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\n-- linhas: 2\nCOMMIT; -- c:[0-9a-f]{16}\n$"))
                    .match(QString::fromLatin1(bytes))
                    .hasMatch());
    // No permission bits beyond owner read and write.
    EXPECT_EQ(QFileInfo(statistics.restoreFile).permissions()
            & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
        QFile::Permissions());

    // A replay on a new connection puts both rows back, and the table matches the first listing
    // column by column.
    EXPECT_EQ(restore(statistics.restoreFile), 2);
    EXPECT_EQ(table(), before);
}

TEST_P(RestoreFileTest, ASecondRestoreChangesNothingAndSaysWhy)
{
    ASSERT_TRUE(run());
    db->Close();
    ASSERT_EQ(restore(statistics.restoreFile), 2);
    const QStringList restored = table();
    try {
        restore(statistics.restoreFile);
        FAIL() << "restored twice";
    } catch (const Exception& e) {
        EXPECT_TRUE(
            e.message().startsWith(QStringLiteral("Nada foi restaurado: a linha de CAB_RECEITAOFTALMOLOGICA "
                                                  "com NUMRECEITA = 1 (linha 11 do arquivo")))
            << e.message().toStdString();
    }
    // Only one row back in place: still nothing goes in.
    destination.exec(QStringLiteral("delete from CAB_RECEITAOFTALMOLOGICA where NUMRECEITA = 1"));
    // With row 1 deleted, row 2 is still present; the replay goes in whole or not at all.
    EXPECT_THROW(restore(statistics.restoreFile), Exception);
    // Rows 2 and 3 remain: the failed replay added nothing.
    EXPECT_EQ(table().size(), 2);
}

TEST_P(RestoreFileTest, WithoutAPrimaryKeyTheFiveValuesTellRowsApartAndEqualRowsAllComeBack)
{
    // With no key, a record is matched by its five compared values.
    destination.exec(
        QStringLiteral("alter table CAB_RECEITAOFTALMOLOGICA drop constraint PK_CAB_RECEITAOFTALMOLOGICA"));
    // A second row equal to row 2 in its five columns.
    destination.exec(
        QStringLiteral("insert into CAB_RECEITAOFTALMOLOGICA (NUMRECEITA, CODCLIENTE, CODMEDICO, "
                       "DATARECEITA, TRATAMENTO) values (2, '00000002', '00000000', '1899-12-30', '')"));
    const QStringList before = table();
    ASSERT_TRUE(run());
    // Both copies of row 2 are deleted along with row 1.
    EXPECT_EQ(statistics.deletedRows, 3);
    db->Close();
    // Three rows come back, the duplicate included.
    EXPECT_EQ(restore(statistics.restoreFile), 3);
    EXPECT_EQ(table(), before);
    // Refused even without a key, and the table is left as it was.
    EXPECT_THROW(restore(statistics.restoreFile), Exception);
    EXPECT_EQ(table(), before);
}

// A delete that fails once and would go through a second time (a lock released, say): batched
// or not, the run has one attempt per record, so it fails there and leaves no file, whether the
// rows come back one at most per record or through a cursor.
TEST_P(RestoreFileTest, ADeleteThatFailsOnceFailsTheRunBatchedOrNot)
{
    // The first delete of prescription 2 fails; a retry would succeed.
    destination.failFirstDeleteOf(2);
    for (const bool primaryKey : {true, false}) {
        SCOPED_TRACE(primaryKey ? "one row at most per record" : "rows through a cursor");
        if (!primaryKey) {
            db.reset();  // its prepared statements hold the table's index
            destination.exec(QStringLiteral(
                "alter table CAB_RECEITAOFTALMOLOGICA drop constraint PK_CAB_RECEITAOFTALMOLOGICA"));
            db = destination.connect();
        }
        const QStringList before = table();
        // Clears counts and path left by the previous iteration.
        statistics = {};
        // One attempt per record, so the single failure fails the run.
        EXPECT_FALSE(run());
        // The rolled-back run left every row in place.
        EXPECT_EQ(table(), before);
        EXPECT_TRUE(filesInFolder().isEmpty());
        // Both orphans were counted even though the run failed.
        EXPECT_EQ(statistics.orphanRecords, 2);
    }
}

TEST_P(RestoreFileTest, ARunThatDoesNotCommitLeavesNoFile)
{
    // A simulation commits nothing, so it keeps no file and reports no path.
    ASSERT_TRUE(run(/*simulate=*/true));
    EXPECT_TRUE(filesInFolder().isEmpty());
    EXPECT_TRUE(statistics.restoreFile.isEmpty());

    // Every delete of prescription 2 now fails.
    destination.failDeletesOf(2);
    EXPECT_FALSE(run());
    EXPECT_TRUE(filesInFolder().isEmpty());
    EXPECT_TRUE(statistics.restoreFile.isEmpty());
    // All three rows are still there after the failed run.
    EXPECT_EQ(table().size(), 3);
}

// BLOBs come back byte for byte: a text with accents, every byte value in a value longer than
// one statement literal, an empty BLOB (not NULL) and NULL.
TEST_P(RestoreFileTest, BlobColumnsComeBackByteForByte)
{
    // A text BLOB in WIN1252, holding characters the file must carry as bytes.
    destination.exec(QStringLiteral(
        "alter table CAB_RECEITAOFTALMOLOGICA add NOTA blob sub_type text character set WIN1252"));
    destination.exec(QStringLiteral("alter table CAB_RECEITAOFTALMOLOGICA add FOTO blob sub_type binary"));
    // 300 times the 256 byte values, 76800 bytes, longer than 64 KiB.
    QByteArray everyByte;
    for (int i = 0; i < 300 * 256; ++i)
        everyByte += char(i % 256);
    ASSERT_GT(everyByte.size(), 64 * 1024);
    {
        auto writer = destination.connect();
        TIBQuery update(writer.get());
        update.SQL = {QStringLiteral(
            "update CAB_RECEITAOFTALMOLOGICA set NOTA = :NOTA, FOTO = :FOTO where NUMRECEITA = :N")};
        // A line break, a quote, a semicolon and a comment marker inside the value.
        update.ParamByName(QStringLiteral("NOTA")).SetAsString(kTreatment + QStringLiteral("\n'; --"));
        update.ParamByName(QStringLiteral("FOTO")).SetAsBytes(everyByte);
        update.ParamByName(QStringLiteral("N")).SetAsInteger(1);
        update.ExecSQL();
        // An empty BLOB, distinct from NULL.
        update.ParamByName(QStringLiteral("NOTA")).SetAsBytes({});
        // Row 2's FOTO is NULL.
        update.ParamByName(QStringLiteral("FOTO")).Clear();
        update.ParamByName(QStringLiteral("N")).SetAsInteger(2);
        update.ExecSQL();
        writer->DefaultTransaction()->Commit();
    }
    // NOTA and FOTO of each row in key order, six values for three rows.
    const auto blobs = [this] {
        auto reader = destination.connect();
        TIBQuery q(reader.get());
        q.SQL = {QStringLiteral("select NOTA, FOTO from CAB_RECEITAOFTALMOLOGICA order by NUMRECEITA")};
        QList<QVariant> values;
        for (q.Open(); !q.Eof(); q.Next())
            values << q.fieldValue(0) << q.fieldValue(1);
        q.Close();
        reader->DefaultTransaction()->Commit();
        return values;
    };
    const QList<QVariant> before = blobs();
    ASSERT_EQ(before.size(), 6);
    // The text BLOB holds the Windows-1252 encoding of what was written.
    EXPECT_EQ(before[0].toByteArray(), encodeWin1252(kTreatment + QStringLiteral("\n'; --")));
    EXPECT_EQ(before[1].toByteArray(), everyByte);
    EXPECT_FALSE(before[2].isNull());
    EXPECT_TRUE(before[2].toByteArray().isEmpty());
    EXPECT_TRUE(before[3].isNull());
    const QStringList tableBefore = table();

    ASSERT_TRUE(run()) << (boxes.shown.isEmpty() ? "" : boxes.shown.last().text.toStdString());
    EXPECT_EQ(statistics.deletedRows, 2);
    db->Close();
    const QByteArray bytes = restoreFileBytes();
    // BLOBs are written as x'' hex literals with upper-case digits.
    EXPECT_TRUE(bytes.contains("x'" + encodeWin1252(kTreatment).toHex().toUpper()));
    // The long value is split into concatenated literal pieces.
    EXPECT_TRUE(bytes.contains("' || x'"));  // the long value in pieces
    // Row 2: an empty literal for the empty BLOB, then NULL.
    EXPECT_TRUE(bytes.contains(", x'', NULL);"));

    EXPECT_EQ(restore(statistics.restoreFile), 2);
    EXPECT_EQ(blobs(), before);
    EXPECT_EQ(table(), tableBefore);
}

// A row another connection holds (inserted, not yet committed): the replay waits what the
// transaction promises, then names the row and the wait, and restores nothing.
TEST_P(RestoreFileTest, ALockWaitNamesTheRowAndHowLongItWaited)
{
    if (GetParam() != 1)
        GTEST_SKIP() << "the replay is the same whatever the run's batches";
    ASSERT_TRUE(run());
    db->Close();
    // A second connection whose transaction will hold a lock on key 2.
    auto holder = destination.connect();
    TIBQuery hold(holder.get());
    hold.SQL
        = {QStringLiteral("insert into CAB_RECEITAOFTALMOLOGICA (NUMRECEITA, CODCLIENTE, CODMEDICO, "
                          "DATARECEITA, TRATAMENTO) values (2, '00000002', '00000000', '1899-12-30', '')")};
    // Inserts key 2 without committing; the replay's insert of row 2 has to wait on it.
    hold.ExecSQL();
    try {
        restore(statistics.restoreFile);
        ADD_FAILURE() << "restored under a lock";
    } catch (const Exception& e) {
        // The message gives the file line, the row's key, the seconds waited with one decimal
        // after a comma, and the 10 s limit.
        const QRegularExpressionMatch match = QRegularExpression(
            QStringLiteral("linha (\\d+): a linha de CAB_RECEITAOFTALMOLOGICA com "
                           "NUMRECEITA = 2.* esperou (\\d+),\\d s \\(o limite é 10 s\\)\\. "
                           "Nada foi restaurado"))
                                                  .match(e.message());
        ASSERT_TRUE(match.hasMatch()) << e.message().toStdString();
        // The whole seconds waited are at least one less than the transaction's lock timeout.
        EXPECT_GE(match.captured(2).toInt(), TIBTransaction::lockTimeoutSeconds - 1);
    }
    // Releases the lock; the failed replay had left only row 3.
    holder->DefaultTransaction()->Rollback();
    EXPECT_EQ(table().size(), 1);
}

TEST_P(RestoreFileTest, ArrayColumnsComeBackElementForElement)
{
    addArrayColumns(destination);
    const QVariantList arraysBefore = arraysAt(destination);
    // Three arrays for each of three rows.
    ASSERT_EQ(arraysBefore.size(), 9);
    const QStringList before = table();
    ASSERT_TRUE(run()) << (boxes.shown.isEmpty() ? "" : boxes.shown.last().text.toStdString());
    EXPECT_EQ(statistics.deletedRows, 2);
    db->Close();
    const QByteArray bytes = restoreFileBytes();
    // The INSERT gives NULL for the three array columns; each is followed by an array line with
    // its subscripts and elements, where the element with a line break is a hex literal; then the
    // checksum mark.
    EXPECT_TRUE(bytes.contains(", NULL, NULL, NULL); \n"
                               "-- array GRAUS [1:4] (1, -2, 3, 4)\n"
                               "-- array EIXOS [0:1, 1:3] ((1.50, 2.00, -3.25), (4.00, 5.00, 999.99))\n"
                               "-- array NOMES [1:2] ('A\xE7\xE3o ''x''', x'610A62')\n-- c:"))
        << bytes.toStdString();
    // Row 2 writes a NULL line for GRAUS and keeps the EIXOS set earlier.
    EXPECT_TRUE(bytes.contains("\n-- array GRAUS NULL\n-- array EIXOS [0:1, 1:3] ("));

    EXPECT_EQ(restore(statistics.restoreFile), 2);
    EXPECT_EQ(table(), before);
    EXPECT_EQ(arraysAt(destination), arraysBefore);
}

// Without a key among the compared columns a record may match several rows: with arrays they
// are found first and each deleted by its row key, equal rows too.
TEST_P(RestoreFileTest, WithoutAPrimaryKeyArrayRowsComeBackAllOfThem)
{
    destination.exec(
        QStringLiteral("alter table CAB_RECEITAOFTALMOLOGICA drop constraint PK_CAB_RECEITAOFTALMOLOGICA"));
    addArrayColumns(destination);
    // Copies row 2 with its EIXOS into a second row equal in every compared column.
    destination.exec(QStringLiteral(
        "insert into CAB_RECEITAOFTALMOLOGICA (NUMRECEITA, CODCLIENTE, CODMEDICO, DATARECEITA, TRATAMENTO, "
        "EIXOS) select NUMRECEITA, CODCLIENTE, CODMEDICO, DATARECEITA, TRATAMENTO, EIXOS "
        "from CAB_RECEITAOFTALMOLOGICA where NUMRECEITA = 2"));
    const QVariantList arraysBefore = arraysAt(destination);
    const QStringList before = table();
    ASSERT_TRUE(run()) << (boxes.shown.isEmpty() ? "" : boxes.shown.last().text.toStdString());
    // Row 1 and both copies of row 2.
    EXPECT_EQ(statistics.deletedRows, 3);
    db->Close();
    // All three come back, their arrays included.
    EXPECT_EQ(restore(statistics.restoreFile), 3);
    EXPECT_EQ(table(), before);
    EXPECT_EQ(arraysAt(destination), arraysBefore);
}

// An array line is read only as the run writes it: a changed element fails the checksum, and a
// form it never writes is refused at its line before that.
TEST_P(RestoreFileTest, AChangedOrForeignArrayLineIsRefused)
{
    if (GetParam() != 1)
        GTEST_SKIP() << "the replay is the same whatever the run's batches";
    addArrayColumns(destination);
    ASSERT_TRUE(run());
    db->Close();
    // The unchanged file each case starts from.
    const QByteArray good = restoreFileBytes();
    // The first row's INSERT spans lines 11 and 12 (its text holds a line break); its array
    // lines are 13 to 15.
    const struct {
        // Shown in failure output.
        const char* name;
        // Text to replace and its replacement.
        QByteArray from, to;
        // Text the refusal message must contain.
        const char* expected;
    } cases[] = {
        {"an element changed", "-3.25", "-3.26",
            "linha 11: o conteúdo não confere com a soma de verificação"},
        {"other subscripts", "[0:1, 1:3] ((1.50", "[0:1, 1:2] ((1.50", "linha 14: esperado \")\""},
        {"a column the INSERT gives a value", "-- array GRAUS [1:4]", "-- array NUMRECEITA [1:4]",
            "linha 13: o array NUMRECEITA não corresponde a um NULL do INSERT"},
        {"a NULL element", "(1, -2, 3, 4)", "(1, NULL, 3, 4)",
            "linha 13: um elemento de array não pode ser NULL"},
        {"an expression for an element", "(1, -2, 3, 4)", "(1, -2, 3, (SELECT 1 FROM RDB$DATABASE))",
            "linha 13: valor inesperado"},
        {"a line break inside a text", "x'610A62'", "'a\nb'", "linha 15: texto entre aspas sem fim"},
        // Checksums made again: the engine's refusal shows the element's ESC, BEL and NUL escaped.
        {"an element too long, with control characters", "x'610A62'", "x'1B07006161616161616161'",
            "linha 11: O elemento \"\\x1b\\x07\\x00aaaaaaaa\" não cabe no array"},
    };
    for (const auto& c : cases) {
        // Guards that the case really changes something.
        ASSERT_TRUE(good.contains(c.from)) << c.name;
        const QString path = folder.filePath(QStringLiteral("alterado.sql"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray changed = QByteArray(good).replace(c.from, c.to);
        // Only the case that puts control characters in an element gets new checksums, so the
        // engine must refuse it; every other case is refused by the reader.
        out.write(QByteArrayView(c.to).startsWith("x'1B") ? rechained(changed) : changed);
        out.close();
        try {
            restore(path);
            ADD_FAILURE() << c.name << ": replayed";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expected))
                && e.message().contains(QStringLiteral("Nada foi restaurado")))
                << c.name << ": " << e.message().toStdString();
            // The message shows ESC and NUL escaped, never as raw characters.
            EXPECT_FALSE(e.message().contains(QChar(0x1B)) || e.message().contains(QChar(0))) << c.name;
        }
    }
    // No case restored anything.
    EXPECT_EQ(table().size(), 1);
}

// The file's shape is the reader's (RestoreScript_test.cpp); a value of the right shape that the
// engine cannot take is refused at its row's line, and nothing goes in.
TEST_P(RestoreFileTest, AKeyTheEngineCannotReadIsRefusedAtItsLine)
{
    ASSERT_TRUE(run());
    db->Close();
    // The first row's VALUES starts with its key 1; 1e5e5 takes its place, a number the reader
    // accepts but the engine cannot.
    const QString path = folder.filePath(QStringLiteral("m.sql"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Checksums made again: only the replay can refuse it.
    out.write(rechained(restoreFileBytes().replace("VALUES (1, ", "VALUES (1e5e5, ")));
    out.close();
    try {
        restore(path);
        ADD_FAILURE() << "replayed";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("m.sql, linha 11: "))
            && e.message().contains(QStringLiteral("Nada foi restaurado")))
            << e.message().toStdString();
    }
    EXPECT_EQ(table().size(), 1);
}

// A run that died between its commit and the file's final name, a complete file whose run never
// committed, one cut short, and one of another database: --restaurar and the next run decide
// each from the database and the file's own content.
TEST_P(RestoreFileTest, AProvisionalFileIsSettledFromTheDatabase)
{
    const QStringList before = table();
    ASSERT_TRUE(run());
    db->Close();
    const QString finalPath = statistics.restoreFile;
    // The provisional name is the final name plus kPartialSuffix.
    const QString provisional = finalPath + kPartialSuffix;
    QFile file(finalPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();
    auto connection = destination.connect();
    // Settles the folder on the connection, then rolls back its reads so later replays see a fresh
    // snapshot.
    auto settle = [&] {
        const QStringList lines = settleProvisionalFiles(folder.path(), *connection);
        connection->DefaultTransaction()->Rollback();
        return lines.join(u'\n');
    };

    // Committed, never renamed: the next run gives it its name; --restaurar takes it as it is.
    ASSERT_TRUE(QFile::rename(finalPath, provisional));
    // The rows it lists are gone from the database, so the run committed and the file gets its
    // final name.
    EXPECT_TRUE(settle().contains(QStringLiteral("guardado como")));
    EXPECT_EQ(filesInFolder(), QStringList {QFileInfo(finalPath).fileName()});
    // Made provisional again, to show --restaurar takes it under that name.
    ASSERT_TRUE(QFile::rename(finalPath, provisional));
    // The replay puts both rows back.
    EXPECT_EQ(replayRestoreFile(provisional, *connection).rows, 2);
    EXPECT_EQ(table(), before);

    // Its rows all in the table: nothing to restore; kept under a name that says so, whole, and
    // --restaurar of it still asks the database first.
    const RestoreOutcome again = replayRestoreFile(provisional, *connection);
    EXPECT_TRUE(again.runNotCommitted);
    EXPECT_EQ(table(), before);
    // Settling now reports nothing to restore and renames the file with kNotCommittedSuffix.
    EXPECT_TRUE(settle().contains(kNadaARestaurar));
    // chopped(4) drops ".sql" before the suffix is added.
    const QString notCommitted = finalPath.chopped(4) + kNotCommittedSuffix;
    EXPECT_EQ(filesInFolder(), QStringList {QFileInfo(notCommitted).fileName()});
    QFile kept(notCommitted);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The renamed file keeps every byte.
    EXPECT_EQ(kept.readAll(), good);
    // A replay of the renamed file still asks the database first and gives the same answer.
    EXPECT_TRUE(replayRestoreFile(notCommitted, *connection).runNotCommitted);
    EXPECT_EQ(table(), before);

    // Cut before its end: removed. Another database's: left alone.
    const QString other = folder.filePath(QStringLiteral("OUTRA_2026-01-01_00-00-00.sql") + kPartialSuffix);
    // A file cut before COMMIT at the provisional path, and a provisional file whose header names
    // another creation time.
    for (const auto& [path, text] : {std::pair {provisional, good.left(good.lastIndexOf("COMMIT;"))},
             std::pair {
                 other, QByteArray("-- banco criado em: 2000-01-01 00:00:00.0000\nSET NAMES WIN1252;\n")}}) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    // The cut file is reported as interrupted and removed.
    EXPECT_TRUE(settle().contains(QStringLiteral("interrompida antes de gravar")));
    QStringList left = {QFileInfo(notCommitted).fileName(), QFileInfo(other).fileName()};
    left.sort();
    // Only the not-committed file and the other database's file remain.
    EXPECT_EQ(filesInFolder(), left);
}

// The rule of settling: no complete restore file is ever deleted, and none is settled by another
// database. A plain file copy of the database (same creation time, the rows the run deleted still
// in it), another database, a run still holding its file and files that only look like one are
// all left byte for byte.
TEST_P(RestoreFileTest, SettlingKeepsToTheVeryDatabaseThatWroteTheFile)
{
    if (GetParam() != 1)
        GTEST_SKIP() << "settling is the same whatever the run's batches";
    // Closed so the database file can be copied.
    db->Close();
    // Copied before the run, so the copy shares the creation time and still holds the rows the run
    // deletes.
    const QString copy = QDir(destination.folder()).filePath(QStringLiteral("COPIA.FB"));
    ASSERT_TRUE(QFile::copy(destination.path(), copy));
    // Reconnects for the run.
    db = destination.connect();
    ASSERT_TRUE(run());
    db->Close();
    const QString finalPath = statistics.restoreFile;
    const QByteArray good = restoreFileBytes();
    // What a kill between the commit and the rename leaves.
    ASSERT_TRUE(QFile::rename(finalPath, finalPath + kPartialSuffix));

    // Writes bytes to a path, failing the test if it can't open it.
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    };
    // The final path without ".sql", for sibling names.
    const QString stem = finalPath.chopped(4);
    const QByteArray createdKey = "-- banco criado em: ";
    QByteArray otherDatabase = good;
    // Points at the first character of the creation time in the header.
    const qsizetype year = otherDatabase.indexOf(createdKey) + createdKey.size();
    // Swaps it between '1' and '2', so the header names another database.
    otherDatabase[year] = otherDatabase[year] == '1' ? '2' : '1';
    QByteArray olderVersion = good;
    const qsizetype fileLine = olderVersion.indexOf("-- arquivo do banco: ");
    // Removes the header's database file line.
    olderVersion.remove(fileLine, olderVersion.indexOf('\n', fileLine) + 1 - fileLine);
    ASSERT_NE(olderVersion, good);
    QTemporaryDir elsewhere;
    // Provisional files: another database, a header lacking a line, a file that is no restore
    // file, one a run still holds, a symlink and a file with a second name.
    write(stem + QStringLiteral("_2.sql.parcial"), otherDatabase);
    write(stem + QStringLiteral("_3.sql.parcial"), olderVersion);
    write(stem + QStringLiteral("_4.sql.parcial"), "SELECT 1;\n");
    write(stem + QStringLiteral("_5.sql.parcial"), good);
    write(elsewhere.filePath(QStringLiteral("alvo.sql")), good);
    ASSERT_TRUE(
        QFile::link(elsewhere.filePath(QStringLiteral("alvo.sql")), stem + QStringLiteral("_6.sql.parcial")));
    write(stem + QStringLiteral("_7.sql.parcial"), good);
    // A second name for _7 outside the folder.
    ASSERT_EQ(::link(QFile::encodeName(stem + QStringLiteral("_7.sql.parcial")).constData(),
                  QFile::encodeName(elsewhere.filePath(QStringLiteral("outro-nome.sql"))).constData()),
        0);
    // A run still working holds its file.
    std::error_code heldError;
    // Opens and locks _5 as a working run holds its file.
    os::File held = os::openForUpdate(nativePath(stem + QStringLiteral("_5.sql.parcial")), heldError);
    ASSERT_TRUE(held.isOpen() && held.tryLock());

    // Each entry of the folder with its bytes; symlinks are marked, QDir::System also lists
    // dangling links and other special files, and an unreadable entry reads as "?".
    const auto contents = [&] {
        QMap<QString, QByteArray> files;
        for (const QFileInfo& file : QDir(folder.path()).entryInfoList(QDir::Files | QDir::System)) {
            QFile in(file.absoluteFilePath());
            files[file.fileName()] = (file.isSymLink() ? "-> " : "")
                + (in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("?"));
        }
        return files;
    };
    const QMap<QString, QByteArray> before = contents();
    const auto settleOn = [&](const QString& path) {
        TIBDatabase connection;
        connection.DatabaseName = path;
        connection.Open();
        const QStringList lines = settleProvisionalFiles(folder.path(), connection);
        connection.DefaultTransaction()->Rollback();
        return lines;
    };

    // Settling on the copy reports nothing and changes nothing.
    EXPECT_EQ(settleOn(copy), QStringList {});
    EXPECT_EQ(contents(), before);

    // Settling on the database that wrote the file renames exactly one file.
    const QStringList lines = settleOn(destination.path());
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("guardado como"))) << lines.first().toStdString();
    // Expected: the same folder with only the original provisional file under its final name.
    QMap<QString, QByteArray> expected = before;
    expected[QFileInfo(finalPath).fileName()]
        = expected.take(QFileInfo(finalPath).fileName() + kPartialSuffix);
    EXPECT_EQ(contents(), expected);
}

// A name that appears at the final path while the run works (here a dangling symlink): the
// file is never written through it, keeps its provisional name, complete, and the run says so.
TEST_P(RestoreFileTest, AFailedPublishKeepsTheCompleteFileAndWarns)
{
    const QString target = folder.filePath(QStringLiteral("alvo"));
    // During the run, puts a symlink to a path that does not exist at the final name of each
    // provisional file.
    screen.onChange = [&](Screen&) {
        for (const QString& name :
            QDir(folder.path()).entryList({QLatin1Char('*') + kPartialSuffix}, QDir::Files)) {
            // The final name is the provisional name without its suffix.
            const QString finalPath = folder.filePath(name.chopped(kPartialSuffix.size()));
            // A name already linked is left as it is.
            if (!QFileInfo(finalPath).isSymLink())
                QFile::link(target, finalPath);
        }
    };
    ASSERT_TRUE(run());
    // The link target was never created, so the run did not write through the link.
    EXPECT_FALSE(QFileInfo::exists(target));
    // The run reports the file under its provisional name.
    ASSERT_TRUE(statistics.restoreFile.endsWith(kPartialSuffix)) << statistics.restoreFile.toStdString();
    const auto warning = std::find_if(boxes.shown.begin(), boxes.shown.end(),
        [](const RecordingMessageBoxes::Shown& box) { return box.kind == MessageKind::Warning; });
    ASSERT_NE(warning, boxes.shown.end());
    // The warning names that path.
    EXPECT_TRUE(warning->text.contains(statistics.restoreFile)) << warning->text.toStdString();
    db->Close();
    // The provisional file is complete and replays.
    EXPECT_EQ(restore(statistics.restoreFile), 2);
}

TEST_P(RestoreFileTest, ARestoreKeepsToItsDatabaseAndASimulationChangesNothing)
{
    ASSERT_TRUE(run());
    db->Close();
    const QStringList after = table();
    {
        auto connection = destination.connect();
        // A simulated replay counts two rows and changes nothing.
        EXPECT_EQ(replayRestoreFile(statistics.restoreFile, *connection, {.simulate = true}).rows, 2);
    }
    EXPECT_EQ(table(), after);

    // A fresh database with the same columns but another identity.
    DestinationDatabase other;
    for (const char* sql : kExtraColumns)
        other.exec(QString::fromUtf8(sql));
    auto connection = other.connect();
    try {
        replayRestoreFile(statistics.restoreFile, *connection);
        ADD_FAILURE() << "restored into another database";
    } catch (const Exception& e) {
        // The message calls it another database, names the file's own origin and the option that
        // allows it.
        EXPECT_TRUE(e.message().contains(QStringLiteral("é outro banco"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(destination.path())) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("--permitir-outro-banco")));
    }
    // Nothing was inserted.
    EXPECT_EQ(other.prescriptionCount(), 0);
    // With allowOtherDatabase the same file goes in.
    EXPECT_EQ(replayRestoreFile(statistics.restoreFile, *connection, {.allowOtherDatabase = true}).rows, 2);
    EXPECT_EQ(other.prescriptionCount(), 2);
}

// Files 0600 and folders 0700 under a permissive umask; a folder others can write stops the run
// before it deletes anything, unless the operator says to go on without the file.
TEST_P(RestoreFileTest, PrivateWhateverTheUmaskAndAnOpenFolderIsRefused)
{
    // QFileInfo reports the owner's bits under both Owner and User names, so both are expected.
    const QFile::Permissions ownerOnly
        = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    const QFile::Permissions ownerFolder = ownerOnly | QFile::ExeOwner | QFile::ExeUser;
    // Two folder levels that don't exist yet; the run creates them.
    restoreFolderPath = folder.filePath(QStringLiteral("a/b"));
    // With umask 0, every permission bit comes from the program.
    const mode_t saved = ::umask(0);
    const bool ran = run();
    ::umask(saved);
    // ran is checked only after the umask is put back, so a failing assertion can't leave it at 0.
    ASSERT_TRUE(ran);
    EXPECT_EQ(QFileInfo(statistics.restoreFile).permissions(), ownerOnly);
    // Both folder levels the run created are owner-only, 0700.
    EXPECT_EQ(QFileInfo(restoreFolderPath).permissions(), ownerFolder);
    EXPECT_EQ(QFileInfo(folder.filePath(QStringLiteral("a"))).permissions(), ownerFolder);
    db->Close();
    // Puts the rows back so the next runs have orphans again, then reconnects.
    ASSERT_EQ(restore(statistics.restoreFile), 2);
    db = destination.connect();

    // A folder that others can write.
    restoreFolderPath = folder.filePath(QStringLiteral("aberta"));
    ASSERT_TRUE(QDir().mkpath(restoreFolderPath));
    QFile::setPermissions(
        restoreFolderPath, ownerFolder | QFile::WriteOther | QFile::ExeOther | QFile::ReadOther);
    // The run stops before deleting and asks once whether to go on, naming the folder.
    EXPECT_FALSE(run());
    ASSERT_EQ(boxes.questions.size(), 1);
    EXPECT_TRUE(boxes.questions.first().contains(restoreFolderPath));
    // The error names the folder, the reason and the option that skips the file.
    const QString error = boxes.shown.last().text;
    EXPECT_TRUE(error.contains(restoreFolderPath)
        && error.contains(QStringLiteral("outros usuários podem gravar"))
        && error.contains(QStringLiteral("--sem-restauracao")))
        << error.toStdString();
    // All three rows are still there.
    EXPECT_EQ(table().size(), 3);

    // Answering yes goes on without a file: the orphans are deleted and the folder stays empty.
    boxes.answer = true;
    EXPECT_TRUE(run());
    EXPECT_EQ(table().size(), 1);
    EXPECT_TRUE(QDir(restoreFolderPath).isEmpty());
}

// Ctrl+C at moments before the commit: during the loop and right after the last record.
TEST_P(RestoreFileTest, ASignalBeforeTheCommitRollsBackAndLeavesNoFile)
{
    struct sigaction previous { };
    // Saves the current SIGINT action so it can be put back at the end.
    sigaction(SIGINT, nullptr, &previous);
    installCancellationHandlers();
    const struct {
        const char* moment;
        std::function<bool(Screen&)> now;
    } moments[] = {
        {"at the first record", [](Screen& s) { return s.MaxValue() > 0 && s.Progress() == 0; }},
        {"after the last record", [](Screen& s) { return s.MaxValue() > 0 && s.Progress() == s.MaxValue(); }},
    };
    for (const auto& m : moments) {
        // SIGINT is raised only once per moment.
        bool raised = false;
        screen.onChange = [&](Screen& s) {
            if (!raised && m.now(s)) {
                raised = true;
                std::raise(SIGINT);
            }
        };
        // The cancelled run reports failure.
        EXPECT_FALSE(run()) << m.moment;
        // Clears the request, so the next moment's run isn't cancelled from the start.
        resetCancellationRequest();
        EXPECT_TRUE(raised) << m.moment;
        // Rolled back: all three rows stay and no file is left.
        EXPECT_EQ(table().size(), 3) << m.moment;
        EXPECT_TRUE(filesInFolder().isEmpty()) << m.moment;
    }
    // Puts back the SIGINT action saved at the start.
    sigaction(SIGINT, &previous, nullptr);
}

// A destination without the table and a source without orphans: a run with nothing to delete,
// as without the file.
TEST_P(RestoreFileTest, NoTableAndNoOrphanIsARunThatDeletesNothing)
{
    DbfWriteOptions options;
    options.codePageMark = 0x03;
    DbfWriter cli(
        source.filePath(QStringLiteral("FTCLI01.DBF")), {{QStringLiteral("COD_CLI"), 'C', 10}}, options);
    // All three clients exist, so no prescription is an orphan.
    for (const char* client : {"1", "2", "3"})
        cli.addRow({client});
    cli.finish();
    DestinationDatabase withoutTable;
    // A separate database without the table.
    withoutTable.exec(QStringLiteral("drop table CAB_RECEITAOFTALMOLOGICA"));
    // The run uses that database.
    db = withoutTable.connect();
    EXPECT_TRUE(run()) << (boxes.shown.isEmpty() ? "" : boxes.shown.last().text.toStdString());
    EXPECT_EQ(statistics.deletedRows, 0);
    // Nothing deleted, so no file is kept.
    EXPECT_TRUE(filesInFolder().isEmpty());
}

// The file's modification time days ago, the name itself even for a symlink.
void makeOld(const QString& path, int days)
{
    // The days are multiplied as qint64, so a large count can't overflow int.
    const qint64 when = QDateTime::currentSecsSinceEpoch() - qint64(days) * 86400;
    // Access and modification times both set to the same moment.
    const timespec times[2] = {{time_t(when), 0}, {time_t(when), 0}};
    // AT_SYMLINK_NOFOLLOW sets the times of a symlink itself, not of its target.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

// The inner block closes the file before its times are set, so the write can't change them
// afterwards.
void writeFile(const QString& path, const QByteArray& bytes, int age)
{
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    makeOld(path, age);
}

// A complete restore file as a run writes it, without rows.
QByteArray ownRestoreFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LOJA_2026-01-01_00-00-00.sql"));
    {
        // Written with no rows: prepare creates the file and publish gives it its final name; it
        // closes at the end of the block.
        RestoreFile file(path, {},
            {QStringLiteral("/lojas/LOJA.FB"), QStringLiteral("(local)"),
                QStringLiteral("2020-05-04 10:00:00.0000"), QStringLiteral("/lojas/LOJA.FB"),
                QStringLiteral("/lojas/origem"), QStringLiteral("SYSDBA"), QStringLiteral("1.0")});
        file.prepare();
        file.publish();
    }
    // Read after the RestoreFile is gone.
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The folder is a setting and may hold anything: only what is provably a restore file of this
// program (its name's form, a regular file of the user with no other name, a header this program
// wrote) goes, and only when older than the set days.
TEST(RestoreFolder, RetentionRemovesOnlyItsOwnOldFiles)
{
    QTemporaryDir dir, elsewhere;
    const QByteArray own = ownRestoreFile();
    // The first 20 characters of the file's first line.
    ASSERT_TRUE(own.startsWith(kRestoreFileFirstLine.toUtf8().left(20)));
    // The header, everything before SET NAMES.
    const QByteArray headerOnly = own.left(own.indexOf("SET NAMES"));
    const auto at = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    // How each entry is made in the folder.
    enum Kind { File, Fifo, Socket, HardLink, SymLink, OtherUser, Held, Folder };
    const struct {
        const char* name;
        Kind kind;
        QByteArray text;
        int age;
        bool removed;
    } cases[] = {
        {"LOJA_2026-01-01_00-00-00.sql", File, own, 100, true},
        {"LOJA_2026-01-02_00-00-00_2.nao-gravado.sql", File, own, 100, true},
        {"LOJA_2026-01-03_00-00-00.sql.parcial", File, own, 100, true},
        {"LOJA_2026-01-04_00-00-00.sql", File, own.left(own.indexOf("COMMIT;")), 100, true},  // cut
        {"LOJA_2026-12-01_00-00-00.sql", File, own, 10, false},
        {"backup-do-erp.sql", File, "CREATE TABLE X (A INTEGER);\n", 100, false},
        {"CONSULTA.SQL", File, "SELECT 1;\n", 100, false},
        {"LOJA_2026-01-05_00-00-00.SQL", File, own, 100, false},
        {"LOJA_2026-01-05_00-00-00.sql.bak", File, own, 100, false},
        {".LOJA_2026-01-06_00-00-00.sql", File, "-- rascunho\n", 100, false},
        {"LOJA_2026-01-07_00-00-00.sql", File, "-- destino: /lojas/LOJA.FB\nSET NAMES WIN1252;\n", 100,
            false},
        {"LOJA_2026-01-08_00-00-00.sql", File, own.left(30), 100, false},  // cut in its first line
        {"LOJA_2026-01-09_00-00-00.sql", File, headerOnly.left(headerOnly.indexOf("-- origem")), 100, false},
        {"LOJA_2026-01-10_00-00-00.sql", OtherUser, own, 100, false},
        {"LOJA_2026-01-11_00-00-00.sql", Fifo, {}, 100, false},
        {"LOJA_2026-01-12_00-00-00.sql", Socket, {}, 100, false},
        {"LOJA_2026-01-13_00-00-00.sql", HardLink, own, 100, false},
        {"LOJA_2026-01-14_00-00-00.sql", SymLink, own, 100, false},
        {"LOJA_2026-01-15_00-00-00.sql.parcial", Held, own, 100, false},
        {"LOJA_2026-01-16_00-00-00.sql", Folder, {}, 100, false},
    };
    // Keeps the locks held until the end of the test.
    std::vector<os::File> holds;
    // The socket's descriptor, closed at the end.
    int sockets = -1;
    // Only root can give a file away.
    const auto skipped = [](Kind kind) { return kind == OtherUser && ::geteuid() != 0; };
    for (const auto& c : cases) {
        if (skipped(c.kind))
            continue;
        const QString path = at(c.name);
        const QByteArray native = QFile::encodeName(path);
        switch (c.kind) {
        case File:
        case Held:
        case OtherUser:
            writeFile(path, c.text, c.age);
            break;
        case Fifo:
            ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
            break;
        case Socket: {
            sockets = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            // The path has to fit in sun_path with room for its terminating NUL.
            ASSERT_LT(native.size(), qsizetype(sizeof address.sun_path));
            // The address was zeroed, so the copied path stays terminated.
            std::memcpy(address.sun_path, native.constData(), std::size_t(native.size()));
            ASSERT_EQ(::bind(sockets, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            break;
        }
        case HardLink:
            writeFile(path, c.text, c.age);
            // A second name outside the folder.
            ASSERT_EQ(::link(native.constData(),
                          QFile::encodeName(elsewhere.filePath(QStringLiteral("b.sql"))).constData()),
                0);
            break;
        case SymLink:
            // The symlink's target lies outside the folder.
            writeFile(elsewhere.filePath(QStringLiteral("alvo.sql")), c.text, c.age);
            ASSERT_TRUE(QFile::link(elsewhere.filePath(QStringLiteral("alvo.sql")), path));
            break;
        case Folder:
            ASSERT_TRUE(QDir().mkdir(path));
            break;
        }
        // Gives the file to another user.
        if (c.kind == OtherUser)
            ASSERT_EQ(::chown(native.constData(), 65534, 65534), 0);
        // Held as a running program holds its provisional file.
        if (c.kind == Held) {
            std::error_code error;
            holds.push_back(os::openForUpdate(nativePath(path), error));
            ASSERT_TRUE(holds.back().isOpen() && holds.back().tryLock());
        }
        // Ages every entry, the links themselves included.
        makeOld(path, c.age);
    }

    // Of the cases, only the first four are removed: old enough, their names in the program's
    // form, and headers the program wrote.
    EXPECT_EQ(removeExpiredRestoreFiles(dir.path(), 90, QDateTime::currentDateTime()), 4);
    // Each entry is gone exactly when its case says removed.
    for (const auto& c : cases)
        if (!skipped(c.kind))
            EXPECT_EQ(fileStatus(at(c.name)).kind == FileStatus::Kind::Missing, c.removed) << c.name;
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath(QStringLiteral("alvo.sql"))));
    // The hard link's second name is untouched too.
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath(QStringLiteral("b.sql"))));
    ::close(sockets);
}

// Only a whole number of days from 1 to 36500 removes anything, and no number, however large,
// takes the limit past a date: a file of two days stays under all but the smallest.
TEST(RestoreFolder, RetentionDaysNeverOverflow)
{
    const QByteArray own = ownRestoreFile();
    const struct {
        int days;
        int removed;
    } cases[] = {
        {0, 0},
        {1, 2},
        {3, 1},
        {99, 1},
        {101, 0},
        {36500, 0},
        {36501, 0},
        {2147483646, 0},
        {2147483647, 0},
        {-1, 0},
        {std::numeric_limits<int>::min(), 0},
    };
    // A fresh folder for each value, with files 100 days and 2 days old.
    for (const auto& c : cases) {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("LOJA_2026-01-01_00-00-00.sql")), own, 100);
        writeFile(dir.filePath(QStringLiteral("LOJA_2026-12-15_00-00-00.sql")), own, 2);
        // 1 removes both files, 3 to 99 only the 100-day one, and 101 or more neither; 0,
        // negatives and anything past 36500 remove nothing.
        EXPECT_EQ(removeExpiredRestoreFiles(dir.path(), c.days, QDateTime::currentDateTime()), c.removed)
            << c.days;
    }
}

TEST(RestoreFolder, TheListingShowsRestoreFilesWithTheirStates)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        int age;
        QByteArray text;
    } files[] = {
        {"LOJA_2026-01-01_00-00-00.sql.parcial", 30, ""},
        {"LOJA_2026-01-02_00-00-00.nao-gravado.sql", 20, ""},
        {"LOJA_2026-12-01_00-00-00.sql", 10,
            "-- destino: /lojas/LOJA\x01.FB\nSET NAMES WIN1252; -- c:0\n-- linhas: 7\n"},
        {"notas.txt", 100, ""},
        {"CONSULTA.SQL", 100, ""},
    };
    for (const auto& f : files)
        writeFile(dir.filePath(QString::fromLatin1(f.name)), f.text, f.age);

    // Only the three names in the restore-file form are listed, not notas.txt or CONSULTA.SQL.
    const QList<RestoreFileEntry> listed = restoreFiles(dir.path());
    ASSERT_EQ(listed.size(), 3);
    EXPECT_TRUE(describeRestoreFile(listed[0]).endsWith(QStringLiteral("(provisório)")));
    EXPECT_TRUE(describeRestoreFile(listed[1]).endsWith(QStringLiteral("(correção não gravada)")));
    const QString line = describeRestoreFile(listed[2]);
    // The control character in the destination shows escaped as \x01, followed by two spaces and
    // the row count.
    EXPECT_TRUE(line.contains(QStringLiteral("/lojas/LOJA\\x01.FB  7 linhas"))) << line.toStdString();
    EXPECT_FALSE(line.contains(QChar(1)));
}

TEST(RestoreFilePath, DestinationNameFolderDateAndTimeAndNeverAnExistingFile)
{
    QTemporaryDir folder;
    const QDateTime when(QDate(2026, 12, 17), QTime(4, 55, 12));
    // Stores whose databases share a name are told apart by their folders; a server's name, a
    // drive or a root is no folder, and what a file name cannot hold becomes one "_".
    const struct {
        const char* destination;
        const char* name;
    } cases[] = {
        {"/lojas/centro/LOJA.FB", "LOJA_centro_2026-12-17_04-55-12.sql"},
        {"/lojas/bairro/LOJA.FB", "LOJA_bairro_2026-12-17_04-55-12.sql"},
        {"servidor/3050:/dados/LOJA 2.FB", "LOJA_2_dados_2026-12-17_04-55-12.sql"},
        {"servidor:C:\\Lojas\\Rua das Flores, 12\\LOJA.FB", "LOJA_Rua_das_Flores_12_2026-12-17_04-55-12.sql"},
        {"servidor:/LOJA.FB", "LOJA_2026-12-17_04-55-12.sql"},
        {"servidor:C:LOJA.FB", "LOJA_2026-12-17_04-55-12.sql"},
        {"/LOJA.FB", "LOJA_2026-12-17_04-55-12.sql"},
        {"/lojas/uma pasta de nome muito comprido mesmo/LOJA.FB",
            "LOJA_uma_pasta_de_nome_muito_2026-12-17_04-55-12.sql"},
    };
    // Each destination gives its name in the folder.
    for (const auto& c : cases)
        EXPECT_EQ(restoreFilePath(folder.path(), QString::fromUtf8(c.destination), when),
            folder.filePath(QString::fromUtf8(c.name)))
            << c.destination;

    const QString first = restoreFilePath(folder.path(), QStringLiteral("/lojas/centro/LOJA.FB"), when);
    // The first name now exists, and _2 is taken by a dangling symlink, so the next path is _3.
    QFile(first).open(QIODevice::WriteOnly);
    QFile::link(folder.filePath(QStringLiteral("alvo")),
        folder.filePath(QStringLiteral("LOJA_centro_2026-12-17_04-55-12_2.sql")));
    EXPECT_EQ(restoreFilePath(folder.path(), QStringLiteral("/lojas/centro/LOJA.FB"), when),
        folder.filePath(QStringLiteral("LOJA_centro_2026-12-17_04-55-12_3.sql")));
    // A file named before the folder was part of the name is still listed and read.
    QFile older(folder.filePath(QStringLiteral("LOJA_2026-01-02_03-04-05.sql")));
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.close();
    // The created file and the older name are listed; the dangling link at _2 is not.
    EXPECT_EQ(restoreFiles(folder.path()).size(), 2);
}

// corrigir-receitas end to end: the path printed, --restaurar, --simular and --sem-restauracao.
TEST(RestoreFileBatch, PrintsTheFileAndRestoresIt)
{
    // Its own store: the program opens the file in a process of its own, which an attachment of
    // this one would lock out.
    QTemporaryDir dir;
    // The store and its database live in a temporary folder of their own.
    const QString origem = dir.filePath(QStringLiteral("origem")),
                  destino = dir.filePath(QStringLiteral("LOJA.FB"));
    DemoStoreOptions demo;
    // 200 prescriptions; summary.orphans is how many the run deletes.
    demo.prescriptions = 200;
    const DemoStoreSummary summary = writeDemoStore(origem, destino, demo);
    {
        // A BLOB of every byte value, longer than one literal piece, on every row.
        TIBDatabase writer;
        writer.DatabaseName = destino;
        writer.Open();
        TIBQuery q(&writer);
        q.SQL = {QStringLiteral("alter table CAB_RECEITAOFTALMOLOGICA add FOTO blob sub_type binary")};
        q.ExecSQL();
        writer.DefaultTransaction()->Commit();
        QByteArray photo;
        // 20000 bytes cycling through the byte values.
        for (int i = 0; i < 20000; ++i)
            photo += char((i * 7) % 256);
        // No WHERE clause, so every row gets the photo.
        q.SQL = {QStringLiteral("update CAB_RECEITAOFTALMOLOGICA set FOTO = :FOTO")};
        q.ParamByName(QStringLiteral("FOTO")).SetAsBytes(photo);
        q.ExecSQL();
        writer.DefaultTransaction()->Commit();
    }
    // The length and hash of FOTO show any change in the BLOB without listing its bytes.
    auto table = [&] {
        TIBDatabase reader;
        reader.DatabaseName = destino;
        reader.Open();
        const QStringList rows = rowsOf(reader,
            QStringLiteral("select NUMRECEITA, CODCLIENTE, CODMEDICO, cast(DATARECEITA as varchar(10)), "
                           "TRATAMENTO, octet_length(FOTO), hash(FOTO) from CAB_RECEITAOFTALMOLOGICA "
                           "order by NUMRECEITA"));
        reader.DefaultTransaction()->Commit();
        return rows;
    };
    const ScratchHome home;
    // Returns exit code, standard output and standard error of one program run.
    auto batch = [&](const QStringList& arguments) {
        BatchOptions options;
        // Extra environment for the program's process: an empty ISC_PASSWORD and a UTF-8 locale.
        options.extra.insert(QStringLiteral("ISC_PASSWORD"), QString());
        options.extra.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        const BatchResult r = runBatch(home, arguments, options);
        return std::tuple {r.exitCode, r.output, r.errors};
    };
    const QString folderOfFiles = home.restoreFolder();
    const QStringList run = {"--origem", origem, "--destino", destino};
    const QStringList before = table();

    // A simulation prints no restore file and creates no folder.
    auto [code, output, errors] = batch(run + QStringList {"--simular"});
    EXPECT_EQ(code, 0) << errors.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("Arquivo de restauração")));
    EXPECT_FALSE(QDir(folderOfFiles).exists());

    std::tie(code, output, errors) = batch(run);
    ASSERT_EQ(code, 0) << errors.toStdString();
    const QStringList files = QDir(folderOfFiles).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    // The output ends with the path of the one file kept.
    EXPECT_TRUE(output.endsWith(
        QStringLiteral("Arquivo de restauração: %1\n").arg(QDir(folderOfFiles).filePath(files[0]))))
        << output.toStdString();

    const QString restoreFile = QDir(folderOfFiles).filePath(files[0]);
    const QStringList afterRun = table();
    // A simulated restore reports how many rows it would give back and changes nothing.
    std::tie(code, output, errors) = batch({"--restaurar", restoreFile, "--destino", destino, "--simular"});
    EXPECT_EQ(code, 0) << errors.toStdString();
    EXPECT_TRUE(
        output.contains(QStringLiteral("Simulação: %1 linhas seriam devolvidas").arg(summary.orphans)))
        << output.toStdString();
    EXPECT_EQ(table(), afterRun);
    // The listing shows destination, row count and path.
    std::tie(code, output, errors) = batch({"--listar-restauracoes"});
    EXPECT_EQ(code, 0) << errors.toStdString();
    EXPECT_TRUE(output.contains(
        QStringLiteral("%1  %2 linhas  %3").arg(destino).arg(summary.orphans).arg(restoreFile)))
        << output.toStdString();
    // Each option given where it does not belong ends with exit code 2 and a message saying it
    // does not apply.
    for (const QStringList& misplaced :
        {QStringList {"--restaurar", restoreFile, "--destino", destino, "--origem", origem},
            run + QStringList {"--permitir-outro-banco"},
            QStringList {"--listar-restauracoes", "--simular"}}) {
        std::tie(code, output, errors) = batch(misplaced);
        EXPECT_EQ(code, 2) << misplaced.join(u' ').toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral("não se aplica"))) << errors.toStdString();
    }
    EXPECT_EQ(table(), afterRun);

    // The real restore puts every orphan back.
    std::tie(code, output, errors) = batch({"--restaurar", restoreFile, "--destino", destino});
    EXPECT_EQ(code, 0) << errors.toStdString();
    EXPECT_TRUE(output.contains(
        QStringLiteral("Linhas devolvidas a CAB_RECEITAOFTALMOLOGICA: %1").arg(summary.orphans)));
    EXPECT_EQ(table(), before);

    // A second restore fails with exit code 1 and changes nothing.
    std::tie(code, output, errors) = batch({"--restaurar", restoreFile, "--destino", destino});
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(errors.contains(QStringLiteral("Nada foi restaurado"))) << errors.toStdString();
    EXPECT_EQ(table(), before);

    // The rows are orphans again and the run deletes them, but keeps no new file.
    std::tie(code, output, errors) = batch(run + QStringList {"--sem-restauracao"});
    EXPECT_EQ(code, 0) << errors.toStdString();
    EXPECT_EQ(QDir(folderOfFiles).entryList(QDir::Files).size(), 1);
}
