#pragma once

// The destination's prescription headers, CAB_RECEITAOFTALMOLOGICA, as the run deletes from it:
// its name, the five columns a delete compares with a record's key, the conditions and the
// parameter declarations built from them, the binding of a key to a statement's parameters (by
// name), and what the catalogue says about the table and the database that holds it. Every
// statement of the run on this table is written and bound through here.

#include "correction/PrescriptionKey.h"
#include "platform/db/SqlText.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

class TIBDatabase;
class TIBParam;
class TIBQuery;

inline const QString kPrescriptionTable = QStringLiteral("CAB_RECEITAOFTALMOLOGICA");

// One compared column: the key field it compares, the column, the parameter its value goes in,
// and how a record's key sets that parameter.
struct KeyColumn {
    KeyField field;
    const char* column;
    const char* parameter;
    void (*bind)(TIBParam& parameter, const PrescriptionKey& key);

    QString name() const { return QLatin1String(column); }
};
// In the order of the delete's conditions (the key's order).
const std::array<KeyColumn, kKeyFieldCount>& keyColumns();
const KeyColumn& keyColumn(KeyField field);

// The five conditions joined by AND, each against its parameter with the suffix added to its
// name ("" for the record-by-record statement, "_3" for the third record of a batch).
QString deleteConditions(const QString& parameterSuffix = {});
// A block's declarations of those parameters, typed like the compared columns so that each
// value is converted and compared exactly as in the plain delete.
QStringList deleteParameterDeclarations(const QString& parameterSuffix = {});
// The name of a compared column's parameter with a suffix ("PDATARECEITA_3").
QString keyParameterName(const KeyColumn& column, const QString& parameterSuffix = {});

// The key parameters of one statement (or of one record's slot in a batch), found once by name.
class KeyBinding {
public:
    KeyBinding(TIBQuery& query, const QString& parameterSuffix = {});

    void bind(const PrescriptionKey& key) const;
    // The same with the texts referred to rather than copied, for a statement run straight
    // after: key must stay as it is until then.
    void bindInPlace(const PrescriptionKey& key) const;
    // Every parameter NULL: a slot that carries no record.
    void clear() const;

private:
    std::array<TIBParam*, kKeyFieldCount> parameters_ {};
};

// A column of the table as the restore script carries it.
struct TableColumn {
    QString name;
    ColumnKind kind;
    // Of an array's elements (kind Array).
    ColumnKind elementKind = ColumnKind::Text;
    bool operator==(const TableColumn&) const = default;
};

// Whether the destination has the table at all.
bool prescriptionTableExists(TIBDatabase& db);

// The stored columns of the table in position order (computed columns have no stored value and
// are left out). Throws Exception when the table is missing or holds a column the restore script
// cannot carry.
QList<TableColumn> prescriptionColumns(TIBDatabase& db);
// The columns that tell one row from another: the table's primary key, or, without one, the
// five compared columns.
QStringList prescriptionKeyColumns(TIBDatabase& db);
// Whether an active unique index (primary key, unique constraint or index) of the table has
// only columns among the five compared ones: then a delete matches one row at most.
bool deleteMatchesOneRowAtMost(TIBDatabase& db);
// The declared lengths of the compared text columns, added up (0 when the table is missing).
int comparedTextBytes(TIBDatabase& db);

// Whether the engine can look up the delete's rows through an index, or must read the whole
// table for each record: true when an active index of the table has one of the five compared
// columns as its first segment. The optimizer matches an equality on a column against an
// index's leading segment (a compound index serves through its leading segments, ascending or
// descending alike); an inactive index is not maintained, and an expression index has no
// segment and serves only a condition on its very expression, never a plain column.
bool deleteCanUseIndex(TIBDatabase& db);

// A compared column as the catalogue declares it: what decides how its values compare.
struct ComparedColumnType {
    int fieldType = 0;  // RDB$FIELD_TYPE
    int scale = 0;
    int characterSet = 0;  // 0 (NONE) when the catalogue leaves it unset
    int collation = 0;  // the column's own, else its domain's
    int characterLength = 0;  // of a text column
};
// The five compared columns in key order (indexOf(KeyField)); none when the table or one of them is
// missing (the delete itself then says so).
using ComparedColumnTypes = std::array<ComparedColumnType, kKeyFieldCount>;
std::optional<ComparedColumnTypes> comparedColumnTypes(TIBDatabase& db);

// The destination database itself, as the engine tells it from any other: what a restore file
// records of the database it was made on.
struct DatabaseIdentity {
    QString server;  // "(local)" for a database opened in embedded mode
    // The database file as the engine names it through a server (MON$DATABASE_NAME), the
    // canonical path of an embedded one.
    QString file;
    QString created;  // MON$DATABASE.MON$CREATION_DATE as text: a copy keeps it, a restore does not
};
DatabaseIdentity databaseIdentity(TIBDatabase& db);
// Only the creation time, as databaseIdentity() gives it.
QString databaseCreationTime(TIBDatabase& db);
