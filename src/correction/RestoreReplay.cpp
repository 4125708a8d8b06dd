#include "correction/RestoreReplay.h"

#include "correction/PrescriptionTable.h"
#include "platform/Error.h"
#include "platform/db/ArrayValue.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/ServerErrors.h"
#include "platform/db/SqlText.h"
#include "platform/db/TransactionGuard.h"
#include "platform/dbf/DbfText.h"

#include <QElapsedTimer>
#include <algorithm>

namespace {

// The form a value of each kind of column must have in the file (NULL always fits).
ScriptValue::Form formOf(ColumnKind kind)
{
    using Form = ScriptValue::Form;
    switch (kind) {
    case ColumnKind::Text:
        return Form::String;
    case ColumnKind::Exact:
    case ColumnKind::Float:
        return Form::Number;
    case ColumnKind::Date:
        return Form::Date;
    case ColumnKind::Time:
        return Form::Time;
    case ColumnKind::Timestamp:
        return Form::Timestamp;
    case ColumnKind::Boolean:
        return Form::Boolean;
    case ColumnKind::Blob:
        return Form::Binary;
    case ColumnKind::Array:
        return Form::Array;
    }
    return Form::Null;
}

// Whether an array element has the form its column's elements are written in (a text with a
// control character is written in hex).
bool elementFits(ColumnKind elementKind, const ScriptValue& element)
{
    return element.form == formOf(elementKind)
        || (elementKind == ColumnKind::Text && element.form == ScriptValue::Form::Binary);
}

bool valueFits(const TableColumn& column, const ScriptValue& value)
{
    if (column.kind != ColumnKind::Array)
        return value.form == ScriptValue::Form::Null || value.form == formOf(column.kind);
    // Every array column has its line, NULL or not.
    return value.form == ScriptValue::Form::Array
        && std::all_of(value.elements.begin(), value.elements.end(),
            [&](const ScriptValue& element) { return elementFits(column.elementKind, element); });
}

ArrayValue arrayOf(ColumnKind elementKind, const ScriptValue& value)
{
    ArrayValue array {value.bounds, {}};
    array.elements.reserve(qsizetype(value.elements.size()));
    for (const ScriptValue& element : value.elements) {
        if (elementKind == ColumnKind::Float)
            array.elements.append(element.text.toDouble());
        else if (element.form == ScriptValue::Form::Binary)
            array.elements.append(decodeWin1252(QByteArray::fromHex(element.text.toLatin1())));
        else
            array.elements.append(element.text);
    }
    return array;
}

// A parameter of the given column's value. Texts and floats are bound in their own types;
// the others go as text that the engine converts itself, since their printed form is exact
// where a client-side double or millisecond time would not be.
QString parameterExpression(ColumnKind kind, const QString& parameter)
{
    if (kind == ColumnKind::Text || kind == ColumnKind::Float || kind == ColumnKind::Blob
        || kind == ColumnKind::Array)
        return QLatin1Char(':') + parameter;
    return QStringLiteral("CAST(:%1 AS VARCHAR(40))").arg(parameter);
}

void bind(TIBQuery& query, const QString& parameter, const TableColumn& column, const ScriptValue& value)
{
    const ColumnKind kind = column.kind;
    TIBParam& param = query.ParamByName(parameter);
    if (value.form == ScriptValue::Form::Null || (kind == ColumnKind::Array && value.bounds.isEmpty()))
        param.Clear();
    else if (kind == ColumnKind::Array)
        param.SetAsArray(arrayOf(column.elementKind, value));
    else if (kind == ColumnKind::Float)
        param.SetAsDouble(value.text.toDouble());
    else if (kind == ColumnKind::Blob)
        param.SetAsBytes(QByteArray::fromHex(value.text.toLatin1()));
    else
        param.SetAsString(value.text);
}

QString describeKey(const QStringList& key, const QStringList& columns, const QList<TableColumn>& kinds,
    const QList<ScriptValue>& row)
{
    QStringList parts;
    for (const QString& name : key) {
        const qsizetype i = columns.indexOf(name);
        const ColumnKind kind = kinds.at(i).kind;
        const ScriptValue& v = row.at(i);
        const QVariant value = v.form == ScriptValue::Form::Null ? QVariant()
            : kind == ColumnKind::Float                          ? QVariant(v.text.toDouble())
                                                                 : QVariant(v.text);
        parts.append(name + QStringLiteral(" = ") + sqlLiteral(kind, value));
    }
    return parts.join(QStringLiteral(", "));
}

void checkSameDatabase(const RestoreScript& script, const QString& path, TIBDatabase& db)
{
    const QString current = databaseCreationTime(db);
    const RestoreIdentity& made = script.identity;
    if (made.databaseCreated == current)
        return;
    throw Exception(
        QStringLiteral("Nada foi restaurado: o arquivo %1 foi feito no banco %2 (servidor %3, criado em "
                       "%4), e este banco foi criado em %5: é outro banco. Para restaurar numa "
                       "cópia de propósito, use --permitir-outro-banco.")
            .arg(dbftext::printablePath(path), escapedText(made.destination), escapedText(made.server),
                made.databaseCreated.isEmpty() ? QStringLiteral("(sem registro)")
                                               : escapedText(made.databaseCreated),
                current));
}

// A row another transaction holds, waited on up to the transaction's lock time-out. A key
// that an uncommitted insert holds ends the wait as a plain key violation, told from a
// committed duplicate only by the wait itself (a committed one is refused at once).
bool isLockWait(const DatabaseError& error, qint64 waitedMs)
{
    if (error.hasGdsCode(ServerError::lockTimeout) || error.hasGdsCode(ServerError::lockConflict)
        || error.hasGdsCode(ServerError::deadlock) || error.hasGdsCode(ServerError::updateConflict))
        return true;
    return error.hasGdsCode(ServerError::uniqueKeyViolation) && waitedMs >= 1000;
}

Exception engineRefusal(const QString& path, int line, const std::exception& error)
{
    // The engine quotes the value it refused, which comes from the file: escaped line by line.
    QStringList lines = errorMessage(error).split(u'\n');
    for (QString& text : lines)
        text = dbftext::printableText(text);
    return restoreFileLineError(path, line, lines.join(u'\n'));
}

// The file's columns, each with the kind the table gives it now.
QList<TableColumn> columnsInTable(const RestoreScript& script, const QString& path, TIBDatabase& db)
{
    // Refusals about the columns name the first INSERT's line.
    const int firstLine = script.lines.isEmpty() ? 1 : script.lines.first();
    const QList<TableColumn> tableColumns = prescriptionColumns(db);
    QList<TableColumn> columns;
    for (const QString& name : script.columns) {
        const auto found = std::find_if(
            tableColumns.begin(), tableColumns.end(), [&](const TableColumn& c) { return c.name == name; });
        if (found == tableColumns.end())
            throw restoreFileLineError(path, firstLine,
                QStringLiteral("a coluna %1 não existe em %2 no banco de destino")
                    .arg(escapedText(name), kPrescriptionTable));
        columns.append(*found);
    }
    return columns;
}

void checkValueKinds(const RestoreScript& script, const QString& path, const QList<TableColumn>& columns)
{
    for (qsizetype r = 0; r < script.rows.size(); ++r)
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (!valueFits(columns.at(i), script.rows.at(r).at(i)))
                throw restoreFileLineError(path, script.lines.at(r),
                    QStringLiteral("o valor da coluna %1 não é do tipo da coluna")
                        .arg(escapedText(columns.at(i).name)));
        }
}

