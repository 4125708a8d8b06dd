/*
 * Maps dBASE language-driver bytes, .cpg file lines and page numbers to converter names, guesses
 * between the DOS and Windows pages from byte counts, and decodes bytes through a CodePage. For a
 * single-byte page, create decodes all 256 bytes once into a table and records whether that table
 * is one-to-one and matches ASCII below 0x80. decodeInto works from that table, while decode and
 * appendUtf8 use the single-byte page or, for other encodings, a stateless Qt decoder that is
 * reset before each call.
 */
#include "platform/dbf/CodePage.h"

#include <QRegularExpression>

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define CODE_PAGE_SSE2 1
#endif

namespace {

QByteArray codePageForNumber(int number)
{
    switch (number) {
    case 874:
    case 932:
    case 936:
    case 949:
    case 950:
        return "windows-" + QByteArray::number(number);
    case 10000:
        return "macintosh";
    case 10006:
        return "x-mac-greek";
    case 10007:
        return "x-mac-cyrillic";
    case 10029:
        return "x-mac-centraleurroman";
    default:
        break;
    }
    // 1250 to 1258 become Windows pages. Any number not listed, 437 for instance, becomes IBM437.
    if (number >= 1250 && number <= 1258)
        return "windows-" + QByteArray::number(number);
    // DOS pages, including 620 and 895, which Qt lacks: the converter then fails with the
    // page's number in the message instead of the text being read in another page.
    return "IBM" + QByteArray::number(number);
}

}  // namespace

namespace {

// Scores how plausibly a page reads the high bytes as Portuguese. Each occurrence of a byte that
// decodes to one of the listed accented letters adds one. A byte that decodes to a non-letter
// other than º, ª or °, or to anything but a single unit, subtracts one. Other letters count
// nothing. For example, ten bytes read as ç and two read as a box-drawing symbol score 8. Bytes
// below 0x80 are not looked at.
qint64 readingScore(const SingleByteCodePage& page, const ByteCounts& counts)
{
    static const QString portuguese = QStringLiteral("ÁÀÂÃÇÉÊÍÓÔÕÚÜáàâãçéêíóôõúü");
    static const QString harmless = QStringLiteral("ºª°");
    qint64 score = 0;
    for (int byte = 0x80; byte < 0x100; ++byte) {
        if (counts[byte] == 0)
            continue;
        const char raw = char(byte);
        const QString c = page.decode(QByteArrayView(&raw, 1));
        if (c.size() == 1 && portuguese.contains(c.at(0)))
            score += counts[byte];
        else if (c.size() != 1 || (!c.at(0).isLetter() && !harmless.contains(c.at(0))))
            score -= counts[byte];
    }
    return score;
}

}  // namespace

ContentsReading readingFromContents(const ByteCounts& counts)
{
    // Both pages are made once and shared by every call.
    static const auto dos = SingleByteCodePage::create(kUnmarkedTableCodePage);
    static const auto windows = SingleByteCodePage::create(kWindowsCodePage);
    ContentsReading reading {kUnmarkedTableCodePage};
    // If either page cannot be made, the DOS page name is returned without scores.
    if (!dos || !windows)
        return reading;
    reading.score850 = readingScore(*dos, counts);
    reading.score1252 = readingScore(*windows, counts);
    // A tie keeps the DOS page; Windows wins only with a strictly higher score.
    if (reading.score1252 > reading.score850)
        reading.name = kWindowsCodePage;
    return reading;
}

