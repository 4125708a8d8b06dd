/*
 * Describes the destination's prescription table for the delete. One constant list of the five
 * compared columns, in key order, drives the SQL conditions, the typed parameter declarations and
 * the per-record binding, so a statement's text and its binding always agree. KeyBinding looks
 * each parameter up by name once and then sets values for each record. The other functions each
 * open their own query against the engine's system catalogue to report columns, keys, indexes,
 * text lengths and the database's identity.
 */
#include "correction/PrescriptionTable.h"

#include "platform/Error.h"
#include "platform/SettingsKeys.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"

#include <QFileInfo>
#include <algorithm>

namespace {

// Entries must follow KeyField's order, which the static_assert below checks. Each bind sets its
// parameter from the key: the number as an integer, the date as a date, and the three texts
// through copyString.
constexpr std::array<KeyColumn, kKeyFieldCount> kKeyColumns {{
    {KeyField::Number, "NUMRECEITA", "PNUMRECEITA",
        [](TIBParam& p, const PrescriptionKey& k) { p.SetAsInteger(k.vNumReceita); }},
    {KeyField::Client, "CODCLIENTE", "PCODCLIENTE",
        [](TIBParam& p, const PrescriptionKey& k) { p.copyString(k.vCodCliente); }},
    {KeyField::Doctor, "CODMEDICO", "PCODMEDICO",
        [](TIBParam& p, const PrescriptionKey& k) { p.copyString(k.vCodMedico); }},
    // The prescription's own day as a date: what its regional text would read back as.
    {KeyField::Date, "DATARECEITA", "PDATARECEITA",
        [](TIBParam& p, const PrescriptionKey& k) { p.SetAsDate(k.vDataReceita); }},
    {KeyField::Treatment, "TRATAMENTO", "PTRATAMENTO",
        [](TIBParam& p, const PrescriptionKey& k) { p.copyString(k.vTratamento); }},
}};

// Each column sits at its field's place, so that keyColumn() is a lookup.
constexpr bool inKeyOrder()
{
    // Checked at compile time. If an entry moved, kKeyColumns[indexOf(field)] in keyColumn() and
    // bindInPlace would reach another field's column and bind the wrong value.
    for (std::size_t i = 0; i < kKeyFieldCount; ++i)
        if (indexOf(kKeyColumns[i].field) != i)
            return false;
    return true;
}
static_assert(inKeyOrder());

// RDB$FIELDS.RDB$FIELD_TYPE
ColumnKind kindOfFieldType(int type, const QString& column)
{
    // Maps the catalogue's numeric field type to how the restore script stores the column. Any
    // code not listed throws, naming the column, the table and the setting that turns the restore
    // file off.
    switch (type) {
    case 7:
    case 8:
    case 16:
        return ColumnKind::Exact;  // SMALLINT, INTEGER, BIGINT (and scaled)
    case 10:
    case 11:
    case 27:
        return ColumnKind::Float;  // FLOAT, D_FLOAT, DOUBLE
    case 12:
        return ColumnKind::Date;
    case 13:
        return ColumnKind::Time;
    case 35:
        return ColumnKind::Timestamp;
    case 14:
    case 37:
    case 40:
        return ColumnKind::Text;  // CHAR, VARCHAR, CSTRING
    case 23:
        return ColumnKind::Boolean;
    case 261:
        return ColumnKind::Blob;  // text and binary sub-types alike, byte for byte
    default:
        throw Exception(
            QStringLiteral("A coluna %1 de %2 é de um tipo (%3) que o arquivo de restauração não sabe "
                           "guardar; para corrigir sem ele, desligue o arquivo de restauração "
                           "(--sem-restauracao ou %4=false nas configurações).")
                .arg(column, kPrescriptionTable)
                .arg(type)
                .arg(QLatin1String(kRestoreActiveKey)));
    }
}

// The compared columns as a list of SQL string literals, for catalogue questions.
QString comparedColumnLiterals()
{
    // Built in key order and spliced into the IN (%1) lists of the catalogue queries below. The
    // names come from the constant table, never from the database.
    QStringList names;
    for (const KeyColumn& key : kKeyColumns)
        names.append(quotedSqlString(key.name()));
    return names.join(QStringLiteral(", "));
}

}  // namespace

const std::array<KeyColumn, kKeyFieldCount>& keyColumns() { return kKeyColumns; }

