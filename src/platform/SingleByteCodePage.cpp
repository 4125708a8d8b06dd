#include "platform/SingleByteCodePage.h"

#include "platform/CodePageTables.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define SINGLE_BYTE_SSE2 1
#endif

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

// The character of each byte (U+FFFD where the page has none) and whether that character writes
// back as the byte.
struct PageCharacters {
    std::array<char16_t, 256> chars {};
    std::array<bool, 256> writable {};
};

std::optional<PageCharacters> fromTables(const QByteArray& name)
{
    const char16_t* upper = codePageUpperHalf(name);
    if (!upper)
        return std::nullopt;
    PageCharacters page;
    for (int byte = 0; byte < 256; ++byte) {
        page.chars[byte] = byte < 0x80 ? char16_t(byte) : upper[byte - 0x80];
        page.writable[byte] = page.chars[byte] != kReplacement;
    }
    return page;
}

// A page is single-byte when no byte combines with the next one: every high byte followed by a
// likely trail byte must decode to two characters. This tells UTF-8 and the East Asian pages
// apart from the one-byte pages without a list of names.
bool decodesOneBytePerCharacter(QStringDecoder& decoder)
{
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (const char trail : {'\x41', '\x80', '\xA1'}) {
            const char pair[2] = {char(lead), trail};
            decoder.resetState();
            if (QString(decoder.decode(QByteArrayView(pair, 2))).size() != 2)
                return false;
        }
    }
    return true;
}

std::optional<PageCharacters> fromConverter(const QByteArray& name, QtConverters converters)
{
    if (converters == QtConverters::BuiltIn && !QStringConverter::encodingForName(name.constData()))
        return std::nullopt;
    QStringDecoder decoder(name.constData(), QStringDecoder::Flag::Stateless);
    QStringEncoder encoder(name.constData(), QStringEncoder::Flag::Stateless);
    if (!decoder.isValid() || !decodesOneBytePerCharacter(decoder))
        return std::nullopt;
    PageCharacters page;
    for (int byte = 0; byte < 256; ++byte) {
        const char one = char(byte);
        decoder.resetState();
        const QString decoded = decoder.decode(QByteArrayView(&one, 1));
        page.chars[byte] = decoded.size() == 1 ? decoded.at(0).unicode() : kReplacement;
        // Only a character that also encodes back to this byte writes as it.
        page.writable[byte] = page.chars[byte] != kReplacement
            && (!encoder.isValid() || QByteArray(encoder.encode(decoded)) == QByteArray(1, one));
    }
    return page;
}

}  // namespace

std::unique_ptr<SingleByteCodePage> SingleByteCodePage::create(
    const QByteArray& name, QtConverters converters)
{
    std::optional<PageCharacters> page = fromTables(name);
    if (!page)
        page = fromConverter(name, converters);
    if (!page)
        return nullptr;
    return std::unique_ptr<SingleByteCodePage>(new SingleByteCodePage(name, page->chars, page->writable));
}

const SingleByteCodePage& SingleByteCodePage::windows1252()
{
    static const std::unique_ptr<SingleByteCodePage> page = create("windows-1252");
    return *page;
}

SingleByteCodePage::SingleByteCodePage(
    QByteArray name, const std::array<char16_t, 256>& chars, const std::array<bool, 256>& writable)
    : name_(std::move(name)), chars_(chars)
{
    bytes_.assign(0x10000, -1);
    // Defined bytes first, so that an undefined byte never takes a character the page has; the
    // first byte of a character the page gives twice writes it.
    for (int byte = 0; byte < 256; ++byte)
        if (writable[byte] && bytes_[chars_[byte]] < 0)
            bytes_[chars_[byte]] = qint16(byte);
    for (int byte = 0; byte < 256; ++byte) {
        if (chars_[byte] != kReplacement)
            continue;
        const bool numberFree = bytes_[byte] < 0
            && std::none_of(chars_.begin(), chars_.end(), [&](char16_t c) { return c == byte; });
        if (numberFree) {
            chars_[byte] = char16_t(byte);
            bytes_[byte] = qint16(byte);
        }
    }

    for (int byte = 0; byte < 256; ++byte) {
        const QByteArray utf8 = QString(QChar(chars_[byte])).toUtf8();
        auto& slot = utf8_[byte];
        std::copy(utf8.begin(), utf8.end(), slot.begin());
        slot[3] = char(utf8.size());
    }
    asciiCompatible_ = true;
    for (int byte = 0; byte < 0x80; ++byte)
        asciiCompatible_ = asciiCompatible_ && chars_[byte] == byte;
    latin1Upper_ = asciiCompatible_;
    for (int byte = 0xA0; byte < 0x100; ++byte)
        latin1Upper_ = latin1Upper_ && chars_[byte] == byte && bytes_[byte] == byte;
}

