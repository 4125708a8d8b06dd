#pragma once

// A row as the engine left it in a statement's output message, read value by value with no
// QVariant or QString each: a run that keeps its deleted rows reads tens of thousands of them.

#include <QByteArray>
#include <QByteArrayView>
#include <QVariant>
#include <QtGlobal>
#include <cstddef>
#include <cstring>

namespace ib_detail {

// Where one value lives in a message buffer, read once from the metadata: every call into
// the client library costs, and a run executes the same statement many thousand times.
struct SlotLayout {
    unsigned type = 0;  // without the nullable bit
    unsigned length = 0;
    int scale = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

}  // namespace ib_detail

class TIBQuery;

// Valid until its query runs, fetches or closes again.
class TIBRawRow {
public:
    TIBRawRow(
        const TIBQuery& query, const unsigned char* data, const ib_detail::SlotLayout* layout, int count)
        : query_(&query), data_(data), slots_(layout), count_(count)
    {
    }

    int size() const { return count_; }
    // The engine's type of the value (SQL_TEXT, SQL_LONG ... of ibase.h), its length and scale.
    const ib_detail::SlotLayout& slot(int index) const { return slots_[index]; }
    bool isNull(int index) const
    {
        short flag;
        std::memcpy(&flag, data_ + slots_[index].nullOffset, sizeof flag);
        return flag != 0;
    }
    // The value's bytes in the message.
    const unsigned char* at(int index) const { return data_ + slots_[index].offset; }
    // A SMALLINT, INTEGER or BIGINT value without scale.
    qint64 integer(int index) const;
    // A CHAR or VARCHAR value's bytes as the engine sent them (a CHAR's padding included).
    QByteArrayView text(int index) const;
    // A DATE value: the engine's day number (0 is 17 November 1858).
    qint32 date(int index) const;
    // The content of a BLOB value, read through the query's attachment and transaction.
    QByteArray blob(int index) const;
    // An array's value (an ArrayValue; null for NULL), read the same way.
    QVariant array(int index) const;

private:
    const TIBQuery* query_;
    const unsigned char* data_;
    const ib_detail::SlotLayout* slots_;
    int count_;
};