// A direct index with no search, valid only because of the order inKeyOrder() proves.
const KeyColumn& keyColumn(KeyField field) { return kKeyColumns[indexOf(field)]; }

QString keyParameterName(const KeyColumn& column, const QString& parameterSuffix)
{
    // The suffix is appended as is: PCODCLIENTE with "_12" gives PCODCLIENTE_12, and an empty
    // suffix leaves the plain name.
    return QLatin1String(column.parameter) + parameterSuffix;
}

QString deleteConditions(const QString& parameterSuffix)
{
    QStringList conditions;
    for (const KeyColumn& key : kKeyColumns)
        conditions.append(QStringLiteral("%1 = :%2").arg(key.name(), keyParameterName(key, parameterSuffix)));
    return conditions.join(QStringLiteral(" AND "));
}

QStringList deleteParameterDeclarations(const QString& parameterSuffix)
{
    QStringList declarations;
    for (const KeyColumn& key : kKeyColumns)
        declarations.append(QStringLiteral("%1 TYPE OF COLUMN %2.%3 = :%1")
                                .arg(keyParameterName(key, parameterSuffix), kPrescriptionTable, key.name()));
    return declarations;
}

KeyBinding::KeyBinding(TIBQuery& query, const QString& parameterSuffix)
{
    // Only pointers to the query's parameters are kept. The query must already hold SQL with these
    // suffixed names, and it must stay alive and unchanged while the binding is used.
    for (const KeyColumn& column : kKeyColumns)
        parameters_[indexOf(column.field)] = &query.ParamByName(keyParameterName(column, parameterSuffix));
}

void KeyBinding::bind(const PrescriptionKey& key) const
{
    for (const KeyColumn& column : kKeyColumns)
        column.bind(*parameters_[indexOf(column.field)], key);
}

void KeyBinding::bindInPlace(const PrescriptionKey& key) const
{
    // Number and date use their column's ordinary bind. Only the kKeyTextFields are set by view,
    // so their storage stays the key's own.
    for (const KeyField field : {KeyField::Number, KeyField::Date})
        kKeyColumns[indexOf(field)].bind(*parameters_[indexOf(field)], key);
    for (const KeyField field : kKeyTextFields)
        parameters_[indexOf(field)]->setStringView(key.text(field));
}

void KeyBinding::clear() const
{
    // Sets all five parameters to NULL, so under deleteConditions the slot deletes nothing.
    for (TIBParam* parameter : parameters_)
        parameter->Clear();
}

QList<TableColumn> prescriptionColumns(TIBDatabase& db)
{
    TIBQuery query(&db);
    // Computed columns are flagged here rather than filtered and are skipped below. COALESCE gives
    // 0 dimensions for non-arrays, and rows come in declared position order.
    query.SQL = {QStringLiteral(
        "SELECT TRIM(RF.RDB$FIELD_NAME) AS NAME, F.RDB$FIELD_TYPE AS FIELD_TYPE, "
        "CASE WHEN F.RDB$COMPUTED_BLR IS NULL THEN 0 ELSE 1 END AS COMPUTED, "
        "COALESCE(F.RDB$DIMENSIONS, 0) AS DIMENSIONS "
        "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE RF.RDB$RELATION_NAME = :TABLE_NAME ORDER BY RF.RDB$FIELD_POSITION")};
    query.ParamByName(QStringLiteral("TABLE_NAME")).SetAsString(kPrescriptionTable);
    QList<TableColumn> columns;
    for (query.Open(); !query.Eof(); query.Next()) {
        if (query.FieldByName(QStringLiteral("COMPUTED")).AsInteger() != 0)
            continue;
        const QString name = query.FieldByName(QStringLiteral("NAME")).AsString();
        // An array's field type is its elements'.
        const ColumnKind kind
            = kindOfFieldType(query.FieldByName(QStringLiteral("FIELD_TYPE")).AsInteger(), name);
        // An array keeps Array as its kind and the element type as elementKind. An element type
        // kindOfFieldType does not know still throws.
        if (query.FieldByName(QStringLiteral("DIMENSIONS")).AsInteger() > 0)
            columns.append({name, ColumnKind::Array, kind});
        else
            columns.append({name, kind});
    }
    // No row means the table name matched nothing in the catalogue, and the message reports the
    // table as missing.
    if (columns.isEmpty())
        throw Exception(
            QStringLiteral("Tabela %1 não encontrada no banco de destino.").arg(kPrescriptionTable));
    return columns;
}

