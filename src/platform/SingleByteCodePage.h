#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <string>
#include <vector>

// Which of Qt's converters a code page may come from: any, or only those every Qt has (UTF-8,
// UTF-16, Latin-1), as in a Qt built without ICU (the Windows build).
enum class QtConverters { Any, BuiltIn };

// A code page of one byte per character, as tables filled once: a converter call per field or
// parameter would cost more than the work around it. Serves the dBase reader's one-byte pages and
// the destination database's Windows-1252. The pages of CodePageTables.h come from the project's
// own tables, whatever Qt was built with; another one-byte page from Qt's converter, where Qt has
// one.
//
// Bytes the page leaves undefined (Windows-1252's 0x81, 0x8D, 0x8F, 0x90 and 0x9D) stand for the
// character of the same number, the C1 control U+0081 and so on, as Windows reads them; that
// character writes back as the byte, so every byte survives a read followed by a write.
class SingleByteCodePage {
public:
    // Null when the page is neither in the project's tables nor a converter of Qt's (of those
    // allowed) that gives one character per byte (not UTF-8, not the East Asian pages).
    static std::unique_ptr<SingleByteCodePage> create(
        const QByteArray& name, QtConverters converters = QtConverters::Any);
    // The destination database's character set.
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
    SingleByteCodePage(
        QByteArray name, const std::array<char16_t, 256>& chars, const std::array<bool, 256>& writable);

    QByteArray name_;
    bool asciiCompatible_ = false;  // bytes below 0x80 are ASCII
    bool latin1Upper_ = false;  // ASCII, and bytes from 0xA0 up are the characters of their number
    std::array<char16_t, 256> chars_ {};
    std::array<std::array<char, 4>, 256> utf8_ {};  // UTF-8 bytes of each byte value; [3] holds the length
    std::vector<qint16> bytes_;  // by UTF-16 unit: the byte, or -1 when not in the page
};