// An id not listed gives an empty name.
QByteArray codePageForLanguageDriver(quint8 id)
{
    switch (id) {
    case 0x01:
    case 0x09:
    case 0x0B:
    case 0x0D:
    case 0x0F:
    case 0x11:
    case 0x15:
    case 0x18:
    case 0x19:
    case 0x1B:
        return codePageForNumber(437);
    case 0x02:
    case 0x0A:
    case 0x0E:
    case 0x10:
    case 0x12:
    case 0x14:
    case 0x16:
    case 0x1A:
    case 0x1D:
    case 0x25:
    case 0x37:
        return codePageForNumber(850);
    case 0x03:
    case 0x57:
    case 0x58:
    case 0x59:
        return codePageForNumber(1252);
    case 0x04:
        return codePageForNumber(10000);
    case 0x08:
    case 0x17:
    case 0x66:
        return codePageForNumber(865);
    case 0x13:
    case 0x7B:
        return codePageForNumber(932);
    case 0x1C:
    case 0x6C:
        return codePageForNumber(863);
    case 0x1F:
    case 0x22:
    case 0x23:
    case 0x40:
    case 0x64:
    case 0x87:
        return codePageForNumber(852);
    case 0x24:
        return codePageForNumber(860);
    case 0x26:
    case 0x65:
        return codePageForNumber(866);
    case 0x4D:
    case 0x7A:
        return codePageForNumber(936);
    case 0x4E:
    case 0x79:
        return codePageForNumber(949);
    case 0x4F:
    case 0x78:
        return codePageForNumber(950);
    case 0x50:
    case 0x7C:
        return codePageForNumber(874);
    case 0x67:
        return codePageForNumber(861);
    case 0x68:
        return codePageForNumber(895);
    case 0x69:
        return codePageForNumber(620);
    case 0x6A:
    case 0x86:
        return codePageForNumber(737);
    case 0x6B:
    case 0x88:
        return codePageForNumber(857);
    case 0x7D:
        return codePageForNumber(1255);
    case 0x7E:
        return codePageForNumber(1256);
    case 0x96:
        return codePageForNumber(10007);
    case 0x97:
        return codePageForNumber(10029);
    case 0x98:
        return codePageForNumber(10006);
    case 0xC8:
        return codePageForNumber(1250);
    case 0xC9:
        return codePageForNumber(1251);
    case 0xCA:
        return codePageForNumber(1254);
    case 0xCB:
        return codePageForNumber(1253);
    case 0xCC:
        return codePageForNumber(1257);
    default:
        return {};
    }
}

QByteArray codePageForCpgLine(const QString& line)
{
    const QString text = line.trimmed();
    if (text.isEmpty())
        return {};
    const QString upper = text.toUpper();
    // Both spellings are accepted, in any case.
    if (upper == QLatin1String("UTF-8") || upper == QLatin1String("UTF8"))
        return "UTF-8";

    // Forms such as 8859-1, ISO8859-1 or ISO 8859-15 become ISO-8859-N.
    static const QRegularExpression iso(QStringLiteral("^(?:ISO[- ]?)?8859-?(\\d{1,2})$"));
    if (const auto match = iso.match(upper); match.hasMatch())
        return "ISO-8859-" + match.captured(1).toLatin1();

    // An optional prefix followed by three to five digits, for example CP850, ANSI 1252 or a bare
    // 850, goes through codePageForNumber.
    static const QRegularExpression numbered(QStringLiteral("^(?:ANSI|OEM|CP|IBM|WINDOWS)?[- ]?(\\d{3,5})$"));
    if (const auto match = numbered.match(upper); match.hasMatch())
        return codePageForNumber(match.captured(1).toInt());

    // Anything else is passed on unchanged as the converter name, in its original case.
    return text.toLatin1();
}

// A name the single-byte path cannot handle falls back on Qt's decoder. With BuiltIn converters,
// only names Qt itself knows are accepted, and an invalid decoder yields null.
std::unique_ptr<CodePage> CodePage::create(const QByteArray& name, QtConverters converters)
{
    std::unique_ptr<CodePage> page(new CodePage(name));
    page->singleByte_ = SingleByteCodePage::create(name, converters);
    if (!page->singleByte_) {
        if (converters == QtConverters::BuiltIn && !QStringConverter::encodingForName(name.constData()))
            return nullptr;
        page->decoder_ = QStringDecoder(name.constData(), QStringDecoder::Flag::Stateless);
        return page->decoder_.isValid() ? std::move(page) : nullptr;
    }
    // Decoding bytes 0 to 255 in one pass fills the table with the first 256 UTF-16 units of the
    // result, one per byte.
    char all[256];
    for (int byte = 0; byte < 256; ++byte)
        all[byte] = char(byte);
    const QString chars = page->singleByte_->decode(QByteArrayView(all, 256));
    std::copy(chars.utf16(), chars.utf16() + 256, page->chars_.begin());
    auto distinct = page->chars_;
    std::sort(distinct.begin(), distinct.end());
    // The bytes identify the text only when no two bytes decode to the same unit; this is found by
    // checking a sorted copy for adjacent equal entries.
    page->bytesIdentifyText_ = std::adjacent_find(distinct.begin(), distinct.end()) == distinct.end();
    page->asciiCompatible_ = true;
    // ASCII-compatible means bytes 0 to 0x7F decode to themselves, which lets decodeInto widen
    // them without consulting the table.
    for (int byte = 0; byte < 0x80; ++byte)
        page->asciiCompatible_ = page->asciiCompatible_ && page->chars_[byte] == byte;
    return page;
}

