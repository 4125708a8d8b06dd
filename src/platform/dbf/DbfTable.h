#pragma once

#include "platform/Error.h"
#include "platform/FileKind.h"
#include "platform/dbf/CodePage.h"
#include "platform/dbf/DbfText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QFile>
#include <QList>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace dbf_detail {
struct FieldDescriptor;
}

// One column of a table as its field descriptor gives it.
struct DbfField {
    QString name;
    char type = 'C';
    int offset = 0;  // from the start of the record; byte 0 is the deletion flag
    int length = 0;
    int decimals = 0;
    int nullBit = -1;  // Visual FoxPro: bit of _NullFlags that marks the value NULL
    int varLengthBit = -1;  // Visual FoxPro varchar: bit that says the last byte holds the length
    bool binary = false;  // Visual FoxPro: bytes are not translated
};

struct DbfReadOptions {
    // Code page of tables whose header carries no mark and that have no .CPG side file; empty:
    // code page 850 or Windows-1252, whichever reads the table's text as Portuguese.
    QByteArray unmarkedCodePage = {};
};

// A dBase III/IV, FoxPro 2.x or Visual FoxPro table file, read in large sequential blocks so
// that memory stays at one block whatever the size of the table.
//
// Opening checks the header, the field descriptors and the file size against the record
// count, so a truncated or overgrown file fails before its first record is used. The size
// must be exactly header + count * record length, optionally followed by one 0x1A end mark;
// anything else is damage, because a table read in part would hide rows.
//
// Every failure throws SourceError with a message, in Portuguese for the operator, that names
// the file and the problem; bytes and names from the file are shown with control characters
// escaped. A failure while the file is read is reported as a change (SourceErrorKind::
// ChangedTable) when the file is no longer what it was before it was opened: a table written
// in place or cut under the reader looks damaged, and is not.
class DbfTable {
public:
    explicit DbfTable(const QString& path, const DbfReadOptions& options = {});
    ~DbfTable();
    DbfTable(const DbfTable&) = delete;
    DbfTable& operator=(const DbfTable&) = delete;

    // The table file of tableName in folder: "<tableName>.dbf" in any mix of case. Empty when
    // there is none; throws SourceError when the folder does not exist or two files match.
    static QString findTableFile(const QString& folder, const QString& tableName);

    const QString& path() const { return path_; }
    quint8 version() const { return version_; }
    bool isVisualFoxPro() const;
    int headerLength() const { return headerLength_; }
    int recordLength() const { return recordLength_; }
    // Record slots in the file, deleted records included.
    qint64 recordCount() const { return recordCount_; }

    // The visible columns, in file order (the hidden _NullFlags column is left out).
    const QList<DbfField>& fields() const { return fields_; }
    // Case-insensitive; -1 when the table has no such column.
    int fieldIndex(QStringView name) const;

    const CodePage& codePage() const { return *codePage_; }
    // Where the code page came from, for diagnostics: the header mark, the .CPG side file or
    // the default for unmarked tables.
    const QString& codePageOrigin() const { return codePageOrigin_; }

    // The bytes of record index (0-based): deletion flag, then the fields. Valid until the next
    // call. Forward access reads each block once.
    const char* record(qint64 index);
    // The bytes of record index and of those after it that are read with it, one after the
    // other; count says how many (at least 1). Valid until the next call.
    const char* records(qint64 index, qint64& count);
    static bool isDeleted(const char* record) { return record[0] == '*'; }

    // Checks the deletion flag and every field of a record that is not deleted, as a reader
    // of its values would see them. Throws SourceError naming the record (1-based) and field.
    Q_ALWAYS_INLINE void checkRecord(const char* record, qint64 index) const
    {
        // It runs for every record of both tables: most have every checked field in its usual
        // form, which a few word operations a field tell. Any other record is looked at field by
        // field in file order, so that the first bad field is the one named.
        if (record[0] == '*' || (record[0] == ' ' && usualForms_ && hasUsualForms(record)))
            return;
        checkEveryField(record, index);
    }

