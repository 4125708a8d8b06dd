/*
 * Writes a dBase or Visual FoxPro table file for tests. The constructor resolves a code page,
 * gives each field its offset in the record, and writes a header whose record count is still zero.
 * addRecord appends ready-made records and addRow formats text values field by field; both append
 * to one buffer that is written out once it reaches kFlushBytes. finish writes the optional end
 * marker, flushes, puts the record count at byte 4 and closes the file; the destructor calls it if
 * the caller did not. writeKeepingModificationTime runs a write, then restores the file's earlier
 * modification time.
 */
#include "testing/DbfWriter.h"

#include "platform/Clock.h"
#include "platform/Error.h"

#include <QDateTime>
#include <QDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

// The buffer is reserved one record beyond this threshold, so a record appended just below it
// never makes the buffer grow.
constexpr qsizetype kFlushBytes = 1024 * 1024;
// Visual FoxPro headers carry this many extra bytes after the field terminator; they are left as
// zeros.
constexpr int kBacklinkLength = 263;
constexpr qint64 kJulianDayOfEpoch = 2440588;  // 1970-01-01

// These versions select the Visual FoxPro layout: field offsets and flags in the descriptors, the
// backlink area and 4-byte memo pointers.
bool isVisualFoxPro(quint8 version) { return version == 0x30 || version == 0x31 || version == 0x32; }

int defaultLength(char type, bool foxPro)
{
    switch (type) {
    case 'D':
    case 'T':
    case 'B':
    case 'Y':
        return 8;
    case 'L':
        return 1;
    case 'I':
        return 4;
    case 'M':
    case 'G':
    case 'P':
        // Memo-like fields hold a 4-byte binary pointer in Visual FoxPro and a 10-character
        // pointer in dBase.
        return foxPro ? 4 : 10;
    case 'W':
        return 4;
    default:
        // A result of 0 means the type has no fixed length, so such a field declared with length 0
        // fails the constructor's check.
        return 0;
    }
}

template <typename T> void putLittleEndian(char* out, T value) { qToLittleEndian(value, out); }

}  // namespace

DbfWriter::DbfWriter(
    const QString& path, const QList<DbfFieldDefinition>& fields, const DbfWriteOptions& options)
    : file_(path), options_(options)
{
    const bool foxPro = isVisualFoxPro(options_.version);
    // The code page is resolved in order: the explicit option, then the page of the language
    // driver mark, then kUnmarkedTableCodePage.
    QByteArray codePage = options_.codePage;
    if (codePage.isEmpty())
        codePage = codePageForLanguageDriver(options_.codePageMark);
    if (codePage.isEmpty())
        codePage = kUnmarkedTableCodePage;
    // The reader's own tables first: a Qt without ICU (Windows) has no converter for 850 or 1252.
    page_ = SingleByteCodePage::create(codePage);
    if (!page_) {
        encoder_ = QStringEncoder(codePage.constData());
        if (!encoder_.isValid())
            throw Exception(
                QStringLiteral("Code page %1 is not supported").arg(QString::fromLatin1(codePage)));
    }

    // The definition is copied, so filling in a default length does not change the caller's list.
    for (DbfFieldDefinition definition : fields) {
        if (definition.length == 0)
            definition.length = defaultLength(definition.type, foxPro);
        // The name must fit the 11-byte name slot with a zero after it, and the length must fit 16
        // bits split over bytes 16 and 17.
        if (definition.length <= 0 || definition.length > 0xFFFF || definition.name.isEmpty()
            || definition.name.size() > 10)
            throw Exception(QStringLiteral("Field %1 cannot be written (length %2)")
                                .arg(definition.name)
                                .arg(definition.length));
        // The offset is the record length before this field is added. With a running length L,
        // fields of 10 and 8 bytes get offsets L and L+10.
        columns_.append({definition, recordLength_});
        recordLength_ += definition.length;
    }
    if (recordLength_ > 0xFFFF)
        throw Exception(QStringLiteral("Records of %1 bytes do not fit a table").arg(recordLength_));
    // Three fields give 32+96+1 = 129 bytes in dBase, and 129+263 = 392 in Visual FoxPro.
    headerLength_ = 32 + 32 * int(columns_.size()) + 1 + (foxPro ? kBacklinkLength : 0);

    QByteArray header(headerLength_, '\0');
    const QDate date = options_.lastUpdate.isValid() ? options_.lastUpdate : today();
    header[0] = char(options_.version);
    // A year is stored as its distance from 1900, so only years 1900 to 2155 fit the byte.
    header[1] = char(date.year() - 1900);
    header[2] = char(date.month());
    header[3] = char(date.day());
    putLittleEndian(header.data() + 8, quint16(headerLength_));
    putLittleEndian(header.data() + 10, quint16(recordLength_));
    header[29] = char(options_.codePageMark);
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        const Column& column = columns_[i];
        char* d = header.data() + 32 + 32 * i;
        const QByteArray name = column.definition.name.toLatin1();
        std::memcpy(d, name.constData(), size_t(name.size()));
        d[11] = column.definition.type;
        if (foxPro)
            putLittleEndian(d + 12, quint32(column.offset));
        // Long character fields keep the high byte of their length in the decimal count.
        d[16] = char(column.definition.length & 0xFF);
        // A character field of 300 bytes stores 300 & 0xFF = 44 in byte 16 and 300 >> 8 = 1 in
        // byte 17.
        d[17] = char(
            column.definition.type == 'C' ? column.definition.length >> 8 : column.definition.decimals);
        d[18] = char(foxPro ? column.definition.flags : 0);
    }
    header[32 + 32 * columns_.size()] = '\x0D';

    // Truncate replaces any earlier file at the path. A short header write counts as a failure
    // just as a failed open does.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate) || file_.write(header) != header.size())
        throw Exception(QStringLiteral("Cannot write table file %1: %2")
                            .arg(QDir::toNativeSeparators(path), file_.errorString()));
    buffer_.reserve(kFlushBytes + recordLength_);
}

