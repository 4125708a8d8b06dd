#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <string>
#include <vector>

// A code page of one byte per character, as tables filled once from Qt's converter: a converter
// call per field or parameter would cost more than the work around it. Serves the dBase reader's
// one-byte pages and the destination database's Windows-1252.
//
// Bytes the page leaves undefined (Windows-1252's 0x81, 0x8D, 0x8F, 0x90 and 0x9D) stand for the
// character of the same number, the C1 control U+0081 and so on, as Windows reads them; that
// character writes back as the byte, so every byte survives a read followed by a write.
class SingleByteCodePage {
public:
    // Null when Qt has no converter of that name or when the page has characters of more than
    // one byte (UTF-8, the East Asian pages).
    static std::unique_ptr<SingleByteCodePage> create(const QByteArray& name);
    // The destination database's character set. Without a converter for it (a Qt built without
    // ICU) every byte reads as the character of the same number.
    static const SingleByteCodePage& windows1252();

    const QByteArray& name() const { return name_; }

    QString decode(QByteArrayView bytes) const;
    // Appends the UTF-8 form of bytes to out.
    void appendUtf8(QByteArrayView bytes, std::string& out) const;
    // Writes text into out (resized to fit); returns the index of the first character the page
    // cannot hold, or -1 when all of them could be written.
    qsizetype encode(QStringView text, QByteArray& out) const;
    // The same into a buffer of at least text.size() bytes.
    qsizetype encode(QStringView text, char* out) const;

private:
    explicit SingleByteCodePage(QByteArray name);
    void fillTables();

    QByteArray name_;
    bool asciiCompatible_ = false;  // bytes below 0x80 are ASCII
    std::array<char16_t, 256> chars_ {};
    std::array<std::array<char, 4>, 256> utf8_ {};  // UTF-8 bytes of each byte value; [3] holds the length
    std::vector<qint16> bytes_;  // by UTF-16 unit: the byte, or -1 when not in the page
};
