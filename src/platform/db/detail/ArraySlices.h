#pragma once

// Internal to the database layer: an array column's value travels apart from its row, like a
// BLOB's, by an ID. Its elements are read and written as one slice through the attachment,
// described by an SDL built from the catalogue's description of the column.

#include "platform/db/ArrayValue.h"

#include <firebird/Interface.h>

#include <QHash>
#include <QString>

class TIBDatabase;
class TIBTransaction;

namespace ib_detail {

// An array column as the catalogue describes it.
struct ArrayShape {
    QString relation;
    QString field;
    int fieldType = 0;  // RDB$FIELDS.RDB$FIELD_TYPE of an element
    int scale = 0;
    int length = 0;  // of a text element, in characters
    int charset = 0;  // of a text element
    QList<QPair<int, int>> bounds {};
};

// The shapes of the array columns a query meets, looked up once each.
class ArrayShapes {
public:
    const ArrayShape& of(
        TIBDatabase& db, TIBTransaction& transaction, const char* relation, const char* field);

private:
    QHash<QString, ArrayShape> shapes_;
};

// The slice description of every element of the array, in row order.
QByteArray sliceDescription(const ArrayShape& shape);

// The array with this ID, whole. Throws DatabaseError.
ArrayValue readArray(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
    const ArrayShape& shape, const ISC_QUAD& id);
// Stores a new array and returns its ID. Throws DatabaseError when the value's bounds are not the
// column's or an element does not fit its type.
ISC_QUAD writeArray(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
    const ArrayShape& shape, const ArrayValue& value);

}  // namespace ib_detail
