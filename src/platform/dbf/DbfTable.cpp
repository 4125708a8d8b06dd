/*
 * Reads a dBase or Visual FoxPro table one block of records at a time and turns field bytes into
 * text, numbers and dates. The constructor refuses non-regular files and takes the file's change
 * identity. It then reads the header and picks the code page from a .cpg side file, the header
 * mark, the caller's choice or the table's contents. It builds fields_ with the checks and
 * fast-path layouts for them, then matches the file size to the announced records. Callers fetch
 * records through record() or records(), which share one cached block, validate them with
 * checkEveryField, and convert fields with text(), plainInteger() and date(). Errors are thrown as
 * SourceError: fail() reports a changed table instead of damage when the file no longer matches
 * its identity at open, and finishReading() closes the file and makes the same check.
 */
#include "platform/dbf/DbfTable.h"

#include "platform/dbf/DbfText.h"
#include "platform/dbf/detail/FieldDescriptors.h"

#include "platform/Error.h"
#include "platform/FileKind.h"
#include "platform/FormatSettings.h"
#include "platform/Signals.h"

#include <QDir>
#include <QFileInfo>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace dbftext;
using namespace dbf_detail;

namespace {

// Big enough that reading costs a handful of system calls per table, small enough that a
// large prescription table never sits in memory.
constexpr qint64 kBlockBytes = 4 * 1024 * 1024;
// Day-number bounds for 'T' fields in problemWith: a stored day outside them is reported as an
// invalid date and time.
constexpr qint64 kFirstJulianDay = 1721426;  // 0001-01-01
constexpr qint64 kLastJulianDay = 5373484;  // 9999-12-31
// problemWith accepts a time of exactly this many milliseconds; storedDateTime then rounds it to
// 86400 seconds and carries it into the next day.
constexpr qint64 kMillisecondsPerDay = 86400000;

// Little-endian, as header numbers and binary fields are stored: bytes 0x34 0x12 give 0x1234. Each
// byte goes through uchar first so that a byte above 0x7F is not sign-extended into the high bits.
quint16 readU16(const char* p) { return quint16(uchar(p[0]) | uchar(p[1]) << 8); }

// Reads four little-endian bytes; callers must have at least four bytes at p.
quint32 readU32(const char* p)
{
    return quint32(uchar(p[0])) | quint32(uchar(p[1])) << 8 | quint32(uchar(p[2])) << 16
        | quint32(uchar(p[3])) << 24;
}

// The low word comes first: bytes 0..3 form the low 32 bits, bytes 4..7 the high.
quint64 readU64(const char* p) { return quint64(readU32(p)) | quint64(readU32(p + 4)) << 32; }

bool isEmptyDate(QByteArrayView bytes)
{
    // After trimmed(), a field of only blanks leaves nothing, and all_of holds on an empty range,
    // so it counts as empty, as does "00000000".
    const QByteArrayView core = trimmed(bytes);
    return std::all_of(core.begin(), core.end(), [](char c) { return c == '0'; });
}

// storedDateParts gives 0 for bytes that are no stored date and a nonzero value for one that is.
inline bool isValidStoredDate(QByteArrayView bytes) { return storedDateParts(bytes) != 0; }

// "-" and one to nine digits: a value no 32-bit number overflows on.
std::optional<qint32> plainWholeNumber(QByteArrayView text)
{
    const bool negative = !text.isEmpty() && text[0] == '-';
    const QByteArrayView digits = text.sliced(negative ? 1 : 0);
    // A leading "+" or blank, a lone "-" or a tenth digit give nullopt. Example: "-42" builds 4,
    // then 42, and returns -42.
    if (digits.isEmpty() || digits.size() > 9)
        return std::nullopt;
    qint32 value = 0;
    for (const char c : digits) {
        if (!isDigit(c))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

bool isEmptyDateTime(QByteArrayView bytes)
{
    // A field of blanks, or one whose first four bytes (the day) are zero, holds no date and time;
    // the time bytes are then not looked at.
    return std::all_of(bytes.begin(), bytes.end(), isBlank) || readU32(bytes.data()) == 0;
}

// Rounded to the second: some writers store a time one millisecond short of it.
std::pair<QDate, QTime> storedDateTime(QByteArrayView bytes)
{
    // Bytes 0..3 hold the day number and bytes 4..7 the milliseconds since midnight; adding 500
    // rounds to the nearest second. Example: 86399999 ms gives (86399999 + 500) / 1000 = 86400
    // seconds, which becomes second 0 of the following day.
    qint64 day = readU32(bytes.data());
    qint64 seconds = (qint64(readU32(bytes.data() + 4)) + 500) / 1000;
    if (seconds >= 86400) {
        seconds -= 86400;
        ++day;
    }
    return {QDate::fromJulianDay(day), QTime(0, 0).addSecs(int(seconds))};
}

// The stored value is the amount times 10000. Example: -12345 has magnitude 12345, whole part "1"
// and fraction 2345, giving "-1.2345"; 15000 gives the fraction "5000", trimmed to "1.5".
QString currencyText(qint64 scaled)
{
    const bool negative = scaled < 0;
    // Negating in unsigned arithmetic keeps the smallest qint64 in range: its magnitude, 2^63,
    // fits a quint64 where -scaled would overflow.
    const quint64 magnitude = negative ? 0 - quint64(scaled) : quint64(scaled);
    QString text = QString::number(magnitude / 10000);
    quint64 fraction = magnitude % 10000;
    if (fraction != 0) {
        QString digits = QString::number(fraction).rightJustified(4, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += QLatin1Char('.') + digits;
    }
    return negative ? QLatin1Char('-') + text : text;
}

// "1 byte", "2 bytes".
QString bytesText(qint64 count)
{
    return count == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(count);
}

// Fixed notation with the fewest digits that read back as the same double; "0" for -0.
QString plainDouble(double value)
{
    // The comparison is true for -0 as well as +0. Infinities and NaN skip the shortest fixed form
    // and take QString::number's default form.
    if (value == 0)
        return QStringLiteral("0");
    if (!std::isfinite(value))
        return QString::number(value);
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

// Throws a ChangedTable SourceError. The constructor, fail(), finishReading() and checkUnchanged()
// end here when the file no longer matches.
[[noreturn]] void failChanged(const QString& path)
{
    throw SourceError(QStringLiteral("A tabela %1 foi alterada por outro programa enquanto era usada")
                          .arg(printablePath(path)),
        SourceErrorKind::ChangedTable);
}

// Version bytes 0x30, 0x31 and 0x32 switch on the Visual FoxPro rules in addField and
// checkDescriptor: the binary flag, the _NullFlags bits, leaving out fields with flag 0x01, and
// the displacement check.
bool isVisualFoxProVersion(quint8 version) { return version == 0x30 || version == 0x31 || version == 0x32; }

// Opening a FIFO for reading waits for a writer, maybe forever, and a device reads a stream:
// neither is a table, so they are refused before the open.
void refuseNonRegular(const QString& path)
{
    const FileKind kind = fileKind(path);
    if (kind == FileKind::Directory || kind == FileKind::Other)
        throw SourceError(QStringLiteral("%1 não é um arquivo de tabela: é %2")
                              .arg(printablePath(path), describeNonRegular(path)),
            SourceErrorKind::UnsupportedFormat);
}

}  // namespace

DbfTable::DbfTable(const QString& path, const DbfReadOptions& options) : path_(path), file_(path)
{
    refuseNonRegular(path_);
    // Before the open: a file replaced between the two is then seen as changed.
    identityAtOpen_ = fileChangeIdentity(path_);
    // Unbuffered, since records() reads whole blocks into block_ itself.
    if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw SourceError(QStringLiteral("Não foi possível abrir o arquivo de tabela %1: %2")
                              .arg(printablePath(path_), file_.errorString()),
            SourceErrorKind::ReadError);
    fileSize_ = file_.size();
    // A size other than the one in the identity means the file changed between taking the identity
    // and opening it.
    if (fileSize_ != identityAtOpen_.size)
        failChanged(path_);
    // The order matters: readHeader sets the lengths and fields that checkSize uses, and the
    // contents sample reads records, which needs a size already checked against recordCount_.
    readHeader(options);
    checkSize();
    if (readFromContents_)
        chooseCodePageFromContents();
}

void DbfTable::chooseCodePageFromContents()
{
    // A sample from the start of the table: enough text to tell the pages apart, at a bounded
    // cost on large tables.
    ByteCounts counts {};
    // The sample is the same count that records() loads for a block starting at record 0, so the
    // choice costs one block read. Example: records of 200 bytes give 4194304 / 200 = 20971
    // records, or fewer when the table has fewer; the max with 1 keeps one record if a record is
    // larger than a block.
    const qint64 sample = std::min(recordCount_, std::max<qint64>(1, kBlockBytes / recordLength_));
    for (qint64 i = 0; i < sample; ++i) {
        const char* row = record(i);
        // Deleted rows are skipped, and only non-binary 'C' fields are counted: the text the code
        // page will decode.
        if (isDeleted(row))
            continue;
        for (const DbfField& field : fields_) {
            if (field.type != 'C' || field.binary)
                continue;
            const auto* bytes = reinterpret_cast<const uchar*>(row + field.offset);
            for (int b = 0; b < field.length; ++b)
                ++counts[bytes[b]];
        }
    }
    const ContentsReading reading = readingFromContents(counts);
    // The page is made again only when the contents chose the other reading.
    if (reading.name != codePage_->name())
        codePage_ = CodePage::create(reading.name);
    // The origin written by chooseCodePage is kept, and the two scores are added to it so that a
    // report shows how close the choice was.
    codePageOrigin_
        += QStringLiteral(", escolhida pelo conteúdo (letras do português: %1 lendo em IBM850, %2 "
                          "lendo em windows-1252)")
               .arg(reading.score850)
               .arg(reading.score1252);
}

DbfTable::~DbfTable() = default;

// Matches tableName plus ".dbf" case-insensitively among files, hidden and system ones included.
// No match gives an empty string. Two matches, such as "A.DBF" and "a.dbf" on a case-sensitive
// file system, throw, since either could be the table. An empty or absent folder throws
// MissingFolder.
QString DbfTable::findTableFile(const QString& folder, const QString& tableName)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        throw SourceError(QStringLiteral("Pasta %1 não encontrada").arg(printablePath(folder)),
            SourceErrorKind::MissingFolder);
    const QString wanted = tableName + QLatin1String(".dbf");
    QStringList matches;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            matches << name;
    }
    if (matches.size() > 1)
        throw SourceError(
            QStringLiteral("A pasta %1 tem mais de um arquivo da tabela %2: %3")
                .arg(printablePath(folder), tableName, printableText(matches.join(QLatin1String(", ")))),
            SourceErrorKind::UnsupportedFormat);
    return matches.isEmpty() ? QString() : dir.filePath(matches.first());
}

bool DbfTable::isVisualFoxPro() const { return isVisualFoxProVersion(version_); }

int DbfTable::fieldIndex(QStringView name) const
{
    // The search is linear and case-insensitive, the first match wins, and -1 means none. The
    // _NullFlags column and fields with Visual FoxPro flag 0x01 are not in fields_ and so are
    // never found.
    for (int i = 0; i < fields_.size(); ++i) {
        if (name.compare(fields_[i].name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void DbfTable::fail(const QString& problem, SourceErrorKind kind) const
{
    // While the file is read, a change is the likelier cause: a record count written ahead of
    // its records, a table cut under the reader.
    if (file_.isOpen() && fileChangeIdentity(path_) != identityAtOpen_)
        failChanged(path_);
    // Never returns: callers rely on this to end a branch, as in checkDescriptor's switch and in
    // date().
    throw SourceError(
        QStringLiteral("Arquivo de tabela danificado %1: %2").arg(printablePath(path_), problem), kind);
}

void DbfTable::readHeader(const DbfReadOptions& options)
{
    // Header layout read below: byte 0 is the version, bytes 4..7 the record count, 8..9 the
    // header length, 10..11 the record length, 15 the encryption flag and 29 the language driver
    // mark.
    if (fileSize_ < 32)
        fail(QStringLiteral("o arquivo tem %1, menos que os 32 de um cabeçalho de tabela")
                 .arg(bytesText(fileSize_)));
    QByteArray header = file_.read(32);
    if (header.size() != 32)
        fail(QStringLiteral("não foi possível ler o cabeçalho (%1)").arg(file_.errorString()),
            SourceErrorKind::ReadError);

    version_ = quint8(header[0]);
    const quint32 count = readU32(header.constData() + 4);
    headerLength_ = readU16(header.constData() + 8);
    recordLength_ = readU16(header.constData() + 10);

    // A value of 4 in the low three bits marks dBase 7 headers, e.g. 0x04, or 0x8C since 0x8C & 7
    // = 4.
    if ((version_ & 7) == 4)
        fail(QStringLiteral("tabelas dBase 7 (byte de versão 0x%1) não são suportadas")
                 .arg(version_, 2, 16, QLatin1Char('0')),
            SourceErrorKind::UnsupportedFormat);
    if (header[15] == 1)
        fail(QStringLiteral("a tabela está criptografada"), SourceErrorKind::UnsupportedFormat);
    // Capping the count at the qint32 maximum keeps recordCount_ * recordLength_ within qint64: at
    // most 2^31 records of 65535 bytes.
    if (count > quint32(std::numeric_limits<qint32>::max()))
        fail(QStringLiteral("quantidade de registros impossível: %1").arg(count));
    recordCount_ = count;
    // 64 bytes is the 32-byte header plus one 32-byte field descriptor.
    if (headerLength_ < 64)
        fail(QStringLiteral("o tamanho do cabeçalho, %1, é pequeno demais para conter um campo")
                 .arg(headerLength_));
    if (headerLength_ > fileSize_)
        fail(QStringLiteral("o tamanho do cabeçalho, %1, é maior que o arquivo (%2)")
                 .arg(headerLength_)
                 .arg(bytesText(fileSize_)));
    // A record needs its one-byte deletion mark and at least one byte of field.
    if (recordLength_ < 2)
        fail(QStringLiteral("tamanho de registro impossível: %1").arg(recordLength_));

    // header grows to headerLength_ bytes, the whole descriptor area, which readFieldDescriptors
    // walks.
    header += file_.read(headerLength_ - 32);
    if (header.size() != headerLength_)
        fail(QStringLiteral("não foi possível ler o cabeçalho (%1)").arg(file_.errorString()),
            SourceErrorKind::ReadError);

    // The page must be set first, because addField decodes each field name with codePage_.
    chooseCodePage(quint8(header[29]), options);
    readFieldDescriptors(header);
}

// Order of choice: first a side file named like the table with ".cpg" (any case) whose first line
// maps to a name, then the header mark, then options.unmarkedCodePage, then IBM850 with
// readFromContents_ set. Example: table "a.b.dbf" has the base name "a.b" and looks for "a.b.cpg".
void DbfTable::chooseCodePage(quint8 mark, const DbfReadOptions& options)
{
    const QFileInfo info(path_);
    QByteArray name;
    for (const QString& entry : info.dir().entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (entry.compare(info.completeBaseName() + QLatin1String(".cpg"), Qt::CaseInsensitive) != 0)
            continue;
        QFile side(info.dir().filePath(entry));
        refuseNonRegular(side.fileName());
        if (!side.open(QIODevice::ReadOnly))
            fail(QStringLiteral("não foi possível ler o arquivo de página de código %1 (%2)")
                     .arg(printableText(entry), side.errorString()),
                SourceErrorKind::ReadError);
        // Only the first line counts, read as Latin-1; a blank one leaves name empty and the loop
        // goes on to any other match.
        name = codePageForCpgLine(QString::fromLatin1(side.readLine()));
        if (!name.isEmpty()) {
            codePageOrigin_ = QStringLiteral("arquivo %1").arg(printableText(entry));
            break;
        }
    }
    // An unknown mark leaves name empty but sets the origin, which the fallback below keeps, so
    // reports still name the unknown mark.
    if (name.isEmpty() && mark != 0) {
        name = codePageForLanguageDriver(mark);
        codePageOrigin_ = name.isEmpty()
            ? QStringLiteral("marca de página de código desconhecida 0x%1, padrão das tabelas sem marca")
                  .arg(mark, 2, 16, QLatin1Char('0'))
            : QStringLiteral("marca de página de código 0x%1").arg(mark, 2, 16, QLatin1Char('0'));
    }
    if (name.isEmpty()) {
        name = options.unmarkedCodePage;
        if (codePageOrigin_.isEmpty())
            codePageOrigin_ = name.isEmpty()
                ? QStringLiteral("sem marca de página de código")
                : QStringLiteral("sem marca de página de código, página escolhida para tabelas sem marca");
        // When the caller gives no page either, IBM850 holds until the constructor calls
        // chooseCodePageFromContents after checkSize.
        if (name.isEmpty()) {
            name = kUnmarkedTableCodePage;  // until the contents have been looked at
            readFromContents_ = true;
        }
    }
    // A .cpg line passed on as a converter name, or any other page that CodePage::create cannot
    // make, ends here as UnsupportedFormat.
    codePage_ = CodePage::create(name);
    if (!codePage_)
        fail(QStringLiteral("a página de código %1 (%2) não é suportada")
                 .arg(printableBytes(name), codePageOrigin_),
            SourceErrorKind::UnsupportedFormat);
}

void DbfTable::readFieldDescriptors(const QByteArray& header)
{
    // end receives the position where the descriptors stopped; when it equals headerLength_, no
    // 0x0D terminator is needed.
    int end = 0;
    const QList<FieldDescriptor> descriptors = readDescriptors(header, headerLength_, end);
    // Some writers leave out the terminator when the descriptors fill the header exactly.
    if (end < headerLength_ && header[end] != '\x0D')
        fail(QStringLiteral("as descrições dos campos não terminam dentro do tamanho do cabeçalho, %1")
                 .arg(headerLength_));
    if (descriptors.isEmpty())
        fail(QStringLiteral("a tabela não tem campos"));
    // The fields must fit in the record; bytes left over past them are allowed.
    const bool extended = hasExtendedCharacterLengths(descriptors, recordLength_);
    if (recordBytesNeeded(descriptors, extended) > recordLength_)
        fail(QStringLiteral("os campos precisam de %1 bytes, mas um registro tem %2")
                 .arg(recordBytesNeeded(descriptors, extended))
                 .arg(recordLength_));

    // Offsets start at 1 because byte 0 of each record is the deletion mark.
    int offset = 1;
    int nullFlagBits = 0;
    for (qsizetype index = 0; index < descriptors.size(); ++index)
        addField(descriptors[index], int(index), extended, offset, nullFlagBits);

    // Fields whose bytes can be wrong (N, F, D, L, T, and those with a varchar length bit) get a
    // FieldCheck for checkEveryField.
    for (int i = 0; i < fields_.size(); ++i) {
        const DbfField& f = fields_[i];
        if (QByteArrayView("NFDLT").contains(f.type) || f.varLengthBit >= 0)
            checkedFields_.push_back({i, f.offset, f.length, f.nullBit, f.varLengthBit, f.type});
    }
    chooseUsualForms();
    // Checked once all fields are read, since the '0' field that sets nullFlagsLength_ can come
    // anywhere among the descriptors. Example: 10 bits need (10 + 7) / 8 = 2 bytes.
    if (nullFlagBits > nullFlagsLength_ * 8)
        fail(QStringLiteral("%1 campos anuláveis ou de tamanho variável precisam de uma coluna _NullFlags de "
                            "%2 bytes; ela tem %3")
                 .arg(nullFlagBits)
                 .arg((nullFlagBits + 7) / 8)
                 .arg(nullFlagsLength_));
}

void DbfTable::chooseUsualForms()
{
    // usualForms_ stays true only when every checked field is a plain D, N or F with neither a
    // null bit nor a length bit; any L, T, nullable or varchar field turns it off. usualDateOf_
    // maps a field to its offset and usualNumberOf_ to its index in usualNumbers_, and both hold
    // -1 for the rest.
    usualForms_ = true;
    usualNumberOf_.assign(std::size_t(fields_.size()), -1);
    usualDateOf_.assign(std::size_t(fields_.size()), -1);
    for (const FieldCheck& check : checkedFields_) {
        const bool plain = check.nullBit < 0 && check.varLengthBit < 0;
        if (plain && check.type == 'D') {
            usualDateOf_[std::size_t(check.field)] = check.offset;
            usualDates_.push_back(check.offset);
            continue;
        }
        if (plain && (check.type == 'N' || check.type == 'F')) {
            // Eight bytes that end where the field does, or that start where it starts, whichever
            // lies inside the record; the bytes before the field are then masked to blanks.
            UsualNumber number {check.offset, check.length};
            // Example: length 5 at offset 10 gives loadAt 7, the eight bytes ending at byte 14.
            // keep = ~0 << 24 keeps the top five bytes, which are the field, and blanks puts 0x20
            // in the low three, the bytes before it. Length 3 at offset 1 has 1 + 3 < 8, so it
            // gives loadAt 1 and shift 40 when the record has those nine bytes.
            if (check.length <= 8 && check.offset + check.length >= 8) {
                number.loadAt = check.offset + check.length - 8;
            } else if (check.length <= 8 && check.offset + 8 <= recordLength_) {
                number.loadAt = check.offset;
                number.shift = 8 * (8 - check.length);
            }
            // A field longer than eight bytes keeps UsualNumber's defaults for loadAt, shift, keep
            // and blanks; a short one that fits neither load keeps the default for loadAt.
            if (check.length <= 8) {
                number.keep = ~quint64(0) << 8 * (8 - check.length);
                number.blanks = 0x2020202020202020 & ~number.keep;
            }
            usualNumberOf_[std::size_t(check.field)] = int(usualNumbers_.size());
            usualNumbers_.push_back(number);
            continue;
        }
        usualForms_ = false;
    }
}

void DbfTable::addField(
    const FieldDescriptor& d, int index, bool extendedLengths, int& offset, int& nullFlagBits)
{
    // offset advances before the checks, so each later field's offset stays right even for fields
    // that are not appended.
    const bool foxPro = isVisualFoxPro();
    DbfField field;
    field.type = d.type;
    field.offset = offset;
    field.length = fieldLength(d, extendedLengths);
    // A 'C' field's decimals are set to 0 whatever its descriptor holds.
    field.decimals = d.type == 'C' ? 0 : d.decimals;
    field.binary = foxPro && (d.flags & 0x04);
    offset += field.length;

    checkDescriptor(d, index, field);
    // Decoded with the page that chooseCodePage set for the table.
    field.name = codePage_->decode(d.name);

    // The '0' field is the _NullFlags column: its place is kept, and it is not added to fields_.
    if (d.type == '0') {
        nullFlagsOffset_ = field.offset;
        nullFlagsLength_ = field.length;
        return;
    }
    if (foxPro) {
        // _NullFlags holds, in field order, a length bit for each varchar and then a null bit
        // for each nullable field.
        if (d.type == 'V' || d.type == 'Q')
            field.varLengthBit = nullFlagBits++;
        // Example: a nullable varchar takes its length bit first and then its null bit, say bits 0
        // and 1, and the next nullable field takes bit 2.
        if (d.flags & 0x02)
            field.nullBit = nullFlagBits++;
    }
    // A field with flag 0x01 in a Visual FoxPro table keeps its bytes and its flag bits but is
    // left out of fields_.
    if (!(foxPro && (d.flags & 0x01)))
        fields_.append(field);
}

void DbfTable::checkDescriptor(const FieldDescriptor& d, int index, const DbfField& field) const
{
    const bool foxPro = isVisualFoxPro();
    const QString label = QStringLiteral("o campo %1 (%2)").arg(index + 1).arg(printableBytes(d.name));
    // A name needs at least one byte and may contain no blank, control byte or 0x7F; bytes above
    // 0x7F are allowed.
    const bool printableName = !d.name.isEmpty() && std::all_of(d.name.begin(), d.name.end(), [](char c) {
        return uchar(c) > 0x20 && uchar(c) != 0x7F;
    });
    if (!printableName)
        fail(QStringLiteral("%1 não tem um nome válido").arg(label));
    // A stored displacement of 0 is accepted; any other must equal the offset that the preceding
    // lengths give.
    if (foxPro && d.displacement != 0 && d.displacement != quint32(field.offset))
        fail(QStringLiteral(
            "%1 diz começar no byte %2 do registro, mas os campos anteriores terminam no byte %3")
                 .arg(label)
                 .arg(d.displacement)
                 .arg(field.offset));

    // Each failing case throws through fail(), so no case falls into the next.
    switch (checkFieldType(d.type, field.length, foxPro)) {
    case FieldTypeCheck::Fits:
        return;
    case FieldTypeCheck::VisualFoxProOnly:
        fail(QStringLiteral("%1 tem o tipo %2, do Visual FoxPro, numa tabela de versão 0x%3")
                 .arg(label, QString(QLatin1Char(d.type)))
                 .arg(version_, 2, 16, QLatin1Char('0')));
    case FieldTypeCheck::UnknownType:
        fail(QStringLiteral("%1 tem o tipo desconhecido %2")
                 .arg(label, printableBytes(QByteArrayView(&d.type, 1))),
            SourceErrorKind::UnsupportedFormat);
    case FieldTypeCheck::ImpossibleLength:
        fail(QStringLiteral("%1, do tipo %2, tem o tamanho impossível %3")
                 .arg(label, QString(QLatin1Char(d.type)))
                 .arg(field.length));
    }
}

void DbfTable::checkSize()
{
    // Example: a 321-byte header and 10 records of 100 bytes expect 1321 bytes. A 1322-byte file
    // is accepted when its last byte is 0x1A, and a tail of 100 bytes or more means the header's
    // count is too small.
    const qint64 data = fileSize_ - headerLength_;
    const qint64 expected = recordCount_ * recordLength_;
    if (data < expected) {
        fail(QStringLiteral(
            "o arquivo está truncado: o cabeçalho anuncia %1 registros de %2 bytes depois de um "
            "cabeçalho de %3 bytes (%4 bytes), mas o arquivo tem %5 bytes")
                 .arg(recordCount_)
                 .arg(recordLength_)
                 .arg(headerLength_)
                 .arg(headerLength_ + expected)
                 .arg(fileSize_));
    }
    const qint64 tail = data - expected;
    if (tail == 0)
        return;
    // Since recordLength_ is at least 2, a one-byte tail that is not 0x1A passes the next test and
    // reaches the extra-bytes error. The seek moves the read position, but records() seeks before
    // each block read.
    if (tail == 1) {
        file_.seek(fileSize_ - 1);
        if (file_.read(1) == QByteArray(1, '\x1A'))
            return;
    }
    if (tail >= recordLength_)
        fail(QStringLiteral(
            "o arquivo tem %1 depois dos %2 registros que o cabeçalho anuncia: a quantidade de "
            "registros do cabeçalho é pequena demais")
                 .arg(bytesText(tail))
                 .arg(recordCount_));
    fail(
        QStringLiteral("%1 a mais depois do último dos %2 registros").arg(bytesText(tail)).arg(recordCount_));
}

// Returns one record's bytes, valid until a call that loads another block or until
// finishReading().
const char* DbfTable::record(qint64 index)
{
    qint64 count;
    return records(index, count);
}

const char* DbfTable::records(qint64 index, qint64& count)
{
    // Serves the record from the cached block when index lies in it, and otherwise reads a new
    // block starting at index. count gets the number of records that follow contiguously from the
    // returned pointer. Example: with 20971 records per block, a block read at 5 and a later call
    // for 10 return count 5 + 20971 - 10 = 20966. An out-of-range index is caught by the assert in
    // debug builds only.
    Q_ASSERT(index >= 0 && index < recordCount_);
    if (index < blockFirst_ || index >= blockFirst_ + blockCount_) {
        // Cancellation is checked only when a block is read, not for records served from the
        // cache.
        throwIfCancellationRequested();
        const qint64 perBlock = std::max<qint64>(1, kBlockBytes / recordLength_);
        blockFirst_ = index;
        blockCount_ = std::min(perBlock, recordCount_ - index);
        const qint64 bytes = blockCount_ * recordLength_;
        block_.resize(bytes);
        if (!file_.seek(headerLength_ + index * recordLength_) || file_.read(block_.data(), bytes) != bytes) {
            const qint64 last = index + blockCount_;
            // Emptying the block first makes a later call read again rather than serve a partial
            // block.
            blockCount_ = 0;
            fail(QStringLiteral("não foi possível ler os registros %1 a %2; o arquivo pode ter sido alterado "
                                "durante a leitura (%3)")
                     .arg(index + 1)
                     .arg(last)
                     .arg(file_.errorString()),
                SourceErrorKind::ReadError);
        }
    }
    count = blockFirst_ + blockCount_ - index;
    return block_.constData() + (index - blockFirst_) * recordLength_;
}

void DbfTable::finishReading()
{
    // Written in place while it was read, the file may have given some records twice and
    // others not at all, whatever its modification time says afterwards.
    const bool changed = fileChangeIdentity(path_) != identityAtOpen_;
    // The identity is taken before the close, and the block is freed before throwing, so a changed
    // file still leaves the table closed and its memory released.
    file_.close();
    block_ = QByteArray();
    blockFirst_ = blockCount_ = 0;
    if (changed)
        failChanged(path_);
}

void DbfTable::checkUnchanged(const QString& path, const FileChangeIdentity& identity)
{
    // For callers holding an identity of their own: throws ChangedTable when the file at path no
    // longer has it.
    if (fileChangeIdentity(path) != identity)
        failChanged(path);
}

void DbfTable::checkEveryField(const char* record, qint64 index) const
{
    // Any first byte other than ' ' or '*' fails; records that isDeleted reports skip the field
    // checks.
    if (record[0] != ' ' && record[0] != '*')
        fail(QStringLiteral("o registro %1 tem a marca de exclusão \"%2\" em vez de um espaço ou \"*\"")
                 .arg(index + 1)
                 .arg(printableBytes(QByteArrayView(record, 1))));
    if (isDeleted(record))
        return;
    for (const FieldCheck& check : checkedFields_) {
        // A field whose null bit is set holds no value and is not checked.
        if (check.nullBit >= 0 && flagSet(record, check.nullBit))
            continue;
        QByteArrayView bytes(record + check.offset, check.length);
        // With its length bit set, a varchar's last byte is the count of bytes used, and it must
        // be below the field length because that byte is not text. Example: a 10-byte field with
        // count 4 checks bytes 0..3, and a count of 10 fails.
        if (check.varLengthBit >= 0 && flagSet(record, check.varLengthBit)) {
            const uchar used = uchar(bytes.back());
            if (used >= check.length)
                fail(QStringLiteral("registro %1, campo %2: o tamanho gravado, %3, excede o campo")
                         .arg(index + 1)
                         .arg(printableText(fields_[check.field].name))
                         .arg(used));
            bytes.truncate(used);
        }
        bool valid;
        // N, F and D are tested directly. Other types go through problemWith, which is called
        // again for the message when a test fails.
        switch (check.type) {
        case 'N':
        case 'F':
            valid = isNumericField(bytes);
            break;
        case 'D':
            valid = isValidStoredDate(bytes) || isEmptyDate(bytes);
            break;
        default:
            valid = problemWith(check.field, bytes).isEmpty();
            break;
        }
        if (!valid)
            fail(QStringLiteral("registro %1, campo %2: %3")
                     .arg(index + 1)
                     .arg(printableText(fields_[check.field].name), problemWith(check.field, bytes)));
    }
}

QString DbfTable::problemWith(int field, QByteArrayView bytes) const
{
    // Returns an empty string when the bytes are acceptable, and otherwise a description that
    // fail() callers place after the field name.
    switch (fields_[field].type) {
    case 'N':
    case 'F': {
        if (!isNumericField(bytes))
            return QStringLiteral("número inválido \"%1\"").arg(printableBytes(bytes));
        return {};
    }
    case 'D':
        if (!isValidStoredDate(bytes) && !isEmptyDate(bytes))
            return QStringLiteral("data inválida \"%1\"").arg(printableBytes(bytes));
        return {};
    case 'L':
        // A logical field's first byte must be one of T, t, Y, y, F, f, N, n, ?, blank or NUL.
        if (!QByteArrayView("TtYyFfNn? ").contains(bytes[0]) && bytes[0] != '\0')
            return QStringLiteral("valor lógico inválido \"%1\"").arg(printableBytes(bytes));
        return {};
    case 'T': {
        if (isEmptyDateTime(bytes))
            return {};
        const qint64 day = readU32(bytes.data());
        const qint64 milliseconds = readU32(bytes.data() + 4);
        // A time of exactly kMillisecondsPerDay is accepted and read as midnight of the next day.
        if (day < kFirstJulianDay || day > kLastJulianDay || milliseconds > kMillisecondsPerDay)
            return QStringLiteral("data e hora inválidas (dia %1, milissegundo %2)")
                .arg(day)
                .arg(milliseconds);
        return {};
    }
    default:
        return {};
    }
}

QString DbfTable::text(int field, QByteArrayView bytes) const
{
    const DbfField& f = fields_[field];
    switch (f.type) {
    case 'C':
    case 'V': {
        // Trailing blanks are padding. A binary field's bytes become one character each through
        // Latin-1 instead of the code page.
        const QByteArrayView used = trimmedRight(bytes);
        return f.binary ? QString::fromLatin1(used) : codePage_->decode(used);
    }
    case 'N':
    case 'F':
        if (const QString problem = problemWith(field, bytes); !problem.isEmpty())
            fail(QStringLiteral("campo %1: %2").arg(printableText(f.name), problem));
        return plainDecimal(bytes);
    case 'L':
        if (const QString problem = problemWith(field, bytes); !problem.isEmpty())
            fail(QStringLiteral("campo %1: %2").arg(printableText(f.name), problem));
        // ?, blank and NUL read as no value.
        if (QByteArrayView("TtYy").contains(bytes[0]))
            return QStringLiteral("T");
        if (QByteArrayView("FfNn").contains(bytes[0]))
            return QStringLiteral("F");
        return {};
    case 'I':
        // A signed little-endian 32-bit integer.
        return QString::number(qint32(readU32(bytes.data())));
    case 'B': {
        if (f.length != 8)
            return {};  // a dBase binary memo reference
        double value;
        // The eight bytes are the double's bit pattern, and memcpy reinterprets them.
        const quint64 raw = readU64(bytes.data());
        std::memcpy(&value, &raw, sizeof value);
        return plainDouble(value);
    }
    case 'Y':
        // A signed 64-bit amount scaled by 10000; see currencyText.
        return currencyText(qint64(readU64(bytes.data())));
    case 'D': {
        const QDate value = date(field, bytes);
        // An empty date reads as empty text; a bad one has already thrown inside date().
        return value.isValid() ? formatDate(value, formatSettings().shortDateFormat) : QString();
    }
    case 'T': {
        if (const QString problem = problemWith(field, bytes); !problem.isEmpty())
            fail(QStringLiteral("campo %1: %2").arg(printableText(f.name), problem));
        if (isEmptyDateTime(bytes))
            return {};
        const auto [day, time] = storedDateTime(bytes);
        return formatDate(day, formatSettings().shortDateFormat) + QLatin1Char(' ')
            + time.toString(QStringLiteral("HH:mm:ss"));
    }
    default:
        return {};  // memo, picture, general and blob references, varbinary
    }
}

std::optional<qint32> DbfTable::plainInteger(int field, QByteArrayView bytes) const
{
    // A fast path to the integer value, giving nullopt when the field's text is not a plain whole
    // number. Example: an N field " 42" gives 42, while "4.0" or "+5" give nullopt; a C field "
    // 42" gives nullopt, since only its trailing blanks are trimmed.
    const DbfField& f = fields_[field];
    switch (f.type) {
    case 'C':
    case 'V':
        // Digits read as themselves in these pages; in others the text decides.
        if (f.binary || codePage_->isAsciiCompatible())
            return plainWholeNumber(trimmedRight(bytes));
        return std::nullopt;
    case 'N':
    case 'F':
        // Blanks around the number are no part of its text; any other form (a fraction, an
        // exponent, a sign of +) goes through text(), which also reports a bad value.
        return plainWholeNumber(trimmed(bytes));
    default:
        return std::nullopt;
    }
}

QDate DbfTable::date(int field, QByteArrayView bytes) const
{
    const DbfField& f = fields_[field];
    switch (f.type) {
    case 'D': {
        // A stored date gives its parts and an empty one an invalid QDate; anything else fails.
        if (const quint64 parts = storedDateParts(bytes))
            return dateOfParts(parts);
        if (isEmptyDate(bytes))
            return {};
        fail(QStringLiteral("campo %1: %2")
                 .arg(printableText(f.name), problemWith(field, bytes)));  // does not return
    }
    case 'T':
        // Validated first, so a bad day throws rather than giving a date.
        if (const QString problem = problemWith(field, bytes); !problem.isEmpty())
            fail(QStringLiteral("campo %1: %2").arg(printableText(f.name), problem));
        return isEmptyDateTime(bytes) ? QDate() : storedDateTime(bytes).first;
    case 'C':
    case 'V': {
        // Text fields are decoded and then parsed by parseDate, and blank text gives an invalid
        // QDate. A parse failure is thrown directly rather than through fail().
        const QString value = text(field, bytes);
        if (value.trimmed().isEmpty())
            return {};
        if (const auto parsed = parseDate(value))
            return *parsed;
        throw SourceError(QStringLiteral("\"%1\", no campo %2 de %3, não é uma data válida")
                              .arg(printableText(value), printableText(f.name), printablePath(path_)),
            SourceErrorKind::DamagedTable);
    }
    default:
        // Other types, such as I, N or L, cannot be read as dates.
        throw SourceError(QStringLiteral("O campo %1 de %2 (tipo %3) não pode ser lido como data")
                              .arg(printableText(f.name), printablePath(path_), QString(QLatin1Char(f.type))),
            SourceErrorKind::UnsupportedFormat);
    }
}
