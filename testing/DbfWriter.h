#pragma once

#include "platform/SingleByteCodePage.h"
#include "platform/dbf/CodePage.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringEncoder>
#include <QStringList>

#include <functional>
#include <memory>

struct DbfFieldDefinition {
    QString name;  // at most 10 ASCII characters
    char type = 'C';
    int length = 0;  // 0: the type's own width (D, T, B, Y 8; L 1; I 4; M 10, or 4 in Visual FoxPro)
    int decimals = 0;
    quint8 flags = 0;  // Visual FoxPro field flags: 0x01 hidden, 0x02 nullable, 0x04 binary
};

struct DbfWriteOptions {
    quint8 version = 0x03;  // 0x03 dBase III, 0x30 Visual FoxPro (with the backlink), 0xF5 FoxPro 2.x...
    quint8 codePageMark = 0;  // header byte 29
    QByteArray codePage = {};  // for C values; empty: the page the mark names, or the unmarked default
    bool endMarker = true;  // the 0x1A after the last record
    QDate lastUpdate = {};  // null: today
};

// Writes a table file, for tests, benchmarks and demonstration data; the shipped program never
// writes tables. Rows are buffered and written in large blocks; the record count goes into the
// header when the table is finished.
// Values are written as given, without checking that they read back (a bad date stays bad), so
// damaged tables can be made on purpose. Throws Exception on I/O errors and on values that do
// not fit their field.
class DbfWriter {
public:
    DbfWriter(
        const QString& path, const QList<DbfFieldDefinition>& fields, const DbfWriteOptions& options = {});
    // Finishes the table when finish() was not called, without reporting errors.
    ~DbfWriter();
    DbfWriter(const DbfWriter&) = delete;
    DbfWriter& operator=(const DbfWriter&) = delete;

    int headerLength() const { return headerLength_; }
    int recordLength() const { return recordLength_; }

    // One value per field, in field order, as text: C as is; N and F right-aligned; D as
    // "YYYYMMDD"; L as "T", "F" or ""; I, B and Y as numbers; T as "YYYY-MM-DDTHH:MM:SS"; the
    // _NullFlags column (type 0) as an unsigned number. Missing values are blank.
    void addRow(const QStringList& values, bool deleted = false);
    // A record exactly as it goes into the file: deletion flag, then the fields.
    void addRecord(QByteArrayView record);
    void finish();

private:
    struct Column {
        DbfFieldDefinition definition;
        int offset = 0;
    };

    void flush();
    QByteArray encoded(const QString& value);

    QFile file_;
    QList<Column> columns_;
    DbfWriteOptions options_;
    std::unique_ptr<SingleByteCodePage> page_;
    QStringEncoder encoder_;
    int headerLength_ = 0;
    int recordLength_ = 1;
    qint64 count_ = 0;
    QByteArray buffer_;
    bool finished_ = false;
};

// Runs write, which writes the file at path in place, then sets the file's modification time
// back to what it was to the last digit, as a program that hides its writes leaves it. Throws
// Exception when the time cannot be read or set.
void writeKeepingModificationTime(const QString& path, const std::function<void()>& write);