QByteArray DbfWriter::encoded(const QString& value)
{
    if (!page_)
        return encoder_.encode(value);
    QByteArray bytes;
    // A negative result means the whole text was encoded; otherwise the page could not map some
    // character.
    if (page_->encode(value, bytes) < 0)
        return bytes;
    // A character the page lacks becomes '?', as a converter writes it.
    QString replaced = value;
    // Each character is encoded on its own; any that the page reports it cannot map is replaced,
    // and the whole text is then encoded again.
    for (QChar& c : replaced) {
        QByteArray one;
        if (page_->encode(QStringView(&c, 1), one) >= 0)
            c = u'?';
    }
    page_->encode(replaced, bytes);
    return bytes;
}

DbfWriter::~DbfWriter()
{
    // A failure here is swallowed because a destructor must not throw; call finish explicitly to
    // see write errors.
    if (!finished_) {
        try {
            finish();
        } catch (...) {
        }
    }
}

void DbfWriter::addRecord(QByteArrayView record)
{
    // The record must have exactly the record length, deletion byte included; it is copied as it
    // is.
    if (record.size() != recordLength_)
        throw Exception(QStringLiteral("A record of %1 bytes does not fit records of %2 bytes")
                            .arg(record.size())
                            .arg(recordLength_));
    buffer_.append(record);
    ++count_;
    if (buffer_.size() >= kFlushBytes)
        flush();
}