QStringList prescriptionKeyColumns(TIBDatabase& db)
{
    TIBQuery query(&db);
    query.SQL = {
        QStringLiteral("SELECT TRIM(S.RDB$FIELD_NAME) AS NAME FROM RDB$RELATION_CONSTRAINTS RC "
                       "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = RC.RDB$INDEX_NAME "
                       "WHERE RC.RDB$RELATION_NAME = :TABLE_NAME AND RC.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                       "ORDER BY S.RDB$FIELD_POSITION")};
    query.ParamByName(QStringLiteral("TABLE_NAME")).SetAsString(kPrescriptionTable);
    QStringList key;
    for (query.Open(); !query.Eof(); query.Next())
        key.append(query.FieldByName(QStringLiteral("NAME")).AsString());
    // Without a primary key, or without the table, this falls back to the five compared names in
    // key order, so the result is never empty.
    if (key.isEmpty())
        for (const KeyColumn& column : kKeyColumns)
            key.append(column.name());
    return key;
}

bool deleteMatchesOneRowAtMost(TIBDatabase& db)
{
    // An expression index has no segments, and an inactive one enforces nothing.
    TIBQuery query(&db);
    // Counts unique, active indexes with at least one segment and none outside the compared
    // columns. A primary key on NUMRECEITA alone counts; one on NUMRECEITA plus another column
    // does not.
    query.SQL = {QStringLiteral(
        "SELECT COUNT(*) AS KEYS FROM RDB$INDICES I "
        "WHERE I.RDB$RELATION_NAME = :TABLE_NAME AND I.RDB$UNIQUE_FLAG = 1 AND "
        "COALESCE(I.RDB$INDEX_INACTIVE, 0) "
        "= 0 "
        "AND EXISTS (SELECT 1 FROM RDB$INDEX_SEGMENTS S WHERE S.RDB$INDEX_NAME = I.RDB$INDEX_NAME) "
        "AND NOT EXISTS (SELECT 1 FROM RDB$INDEX_SEGMENTS S WHERE S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
        "AND TRIM(S.RDB$FIELD_NAME) NOT IN (%1))")
                     .arg(comparedColumnLiterals())};
    query.ParamByName(QStringLiteral("TABLE_NAME")).SetAsString(kPrescriptionTable);
    query.Open();
    return query.FieldByName(QStringLiteral("KEYS")).AsInteger() > 0;
}

int comparedTextBytes(TIBDatabase& db)
{
    TIBQuery query(&db);
    query.SQL
        = {QStringLiteral("SELECT COALESCE(SUM(F.RDB$FIELD_LENGTH), 0) AS BYTES FROM RDB$RELATION_FIELDS RF "
                          "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                          "WHERE RF.RDB$RELATION_NAME = :TABLE_NAME AND TRIM(RF.RDB$FIELD_NAME) IN (%1) AND "
                          "F.RDB$FIELD_TYPE IN (14, 37)")
                .arg(comparedColumnLiterals())};
    query.ParamByName(QStringLiteral("TABLE_NAME")).SetAsString(kPrescriptionTable);
    query.Open();
    return query.FieldByName(QStringLiteral("BYTES")).AsInteger();
}

bool deleteCanUseIndex(TIBDatabase& db)
{
    TIBQuery query(&db);
    // Joining on segment position 0 keeps only each index's leading column. Any matching active,
    // non-expression index counts, unique or not.
    query.SQL = {QStringLiteral(
        "SELECT COUNT(*) AS USABLE FROM RDB$INDICES I "
        "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME AND S.RDB$FIELD_POSITION = 0 "
        "WHERE I.RDB$RELATION_NAME = :TABLE_NAME AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0 "
        "AND I.RDB$EXPRESSION_BLR IS NULL AND TRIM(S.RDB$FIELD_NAME) IN (%1)")
                     .arg(comparedColumnLiterals())};
    query.ParamByName(QStringLiteral("TABLE_NAME")).SetAsString(kPrescriptionTable);
    query.Open();
    return query.FieldByName(QStringLiteral("USABLE")).AsInteger() > 0;
}

std::optional<ComparedColumnTypes> comparedColumnTypes(TIBDatabase& db)
{
    TIBQuery query(&db);
    // The collation prefers the column's own over its domain's. CHARACTERS falls back to the field
    // length when no character length is set.
    query.SQL = {QStringLiteral(
        "SELECT TRIM(RF.RDB$FIELD_NAME) AS NAME, F.RDB$FIELD_TYPE AS FIELD_TYPE, "
        "COALESCE(F.RDB$FIELD_SCALE, 0) AS FIELD_SCALE, COALESCE(F.RDB$CHARACTER_SET_ID, 0) AS CHARSET, "
        "COALESCE(RF.RDB$COLLATION_ID, F.RDB$COLLATION_ID, 0) AS COLLATION_ID, "
        "COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH, 0) AS CHARACTERS "
        "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE RF.RDB$RELATION_NAME = :TABLE_NAME AND TRIM(RF.RDB$FIELD_NAME) IN (%1)")
                     .arg(comparedColumnLiterals())};
    query.ParamByName(QStringLiteral("TABLE_NAME")).SetAsString(kPrescriptionTable);
    ComparedColumnTypes types;
    std::array<bool, kKeyFieldCount> found {};
    for (query.Open(); !query.Eof(); query.Next()) {
        const QString name = query.FieldByName(QStringLiteral("NAME")).AsString();
        // The name decides the slot, so catalogue rows may come in any order. Each type is filed
        // under its field's index.
        for (const KeyColumn& column : kKeyColumns) {
            if (name != QLatin1String(column.column))
                continue;
            found[indexOf(column.field)] = true;
            types[indexOf(column.field)] = {query.FieldByName(QStringLiteral("FIELD_TYPE")).AsInteger(),
                query.FieldByName(QStringLiteral("FIELD_SCALE")).AsInteger(),
                query.FieldByName(QStringLiteral("CHARSET")).AsInteger(),
                query.FieldByName(QStringLiteral("COLLATION_ID")).AsInteger(),
                query.FieldByName(QStringLiteral("CHARACTERS")).AsInteger()};
        }
    }
    // If any compared column is absent, or the table is missing, this returns nothing at all
    // rather than an array with zeroed entries.
    if (std::find(found.begin(), found.end(), false) != found.end())
        return std::nullopt;
    return types;
}

bool prescriptionTableExists(TIBDatabase& db)
{
    TIBQuery query(&db);
    query.SQL
        = {QStringLiteral("SELECT COUNT(*) AS N FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :TABLE_NAME")};
    query.ParamByName(QStringLiteral("TABLE_NAME")).SetAsString(kPrescriptionTable);
    query.Open();
    return query.FieldByName(QStringLiteral("N")).AsInteger() > 0;
}

QString databaseCreationTime(TIBDatabase& db)
{
    TIBQuery query(&db);
    // The cast happens on the server, so the text is the engine's own rendering of the creation
    // timestamp rather than a client-side format.
    query.SQL
        = {QStringLiteral("SELECT CAST(MON$CREATION_DATE AS VARCHAR(40)) AS CREATED FROM MON$DATABASE")};
    query.Open();
    return query.FieldByName(QStringLiteral("CREATED")).AsString();
}

DatabaseIdentity databaseIdentity(TIBDatabase& db)
{
    DatabaseIdentity identity;
    // Through a server, the part of DatabaseName before the first colon is taken as the server:
    // "host:/data/x.fdb" gives "host".
    identity.server
        = db.throughServer() ? db.DatabaseName.section(QLatin1Char(':'), 0, 0) : QStringLiteral("(local)");
    identity.created = databaseCreationTime(db);
    if (db.throughServer()) {
        TIBQuery query(&db);
        query.SQL = {QStringLiteral("SELECT MON$DATABASE_NAME AS NAME FROM MON$DATABASE")};
        query.Open();
        identity.file = query.FieldByName(QStringLiteral("NAME")).AsString().trimmed();
    } else {
        // The engine names an embedded file by the path it was opened through, which for a
        // path with a colon is a temporary second name (TemporaryHardLink).
        const QFileInfo file(db.DatabaseName);
        // canonicalFilePath is empty when the file cannot be resolved, and the absolute path is
        // used then.
        identity.file
            = file.canonicalFilePath().isEmpty() ? file.absoluteFilePath() : file.canonicalFilePath();
    }
    return identity;
}