    // Visual FoxPro NULL.
    bool isNull(const char* record, int field) const
    {
        const int bit = fields_[field].nullBit;
        return bit >= 0 && flagSet(record, bit);
    }
    // The field's bytes; for a Visual FoxPro varchar only its used part.
    QByteArrayView fieldBytes(const char* record, int field) const
    {
        const DbfField& f = fields_[field];
        QByteArrayView bytes(record + f.offset, f.length);
        if (f.varLengthBit >= 0 && flagSet(record, f.varLengthBit))
            bytes.truncate(std::min<qsizetype>(uchar(bytes.back()), f.length - 1));
        return bytes;
    }

    // The value as text: characters with trailing blanks removed (leading ones kept); numbers
    // (N, F, I, B, Y) in their plain form as dBase programs show them ("12" for 12.00, "12.5"
    // for 12.50, "" when blank); L as "T", "F" or ""; dates in the short date format of the
    // regional settings ("" when empty); memo references as "".
    QString text(int field, QByteArrayView bytes) const;
    // A character field that reads one character a byte (in a one-byte page, or binary bytes as
    // Latin-1): the bytes of the first maxLength characters of text(), which decodeCharacters
    // turns into them, so that no more is decoded than is kept; nullopt for other fields.
    std::optional<QByteArrayView> characterBytes(int field, QByteArrayView bytes, qsizetype maxLength) const
    {
        const DbfField& f = fields_[field];
        if ((f.type != 'C' && f.type != 'V') || !(f.binary || codePage_->isSingleByte()))
            return std::nullopt;
        const QByteArrayView used = dbftext::trimmedRight(bytes);
        return used.first(std::min(used.size(), maxLength));
    }
    // The characters of bytes characterBytes gave, one a byte, into out.
    void decodeCharacters(int field, QByteArrayView bytes, char16_t* out) const
    {
        if (fields_[field].binary)
            std::transform(bytes.begin(), bytes.end(), out, [](char c) { return char16_t(uchar(c)); });
        else
            codePage_->decodeInto(bytes, out);
    }
    // text() as a number when it is a plain whole number of at most nine digits, with a '-' in
    // front or not ("12", "-007"); nullopt for any other value, read then through text().
    std::optional<qint32> plainInteger(int field, QByteArrayView bytes) const;
    // The same of a field of a record: a number of up to eight bytes in the usual right-aligned
    // form is read as one word.
    std::optional<qint32> plainInteger(const char* record, int field) const
    {
        if (const int usual = usualNumberOf_[field]; usual >= 0 && usualNumbers_[usual].loadAt >= 0) {
            if (const quint64 digits = dbftext::zeroFilledDigits(usualNumbers_[usual].wordOf(record)))
                return dbftext::eightDigitsValue(digits);
        }
        return plainInteger(field, fieldBytes(record, field));
    }
    // The value of a D or T field, or of a C field holding a date in the regional format; a
    // null QDate when the field is empty. Throws SourceError for other fields and bad values.
    QDate date(int field, QByteArrayView bytes) const;

    // The same of a field of a record: a D field in the usual form is read as one word.
    QDate date(const char* record, int field) const
    {
        if (const int offset = usualDateOf_[field]; offset >= 0) {
            if (const quint64 parts = dbftext::storedDateParts(qFromLittleEndian<quint64>(record + offset)))
                return dateOfParts(parts);
        }
        return date(field, fieldBytes(record, field));
    }

    // What is wrong with a value as stored; empty when it reads correctly.
    QString problemWith(int field, QByteArrayView bytes) const;

    // Throws SourceError naming the file; a damaged table unless kind says otherwise.
    [[noreturn]] void fail(
        const QString& problem, SourceErrorKind kind = SourceErrorKind::DamagedTable) const;

    // Closes the file once every record has been read, and fails (ChangedTable) when the file
    // was written, cut, replaced or removed since before it was opened: what was read may then
    // mix old and new records.
    void finishReading();

