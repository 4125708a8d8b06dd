/*
 * Builds the statements that delete one record's rows while returning them, and runs them so each
 * returned row goes to the restore file. The constructor picks one form once. A singleton DELETE
 * ... RETURNING is used when at most one row can match. A row-key form (select the record's row
 * keys, then delete each) is used when several rows can match and the table has array columns.
 * Otherwise a selectable EXECUTE BLOCK deletes through a cursor. remove() and removeByRowKey()
 * keep their prepared queries between records.
 */
#include "correction/RestoreCapture.h"

#include "correction/RestoreArrays.h"

#include "platform/db/IBDatabase.h"

namespace {

// "RETURNING" and every column of the table.
QString returningClause(const QList<TableColumn>& columns)
{
    QStringList returned;
    for (const TableColumn& column : columns)
        returned.append(capturedExpression(column));
    return QStringLiteral("  RETURNING %1").arg(returned.join(QStringLiteral(", ")));
}

QStringList singleRowDelete(const QList<TableColumn>& columns)
{
    return {
        QStringLiteral("DELETE FROM %1").arg(kPrescriptionTable),
        QStringLiteral("  WHERE %1").arg(deleteConditions()),
        returningClause(columns),
    };
}

// A block cannot hold an array (Firebird 3 has no array variables in PSQL): with array columns,
// the rows a record matches are found first and each is deleted by its row key, a singleton
// DELETE ... RETURNING that returns its arrays too.
QStringList rowKeysOfRecord()
{
    return {QStringLiteral("SELECT RDB$DB_KEY AS ROW_KEY FROM %1 WHERE %2")
                .arg(kPrescriptionTable, deleteConditions())};
}

QStringList rowKeyDelete(const QList<TableColumn>& columns)
{
    return {
        QStringLiteral("DELETE FROM %1 WHERE RDB$DB_KEY = :ROW_KEY").arg(kPrescriptionTable),
        returningClause(columns),
    };
}

QStringList cursorDelete(const QList<TableColumn>& columns)
{
    const QString table = kPrescriptionTable;
    QStringList outputs, selected, into;
    // Output i is named R followed by i+1. For columns A and B the block declares R1 and R2 typed
    // as A and B, selects A AS R1, B AS R2, and fetches INTO :R1, :R2.
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const TableColumn& column = columns.at(i);
        const QString output = QStringLiteral("R%1").arg(i + 1);
        outputs.append(capturedOutputDeclaration(column, output));
        selected.append(capturedExpression(column) + QStringLiteral(" AS ") + output);
        into.append(QLatin1Char(':') + output);
    }
    return {
        QStringLiteral("EXECUTE BLOCK (%1)").arg(deleteParameterDeclarations().join(QStringLiteral(", "))),
        QStringLiteral("RETURNS (%1)").arg(outputs.join(QStringLiteral(", "))),
        QStringLiteral("AS BEGIN"),
        QStringLiteral("  FOR SELECT %1 FROM %2").arg(selected.join(QStringLiteral(", ")), table),
        QStringLiteral("    WHERE %1").arg(deleteConditions()),
        QStringLiteral("    INTO %1 AS CURSOR C").arg(into.join(QStringLiteral(", "))),
        QStringLiteral("  DO BEGIN DELETE FROM %1 WHERE CURRENT OF C; SUSPEND; END").arg(table),
        QStringLiteral("END"),
    };
}

}  // namespace

QString capturedExpression(const TableColumn& column) { return sqlIdentifier(column.name); }

QString capturedOutputDeclaration(const TableColumn& column, const QString& output)
{
    return QStringLiteral("%1 TYPE OF COLUMN %2.%3")
        .arg(output, kPrescriptionTable, sqlIdentifier(column.name));
}

QStringList captureDeleteStatement(const QList<TableColumn>& columns, bool singleRow)
{
    return singleRow ? singleRowDelete(columns) : cursorDelete(columns);
}

class RestoreCapture::Delete {
public:
    Delete(TIBDatabase* db, const QStringList& statement) : query(db), key(query)
    {
        query.SQL = statement;
        query.setRawRows(true);
    }