QString CodePage::decode(QByteArrayView bytes) const
{
    if (singleByte_)
        return singleByte_->decode(bytes);
    // Resetting first keeps each call independent of bytes left over from the previous one.
    decoder_.resetState();
    return decoder_.decode(bytes);
}

namespace {

// Four bytes (the low 32 bits) as four UTF-16 units, the first lowest.
quint64 widened(quint64 bytes)
{
    // Spreads each byte into its own 16-bit lane, so the bytes 0xAABBCCDD become
    // 0x00AA00BB00CC00DD, with the lowest byte as the first unit.
    bytes = (bytes | bytes << 16) & 0x0000FFFF0000FFFF;
    return (bytes | bytes << 8) & 0x00FF00FF00FF00FF;
}

}  // namespace

void CodePage::decodeInto(QByteArrayView bytes, char16_t* out) const
{
    const auto* in = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype size = bytes.size();
    if (asciiCompatible_ && std::endian::native == std::endian::little) {
        // Mostly ASCII: a step widens all its bytes as they are, then puts the few from 0x80 up
        // right through the table. The last step overlaps the one before instead of going byte
        // by byte; what it writes twice it writes the same.
#ifdef CODE_PAGE_SSE2
        if (size >= 16) {
            // Unpacking against zero widens the 16 bytes into 16 units. The movemask bits mark
            // bytes with the high bit set, and each of those positions is rewritten from the
            // table, clearing the lowest bit each round.
            const __m128i zero = _mm_setzero_si128();
            for (qsizetype i = 0;; i += 16) {
                // Clamping makes the last chunk end exactly at size. For 20 bytes the chunks start
                // at 0 and 4, and bytes 4 to 15 are written twice with the same units.
                i = std::min(i, size - 16);
                const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(chunk, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(chunk, zero));
                for (unsigned high = unsigned(_mm_movemask_epi8(chunk)); high != 0; high &= high - 1) {
                    const qsizetype j = i + std::countr_zero(high);
                    out[j] = chars_[in[j]];
                }
                if (i + 16 == size)
                    return;
            }
        }
#endif
        // Reached with 8 to 15 bytes when SSE2 is built in, and with any size from 8 otherwise.
        if (size >= 8) {
            for (qsizetype i = 0;; i += 8) {
                i = std::min(i, size - 8);
                quint64 word;
                std::memcpy(&word, in + i, 8);
                const quint64 low = widened(word & 0xFFFFFFFF);
                const quint64 high = widened(word >> 32);
                std::memcpy(out + i, &low, 8);
                std::memcpy(out + i + 4, &high, 8);
                // The mask keeps each byte's high bit, and countr_zero divided by 8 gives that
                // byte's index within the word.
                for (quint64 marks = word & 0x8080808080808080; marks != 0; marks &= marks - 1) {
                    const qsizetype j = i + std::countr_zero(marks) / 8;
                    out[j] = chars_[in[j]];
                }
                if (i + 8 == size)
                    return;
            }
        }
        // Handles 4 to 7 bytes; for 6, the halves cover bytes 0 to 3 and 2 to 5.
        if (size >= 4) {
            // Two halves that overlap unless there are eight.
            quint32 first, last;
            std::memcpy(&first, in, 4);
            std::memcpy(&last, in + size - 4, 4);
            const quint64 firstUnits = widened(first);
            const quint64 lastUnits = widened(last);
            std::memcpy(out, &firstUnits, 8);
            std::memcpy(out + size - 4, &lastUnits, 8);
            for (quint32 marks = first & 0x80808080; marks != 0; marks &= marks - 1) {
                const qsizetype j = std::countr_zero(marks) / 8;
                out[j] = chars_[in[j]];
            }
            for (quint32 marks = last & 0x80808080; marks != 0; marks &= marks - 1) {
                const qsizetype j = size - 4 + std::countr_zero(marks) / 8;
                out[j] = chars_[in[j]];
            }
            return;
        }
    }
    // Texts under four bytes, and every text when the fast path does not apply, go byte by byte
    // through the table.
    for (qsizetype i = 0; i < size; ++i)
        out[i] = chars_[in[i]];
}

void CodePage::appendUtf8(QByteArrayView bytes, std::string& out) const
{
    if (singleByte_) {
        singleByte_->appendUtf8(bytes, out);
        return;
    }
    decoder_.resetState();
    // Multi-byte pages are decoded to a QString first and then encoded again as UTF-8, after the
    // same reset that decode does.
    const QByteArray utf8 = QString(decoder_.decode(bytes)).toUtf8();
    out.append(utf8.constData(), size_t(utf8.size()));
}