void DbfWriter::addRow(const QStringList& values, bool deleted)
{
    // The record starts at the buffer's current end. If a value is too long, tooLong cuts the
    // buffer back to this point, so no partial record stays behind and count_ is not raised.
    const qsizetype start = buffer_.size();
    // Everything starts as spaces, so a field the switch does not write stays blank. A column
    // beyond the end of values gets the empty text.
    buffer_.append(recordLength_, ' ');
    char* record = buffer_.data() + start;
    record[0] = deleted ? '*' : ' ';

    for (qsizetype i = 0; i < columns_.size(); ++i) {
        const DbfFieldDefinition& definition = columns_[i].definition;
        char* out = record + columns_[i].offset;
        const QString value = i < values.size() ? values[i] : QString();
        const auto tooLong = [&](qsizetype size) {
            buffer_.truncate(start);
            return Exception(QStringLiteral("Value \"%1\" (%2 bytes) does not fit field %3 of %4 bytes")
                                 .arg(value)
                                 .arg(size)
                                 .arg(definition.name)
                                 .arg(definition.length));
        };
        switch (definition.type) {
        case 'C':
        case 'V':
        case 'D': {
            // Pure ASCII text skips the code page, since its Latin-1 bytes are the same in any
            // single-byte page.
            const bool ascii
                = std::all_of(value.begin(), value.end(), [](QChar c) { return c.unicode() < 0x80; });
            const QByteArray bytes = ascii ? value.toLatin1() : encoded(value);
            // The limit applies to the encoded bytes, not the characters.
            if (bytes.size() > definition.length)
                throw tooLong(bytes.size());
            std::memcpy(out, bytes.constData(), size_t(bytes.size()));
            break;
        }
        case 'N':
        case 'F': {
            // Numbers are aligned to the right: "12.5" in an 8-byte field becomes four spaces and
            // then "12.5".
            const QByteArray bytes = value.trimmed().toLatin1();
            if (bytes.size() > definition.length)
                throw tooLong(bytes.size());
            std::memcpy(out + definition.length - bytes.size(), bytes.constData(), size_t(bytes.size()));
            break;
        }
        case 'L':
            out[0] = value.isEmpty() ? ' ' : value.at(0).toLatin1();
            break;
        case 'I':
            // Text that does not read as an integer gives 0.
            putLittleEndian(out, qint32(value.toInt()));
            break;
        case 'B': {
            const double number = value.toDouble();
            quint64 raw;
            std::memcpy(&raw, &number, sizeof raw);
            putLittleEndian(out, raw);
            break;
        }
        case 'Y':
            // Currency is stored in ten-thousandths, rounded: "1.23456" gives 12345.6, which
            // becomes 12346.
            putLittleEndian(out, qint64(std::llround(value.toDouble() * 10000)));
            break;
        case 'T': {
            std::memset(out, 0, 8);
            // The field holds the Julian day and the milliseconds since midnight. Text that does
            // not parse leaves eight zero bytes.
            const QDateTime moment = QDateTime::fromString(value, Qt::ISODateWithMs);
            if (moment.isValid()) {
                putLittleEndian(out, quint32(moment.date().toJulianDay()));
                putLittleEndian(out + 4, quint32(moment.time().msecsSinceStartOfDay()));
            }
            break;
        }
        case '0': {
            // The number is written little-endian, one byte per byte of the field length; bytes
            // beyond the eighth come out zero once the shifts have used up the value.
            quint64 bits = value.toULongLong();
            for (int b = 0; b < definition.length; ++b, bits >>= 8)
                out[b] = char(bits & 0xFF);
            break;
        }
        default:
            // Memo-like references: blank pointers in dBase, zero pointers in Visual FoxPro.
            if (definition.length == 4)
                std::memset(out, 0, 4);
            break;
        }
    }
    ++count_;
    if (buffer_.size() >= kFlushBytes)
        flush();
}

void DbfWriter::flush()
{
    if (!buffer_.isEmpty() && file_.write(buffer_) != buffer_.size())
        throw Exception(QStringLiteral("Cannot write table file %1: %2")
                            .arg(QDir::toNativeSeparators(file_.fileName()), file_.errorString()));
    // Resizing to zero keeps the reserved capacity for the records that follow.
    buffer_.resize(0);  // keeps the capacity
}

void DbfWriter::finish()
{
    if (finished_)
        return;
    // The flag is set before any work, so a finish that throws is not run again by the destructor.
    finished_ = true;
    if (options_.endMarker)
        buffer_.append('\x1A');
    flush();
    char count[4];
    // The count replaces the zero left in bytes 4 to 7 of the header.
    putLittleEndian(count, quint32(count_));
    if (!file_.seek(4) || file_.write(count, 4) != 4 || !file_.flush())
        throw Exception(QStringLiteral("Cannot write table file %1: %2")
                            .arg(QDir::toNativeSeparators(file_.fileName()), file_.errorString()));
    file_.close();
}

void writeKeepingModificationTime(const QString& path, const std::function<void()>& write)
{
    const std::filesystem::path file(path.toStdU16String());
    std::error_code error;
    const std::filesystem::file_time_type before = std::filesystem::last_write_time(file, error);
    // If the earlier time cannot be read, write never runs and the error below is raised.
    if (!error) {
        write();
        std::filesystem::last_write_time(file, before, error);
    }
    // The time is read back to confirm it really returned to its earlier value; this last read has
    // no error code and throws by itself if it fails.
    if (error || std::filesystem::last_write_time(file) != before)
        throw Exception(QStringLiteral("Cannot set the modification time of %1 back: %2")
                            .arg(QDir::toNativeSeparators(path), QString::fromStdString(error.message())));
}