    TIBQuery query;
    KeyBinding key;
};

// The rows of a record by their row keys, then each deleted by its key.
class RestoreCapture::RowKeyDelete {
public:
    // key binds the record's parameters to find only; remove takes nothing but the row key.
    RowKeyDelete(TIBDatabase* db, const QStringList& statement) : find(db), key(find), remove(db)
    {
        find.SQL = rowKeysOfRecord();
        remove.SQL = statement;
        remove.setRawRows(true);
    }

    TIBQuery find;
    KeyBinding key;
    TIBQuery remove;
};

// byRowKey_ holds only when several rows can match and arrays are present. In that case the
// row-key statement replaces both other forms.
RestoreCapture::RestoreCapture(TIBDatabase& db, const QString& finalPath, const RestoreIdentity& identity)
    : file_(finalPath, prescriptionColumns(db), identity), singleRow_(deleteMatchesOneRowAtMost(db)),
      byRowKey_(!singleRow_ && hasArrayColumns(file_.columns())),
      statement_(
          byRowKey_ ? rowKeyDelete(file_.columns()) : captureDeleteStatement(file_.columns(), singleRow_))
{
    // A compared column: never NULL in a row the delete matched.
    for (qsizetype i = 0; i < file_.columns().size(); ++i)
        if (file_.columns().at(i).name == keyColumn(KeyField::Number).name())
            comparedColumn_ = int(i);
}

bool RestoreCapture::carriesArrays() const { return hasArrayColumns(file_.columns()); }

RestoreCapture::~RestoreCapture() = default;

int RestoreCapture::remove(TIBDatabase* db, const PrescriptionKey& key)
{
    if (byRowKey_)
        return removeByRowKey(db, key);
    // The statement is rebuilt only when the caller passes another database, so its parameters are
    // resolved once per database rather than once per record.
    if (!delete_ || delete_->query.Database() != db)
        delete_ = std::make_unique<Delete>(db, statement_);
    Delete& d = *delete_;
    d.key.bindInPlace(key);
    if (singleRow_) {
        d.query.ExecSQL();
        // No affected-rows request: a row the delete did not find comes back all NULL.
        const TIBRawRow row = d.query.rawRow();
        // A NULL in the compared column, which a matched row never holds, marks the all-NULL
        // reply. The record then writes nothing and counts 0.
        if (row.isNull(comparedColumn_))
            return 0;
        file_.write(row);
        return 1;
    }
    int deleted = 0;
    // Opening the block runs the deletes. Each fetched row is written and counted, so the result
    // is the number of rows the cursor deleted, and 0 when none matched.
    for (d.query.Open(); !d.query.Eof(); d.query.Next()) {
        file_.write(d.query.rawRow());
        ++deleted;
    }
    d.query.Close();
    return deleted;
}

int RestoreCapture::removeByRowKey(TIBDatabase* db, const PrescriptionKey& key)
{
    if (!rowKeyDelete_ || rowKeyDelete_->find.Database() != db)
        rowKeyDelete_ = std::make_unique<RowKeyDelete>(db, statement_);
    RowKeyDelete& d = *rowKeyDelete_;
    d.key.bind(key);
    QStringList rowKeys;
    // All row keys are read and the select is closed before the first delete runs, so no delete
    // acts while that cursor is open.
    for (d.find.Open(); !d.find.Eof(); d.find.Next())
        rowKeys.append(d.find.FieldByName(QStringLiteral("ROW_KEY")).AsString());
    d.find.Close();
    int deleted = 0;
    // A key whose row the singleton delete did not find comes back with a NULL compared column and
    // is skipped. The result can therefore be below the number of keys found.
    for (const QString& rowKey : rowKeys) {
        d.remove.ParamByName(QStringLiteral("ROW_KEY")).SetAsString(rowKey);
        d.remove.ExecSQL();
        const TIBRawRow row = d.remove.rawRow();
        if (row.isNull(comparedColumn_))
            continue;
        file_.write(row);
        ++deleted;
    }
    return deleted;
}