    // What the file was before it was opened.
    const FileChangeIdentity& identityAtOpen() const { return identityAtOpen_; }
    // Throws SourceError (ChangedTable) when the file at path is no longer what identity says:
    // for a caller that acts on what it read and must know that it still stands.
    static void checkUnchanged(const QString& path, const FileChangeIdentity& identity);

private:
    // A bit of the record's _NullFlags column.
    bool flagSet(const char* record, int bit) const
    {
        return uchar(record[nullFlagsOffset_ + bit / 8]) >> (bit % 8) & 1;
    }

    void readHeader(const DbfReadOptions& options);
    void chooseCodePage(quint8 mark, const DbfReadOptions& options);
    void readFieldDescriptors(const QByteArray& header);
    // Appends the field the descriptor describes (the hidden _NullFlags column only sets where
    // the flags are); offset and nullFlagBits advance past it.
    void addField(const dbf_detail::FieldDescriptor& d, int index, bool extendedLengths, int& offset,
        int& nullFlagBits);
    void checkDescriptor(const dbf_detail::FieldDescriptor& d, int index, const DbfField& field) const;
    void checkSize();
    // The day storedDateParts read, by its Julian day as QDate counts it: no calendar lookup.
    static QDate dateOfParts(quint64 parts)
    {
        const int year = int(parts & 0xFFFF) * 100 + int(parts >> 16 & 0xFFFF);
        const int month = int(parts >> 32 & 0xFFFF);
        const int a = (14 - month) / 12;
        const qint64 y = qint64(year) + 4800 - a;
        const int m = month + 12 * a - 3;
        return QDate::fromJulianDay(
            int(parts >> 48) + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045);
    }
    void chooseUsualForms();
    void checkEveryField(const char* record, qint64 index) const;
    Q_ALWAYS_INLINE bool hasUsualForms(const char* record) const
    {
        for (const UsualNumber& n : usualNumbers_) {
            const bool usual = n.loadAt >= 0
                ? dbftext::zeroFilledDigits(n.wordOf(record)) != 0
                : dbftext::isBlanksThenDigits(QByteArrayView(record + n.offset, n.length));
            if (!usual)
                return false;
        }
        for (const int offset : usualDates_) {
            if (!dbftext::storedDateParts(qFromLittleEndian<quint64>(record + offset)))
                return false;
        }
        return true;
    }
    void chooseCodePageFromContents();

    QString path_;
    QFile file_;
    qint64 fileSize_ = 0;
    FileChangeIdentity identityAtOpen_;
    quint8 version_ = 0;
    int headerLength_ = 0;
    int recordLength_ = 0;
    qint64 recordCount_ = 0;
    QList<DbfField> fields_;
    // The fields whose bytes can be invalid, with what checkRecord needs of each side by side:
    // it runs for every record of both tables.
    struct FieldCheck {
        int field;
        int offset;
        int length;
        int nullBit;
        int varLengthBit;
        char type;
    };
    std::vector<FieldCheck> checkedFields_;
    // The usual forms of the checked fields: a number right-aligned as blanks then digits, a date
    // as the digits of a real day. A number of up to eight bytes is read as one word loaded at
    // loadAt, moved up by shift bits, its bytes outside the field masked off by keep and replaced
    // by blanks.
    struct UsualNumber {
        int offset;
        int length;
        int loadAt = -1;  // none: the field is tested byte by byte
        int shift = 0;
        quint64 keep = 0;
        quint64 blanks = 0;

        quint64 wordOf(const char* record) const
        {
            return (qFromLittleEndian<quint64>(record + loadAt) << shift & keep) | blanks;
        }
    };
    std::vector<UsualNumber> usualNumbers_;  // of the numbers without null or length bits
    std::vector<int> usualNumberOf_;  // by field: its place in usualNumbers_, or -1
    std::vector<int> usualDates_;  // offsets
    std::vector<int> usualDateOf_;  // by field: the offset of a date without a null bit, or -1
    bool usualForms_ = false;  // every checked field has one
    int nullFlagsOffset_ = -1;
    int nullFlagsLength_ = 0;
    std::unique_ptr<CodePage> codePage_;
    QString codePageOrigin_;
    bool readFromContents_ = false;

    QByteArray block_;
    qint64 blockFirst_ = 0;
    qint64 blockCount_ = 0;
};
