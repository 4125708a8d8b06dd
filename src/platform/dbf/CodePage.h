#pragma once

#include "platform/SingleByteCodePage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <array>
#include <memory>
#include <string>

// The code page a table without a mark is read in. Tables whose header byte 29 is 0 and that
// have no .CPG side file were, for this system's legacy data, written by DOS-era programs,
// which never set the mark; Brazilian DOS machines ran code page 850.
inline constexpr char kUnmarkedTableCodePage[] = "IBM850";

// The two pages an unmarked table may be in: a DOS program's 850 or a Windows program's 1252.
inline constexpr char kWindowsCodePage[] = "windows-1252";

// How often each byte value occurs in a table's text fields.
using ByteCounts = std::array<qint64, 256>;

// The reading of an unmarked table chosen from its contents, with each reading's score: every
// byte above 0x7F counts for a reading where it gives a letter of Portuguese (ã, Ç, é...), and
// against it where it gives no letter at all (box drawing, controls, undefined bytes). Windows-
// 1252 only when it scores higher: a tie, as in plain ASCII, keeps the DOS default.
struct ContentsReading {
    QByteArray name;
    qint64 score850 = 0;
    qint64 score1252 = 0;
};
ContentsReading readingFromContents(const ByteCounts& counts);

// The converter name for a language driver ID (header byte 29), e.g. 0x02 -> "IBM850",
// 0x03 -> "windows-1252". Empty for 0 (no mark) and for IDs this reader does not know.
QByteArray codePageForLanguageDriver(quint8 id);

// The converter name for the first line of a .CPG side file ("1252", "ANSI 1251", "UTF-8",
// "8859-1", "IBM850"...). Numbers and the usual spellings are mapped; any other text is
// passed on as a converter name. Empty when the line is blank.
QByteArray codePageForCpgLine(const QString& line);

// Turns the text bytes of a table into text. One-byte pages go through SingleByteCodePage's tables
// (the same type the database layer uses for Windows-1252), so that per-field decoding costs no
// converter call and needs none of Qt's; multi-byte pages (UTF-8, the East Asian pages) go through
// Qt's converter each time. Not for use from several threads at once.
class CodePage {
public:
    // Null when the page is neither one-byte (SingleByteCodePage) nor one of Qt's converters
    // (of those allowed).
    static std::unique_ptr<CodePage> create(
        const QByteArray& name, QtConverters converters = QtConverters::Any);

    const QByteArray& name() const { return name_; }
    bool isSingleByte() const { return singleByte_ != nullptr; }
    // One-byte pages whose bytes below 0x80 read as ASCII: digits and signs read as themselves.
    bool isAsciiCompatible() const { return asciiCompatible_; }
    // One-byte pages that give every byte a character of its own: equal texts are equal bytes.
    bool bytesIdentifyText() const { return bytesIdentifyText_; }

    QString decode(QByteArrayView bytes) const;
    // One-byte pages only: the character of each byte, bytes.size() of them, into out.
    void decodeInto(QByteArrayView bytes, char16_t* out) const;
    // Appends the UTF-8 form of bytes to out.
    void appendUtf8(QByteArrayView bytes, std::string& out) const;

private:
    explicit CodePage(QByteArray name) : name_(std::move(name)) { }

    QByteArray name_;
    std::unique_ptr<SingleByteCodePage> singleByte_;
    std::array<char16_t, 256> chars_ {};  // one-byte pages: the character of each byte
    bool asciiCompatible_ = false;
    bool bytesIdentifyText_ = false;
    mutable QStringDecoder decoder_;  // multi-byte pages
};

// The code page a source table was read in, and why.
struct TableCodePage {
    QString table;  // the file's name, printable
    QString page;  // "IBM850", "windows-1252" ...
    QString origin;  // how it was chosen ("marca de página de código 0x03" ...)
    bool operator==(const TableCodePage&) const = default;
};