// The columns that tell the table's rows apart; the file must carry every one of them.
QStringList keyColumnsCarried(const RestoreScript& script, const QString& path, TIBDatabase& db)
{
    const int firstLine = script.lines.isEmpty() ? 1 : script.lines.first();
    const QStringList key = prescriptionKeyColumns(db);
    for (const QString& name : key)
        if (!script.columns.contains(name))
            throw restoreFileLineError(path, firstLine,
                QStringLiteral("falta a coluna %1, que identifica as linhas de %2")
                    .arg(name, kPrescriptionTable));
    return key;
}

struct PresentRows {
    qsizetype first = -1;  // the first row of the file already in the table, -1: none
    qsizetype count = 0;
};

// Every row is checked against the table as it is before any goes in: a table without a primary
// key may have lost two equal rows to one delete, and both come back.
PresentRows rowsAlreadyPresent(const RestoreScript& script, const QString& path,
    const QList<TableColumn>& columns, const QStringList& key, TIBDatabase& db)
{
    TIBQuery present(&db);
    QStringList conditions;
    for (const QString& name : key) {
        const qsizetype i = script.columns.indexOf(name);
        conditions.append(QStringLiteral("%1 IS NOT DISTINCT FROM %2")
                              .arg(sqlIdentifier(name),
                                  parameterExpression(columns.at(i).kind, QStringLiteral("K%1").arg(i))));
    }
    present.SQL = {QStringLiteral("SELECT COUNT(*) AS N FROM %1 WHERE %2")
                       .arg(kPrescriptionTable, conditions.join(QStringLiteral(" AND ")))};
    PresentRows rows;
    for (qsizetype r = 0; r < script.rows.size(); ++r) {
        for (const QString& name : key) {
            const qsizetype i = script.columns.indexOf(name);
            bind(present, QStringLiteral("K%1").arg(i), columns.at(i), script.rows.at(r).at(i));
        }
        qint64 found = 0;
        try {
            present.Open();
            found = present.FieldByName(QStringLiteral("N")).AsInt64();
            present.Close();
        } catch (const std::exception& error) {
            // A key value the engine cannot convert ("1e5e5" for a number) is found here first.
            throw engineRefusal(path, script.lines.at(r), error);
        }
        if (found > 0) {
            rows.count++;
            if (rows.first < 0)
                rows.first = r;
        }
    }
    return rows;
}