QString SingleByteCodePage::decode(QByteArrayView bytes) const
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const char16_t* table = chars_.data();
    for (const char byte : bytes)
        *out++ = table[uchar(byte)];
    return text;
}

void SingleByteCodePage::appendUtf8(QByteArrayView bytes, std::string& out) const
{
    // Codes are mostly ASCII: copy them in one go.
    if (asciiCompatible_ && std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; })) {
        out.append(bytes.data(), size_t(bytes.size()));
        return;
    }
    for (const char byte : bytes) {
        const auto& slot = utf8_[uchar(byte)];
        out.append(slot.data(), size_t(slot[3]));
    }
}

qsizetype SingleByteCodePage::encode(QStringView text, QByteArray& out) const
{
    out.resize(text.size());
    return encode(text, out.data());
}

qsizetype SingleByteCodePage::encode(QStringView text, char* to) const
{
    // Locals: the writes through `to` could otherwise alias the tables and reload them.
    const char16_t* from = reinterpret_cast<const char16_t*>(text.data());
    const qint16* table = bytes_.data();
    const char16_t asciiEnd = asciiCompatible_ ? 0x80 : 0;
    const qsizetype size = text.size();
    qsizetype i = 0;
#ifdef SINGLE_BYTE_SSE2
    if (asciiCompatible_ && size >= 8) {
        // Eight units a vector, packed to bytes when each is its own byte: ASCII, and on a page
        // whose upper half above 0x9F is Latin-1's (Windows-1252), the accented letters too. A
        // vector with another unit goes through the table. The last vector overlaps the one
        // before it rather than leaving a tail unit by unit.
        const __m128i ascii = _mm_set1_epi16(short(0xFF80));
        const __m128i oneByte = _mm_set1_epi16(short(0xFF00));
        const __m128i controlBlock = _mm_set1_epi16(short(0xFFE0));
        const __m128i controls = _mm_set1_epi16(0x80);
        const __m128i zero = _mm_setzero_si128();
        for (;;) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
            bool direct = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, ascii), zero)) == 0xFFFF;
            if (!direct && latin1Upper_) {
                const __m128i below256 = _mm_cmpeq_epi16(_mm_and_si128(units, oneByte), zero);
                const __m128i control = _mm_cmpeq_epi16(_mm_and_si128(units, controlBlock), controls);
                direct = _mm_movemask_epi8(_mm_andnot_si128(control, below256)) == 0xFFFF;
            }
            if (direct) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(to + i), _mm_packus_epi16(units, units));
            } else {
                for (qsizetype j = i; j < i + 8; ++j) {
                    const qint16 byte = from[j] < 0x80 ? qint16(from[j]) : table[from[j]];
                    if (byte < 0)
                        return j;
                    to[j] = char(byte);
                }
            }
            if (i + 8 == size)
                return -1;
            i = std::min(i + 8, size - 8);
        }
    }
#endif
    if (asciiCompatible_ && std::endian::native == std::endian::little) {
        // Mostly ASCII: four units at a time, tested and narrowed as one 64-bit word; a word
        // with a unit from 0x80 up goes through the table.
        for (; i + 4 <= size; i += 4) {
            quint64 units;
            std::memcpy(&units, from + i, sizeof units);
            if (units & 0xFF80FF80FF80FF80ull) {
                for (qsizetype j = i; j < i + 4; ++j) {
                    const qint16 byte = from[j] < 0x80 ? qint16(from[j]) : table[from[j]];
                    if (byte < 0)
                        return j;
                    to[j] = char(byte);
                }
                continue;
            }
            const quint32 narrowed = quint32((units & 0xFF) | (units >> 8 & 0xFF00) | (units >> 16 & 0xFF0000)
                | (units >> 24 & 0xFF000000));
            std::memcpy(to + i, &narrowed, sizeof narrowed);
        }
    }
    for (; i < size; ++i) {
        const char16_t c = from[i];
        const qint16 byte = c < asciiEnd ? qint16(c) : table[c];
        if (byte < 0)
            return i;
        to[i] = char(byte);
    }
    return -1;
}