void insertRows(const RestoreScript& script, const QString& path, const QList<TableColumn>& columns,
    const QStringList& key, TIBDatabase& db)
{
    TIBQuery insert(&db);
    QStringList names, values;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        names.append(sqlIdentifier(columns.at(i).name));
        values.append(parameterExpression(columns.at(i).kind, QStringLiteral("V%1").arg(i)));
    }
    insert.SQL = {
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(kPrescriptionTable, names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")))};
    for (qsizetype r = 0; r < script.rows.size(); ++r) {
        for (qsizetype i = 0; i < columns.size(); ++i)
            bind(insert, QStringLiteral("V%1").arg(i), columns.at(i), script.rows.at(r).at(i));
        QElapsedTimer waited;
        waited.start();
        try {
            insert.ExecSQL();
        } catch (const DatabaseError& error) {
            if (isLockWait(error, waited.elapsed()))
                throw Exception(
                    QStringLiteral(
                        "Arquivo de restauração %1, linha %2: a linha de %3 com %4 está presa por "
                        "outra conexão, que ainda não gravou nem desfez a sua transação; esperou "
                        "%5 s (o limite é %6 s). Nada foi restaurado. Tente de novo quando a outra "
                        "conexão terminar.")
                        .arg(dbftext::printablePath(path))
                        .arg(script.lines.at(r))
                        .arg(kPrescriptionTable, describeKey(key, script.columns, columns, script.rows.at(r)))
                        .arg(QString::number(waited.elapsed() / 1000.0, 'f', 1).replace(u'.', u','))
                        .arg(TIBTransaction::lockTimeoutSeconds));
            throw engineRefusal(path, script.lines.at(r), error);
        } catch (const std::exception& error) {
            throw engineRefusal(path, script.lines.at(r), error);
        }
    }
}

RestoreOutcome replay(const RestoreScript& script, const QString& path, TIBDatabase& db, bool simulate)
{
    const QList<TableColumn> columns = columnsInTable(script, path, db);
    checkValueKinds(script, path, columns);
    const QStringList key = keyColumnsCarried(script, path, db);
    const PresentRows present = rowsAlreadyPresent(script, path, columns, key, db);
    // A provisional file whose rows are all in place: its run rolled back or never committed.
    if (script.provisional && present.count == script.rows.size())
        return {0, true};
    if (present.first >= 0) {
        const qsizetype r = present.first;
        throw Exception(
            QStringLiteral("Nada foi restaurado: a linha de %1 com %2 (linha %3 do arquivo %4) já está "
                           "no banco de destino. Este arquivo já foi restaurado?")
                .arg(kPrescriptionTable, describeKey(key, script.columns, columns, script.rows.at(r)))
                .arg(script.lines.at(r))
                .arg(dbftext::printablePath(path)));
    }
    if (simulate)
        return {script.rows.size(), false};
    insertRows(script, path, columns, key, db);
    return {script.rows.size(), false};
}

}  // namespace

RestoreOutcome checkRestoreScript(const RestoreScript& script, const QString& path, TIBDatabase& db)
{
    checkSameDatabase(script, path, db);
    return replay(script, path, db, /*simulate=*/true);
}

RestoreOutcome replayRestoreFile(const QString& path, TIBDatabase& db, const RestoreOptions& options)
{
    const RestoreScript script = readRestoreScript(path);
    TIBTransaction* transaction = db.DefaultTransaction();
    TransactionGuard guard(*transaction);
    if (!options.allowOtherDatabase)
        checkSameDatabase(script, path, db);
    const RestoreOutcome outcome = replay(script, path, db, options.simulate);
    if (!options.simulate && outcome.rows > 0)
        guard.commit();
    return outcome;
}
