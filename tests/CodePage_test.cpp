#include "platform/CodePageTables.h"
#include "platform/db/SqlText.h"
#include "platform/dbf/CodePage.h"

#include <gtest/gtest.h>

#include <QStringDecoder>

#include <map>
#include <vector>

namespace {

TEST(CodePageTest, LanguageDriverIdsNameTheirPages)
{
    const std::pair<quint8, const char*> cases[] = {
        {0x00, ""},
        {0x01, "IBM437"},
        {0x02, "IBM850"},
        {0x03, "windows-1252"},
        {0x25, "IBM850"},
        {0x24, "IBM860"},
        {0x57, "windows-1252"},
        {0x64, "IBM852"},
        {0x65, "IBM866"},
        {0x7B, "windows-932"},
        {0xC8, "windows-1250"},
        {0xC9, "windows-1251"},
        {0x68, "IBM895"},
        {0x97, "x-mac-centraleurroman"},
        {0xF0, ""},
    };
    for (const auto& [id, name] : cases)
        EXPECT_EQ(codePageForLanguageDriver(id), QByteArray(name)) << int(id);
}

TEST(CodePageTest, CpgLinesNameTheirPages)
{
    const std::pair<const char*, const char*> cases[] = {
        {"UTF-8", "UTF-8"},
        {"utf8\r\n", "UTF-8"},
        {"1252", "windows-1252"},
        {"ANSI 1251", "windows-1251"},
        {"850", "IBM850"},
        {"CP437", "IBM437"},
        {"8859-1", "ISO-8859-1"},
        {"88591", "ISO-8859-1"},
        {"ISO-8859-15", "ISO-8859-15"},
        {"  ", ""},
        {"Big5", "Big5"},
    };
    for (const auto& [line, name] : cases)
        EXPECT_EQ(codePageForCpgLine(QString::fromLatin1(line)), QByteArray(name)) << line;
}

TEST(CodePageTest, DecodesSingleAndMultiByteText)
{
    struct Case {
        const char* page;
        QByteArray bytes;
        QString text;
        bool singleByte;
    };
    const Case cases[] = {
        {"IBM850", "Concei\x87\xC6o", QStringLiteral("Conceição"), true},
        {"windows-1252", "Concei\xE7\xE3o", QStringLiteral("Conceição"), true},
        {"IBM437", "\x82\x9B", QStringLiteral("é¢"), true},
        {"UTF-8", "Concei\xC3\xA7\xC3\xA3o", QStringLiteral("Conceição"), false},
        {"windows-932", "\x83\x4E", QStringLiteral("ク"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        // A Qt without ICU (Windows) has no East Asian pages.
        if (!c.singleByte && c.page != QByteArray("UTF-8") && !QStringDecoder(c.page).isValid())
            continue;
        const auto page = CodePage::create(c.page);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->isSingleByte(), c.singleByte);
        EXPECT_EQ(page->decode(c.bytes), c.text);
        std::string utf8;
        page->appendUtf8(c.bytes, utf8);
        EXPECT_EQ(utf8, c.text.toStdString());
    }
    EXPECT_FALSE(CodePage::create("IBM895"));
}

TEST(CodePageTest, UndefinedBytesReadAsTheirC1ControlsAndWriteBack)
{
    // Windows-1252 leaves five bytes undefined; they read as Windows reads them.
    const auto page = SingleByteCodePage::create("windows-1252");
    ASSERT_TRUE(page);
    const QByteArray undefined("\x81\x8D\x8F\x90\x9D");
    EXPECT_EQ(page->decode(undefined), QStringLiteral("\u0081\u008D\u008F\u0090\u009D"));
    QByteArray back;
    EXPECT_EQ(page->encode(page->decode(undefined), back), -1);
    EXPECT_EQ(back, undefined);
    EXPECT_EQ(page->encode(QStringLiteral("ok\u0100"), back), 2);  // not in the page: its index
    std::string utf8;
    page->appendUtf8("\x81", utf8);
    EXPECT_EQ(utf8, "\xC2\x81");
}

TEST(CodePageTest, EveryByteOfATableReadsAsTheDatabaseLayerWritesIt)
{
    // A dBase table in Windows-1252 and the destination database share one code page: a byte
    // read from the one is written to the other unchanged.
    const auto table = CodePage::create("windows-1252");
    ASSERT_TRUE(table && table->isSingleByte());
    for (int byte = 0; byte < 256; ++byte) {
        const QByteArray one(1, char(byte));
        const QString read = table->decode(one);
        EXPECT_EQ(read, decodeWin1252(one)) << byte;
        EXPECT_EQ(encodeWin1252(read), one) << byte;
    }
    // A DOS page round-trips through the same type.
    const auto dos = SingleByteCodePage::create("IBM850");
    ASSERT_TRUE(dos);
    for (int byte = 0; byte < 256; ++byte) {
        const QByteArray one(1, char(byte));
        QByteArray back;
        EXPECT_EQ(dos->encode(dos->decode(one), back), -1) << byte;
        EXPECT_EQ(back, one) << byte;
    }
    EXPECT_FALSE(SingleByteCodePage::create("UTF-8"));
}

// Text is coded a word or a vector at a time while it is ASCII, and on Windows-1252 while it is
// Latin-1 above the C1 controls: a character from another part of the page, or one the page
// lacks, must be found wherever it falls against the edges of the steps (the last of which
// overlaps the one before), and text of nothing but such characters must read as well. Nothing
// is written past the text.
TEST(CodePageTest, WordAtATimeCodingFindsEveryCharacterWhereverItFalls)
{
    for (const char* name : {"windows-1252", "IBM850"}) {
        SCOPED_TRACE(name);
        const auto table = CodePage::create(name);
        const auto page = SingleByteCodePage::create(name);
        ASSERT_TRUE(table && page);
        // 0xE7: ç on both; 0x96: the en dash on Windows-1252 (from the table, not Latin-1);
        // 0x81: the byte Windows-1252 leaves undefined, read as U+0081.
        for (const char odd : {'\xE7', '\x96', '\x81'}) {
            for (int length = 1; length <= 40; ++length) {
                // at -2: every byte from 0x80 up.
                for (int at = -2; at < length; ++at) {
                    SCOPED_TRACE(testing::Message()
                        << "byte " << int(uchar(odd)) << ", length " << length << ", at " << at);
                    QByteArray bytes(length, 'a');
                    for (int i = 0; i < length; ++i)
                        bytes[i] = at == -2 ? char(0x80 + i * 7 % 128) : char('A' + i);
                    if (at >= 0)
                        bytes[at] = odd;
                    std::vector<char16_t> read(std::size_t(length) + 8, u'?');
                    table->decodeInto(bytes, read.data());
                    QString expected;
                    for (char byte : bytes)
                        expected += table->decode(QByteArrayView(&byte, 1));
                    EXPECT_EQ(QStringView(read.data(), length), expected);
                    EXPECT_EQ(QStringView(read.data() + length, 8), QString(8, u'?'));

                    QByteArray written(length + 8, '?');
                    EXPECT_EQ(page->encode(expected, written.data()), -1);
                    EXPECT_EQ(written.first(length), bytes);
                    EXPECT_EQ(written.sliced(length), QByteArray(8, '?'));
                    if (at >= 0) {
                        // Neither page has U+0100, nor the C1 control U+0080.
                        for (const char16_t lacking : {u'\u0100', u'\u0080'}) {
                            QString text = expected;
                            text[at] = QChar(lacking);
                            EXPECT_EQ(page->encode(text, written.data()), at);
                        }
                    }
                }
            }
        }
    }
}

// The project's own tables: every byte of every page survives a read and a write, and each page
// reads as ICU's converter reads it (where this Qt has ICU) but for the bytes where ICU follows
// IBM's tables and the tables follow Microsoft's, as Windows itself reads them.
TEST(CodePageTest, TheProjectsTablesRoundTripAndAgreeWithIcu)
{
    constexpr char16_t kNone = u'\uFFFD';
    const std::map<QByteArray, std::map<int, char16_t>> departures = [] {
        // ICU swaps three controls in the IBM pages.
        const std::map<int, char16_t> controls {{0x1A, 0x1A}, {0x1C, 0x1C}, {0x7F, 0x7F}};
        std::map<QByteArray, std::map<int, char16_t>> pages;
        for (const char* ibm : {"IBM437", "IBM737", "IBM850", "IBM852", "IBM857", "IBM860", "IBM861",
                 "IBM863", "IBM865", "IBM866"})
            pages[ibm] = controls;
        for (const char* micro : {"IBM437", "IBM860", "IBM861", "IBM863", "IBM865"})
            pages[micro][0xE6] = u'µ';  // ICU: the Greek letter mu
        pages["IBM852"][0xAA] = u'¬';  // ICU: undefined
        // Undefined in the mapping, ICU reads private-use characters; the table the byte's own number.
        for (const int byte : {0xDB, 0xDC, 0xDD, 0xDE, 0xFC, 0xFD, 0xFE, 0xFF})
            pages["windows-874"][byte] = char16_t(byte);
        return pages;
    }();

    const QList<QByteArray> names = codePageTableNames();
    for (const char* needed :
        {"windows-1252", "IBM850", "IBM437", "windows-1250", "windows-1251", "ISO-8859-1"})
        EXPECT_TRUE(names.contains(needed)) << needed;
    int comparedWithIcu = 0;
    for (const QByteArray& name : names) {
        SCOPED_TRACE(name.constData());
        const auto page = SingleByteCodePage::create(name, QtConverters::BuiltIn);
        ASSERT_TRUE(page);
        const char16_t* upper = codePageUpperHalf(name);
        QStringDecoder icu(name.constData(), QStringDecoder::Flag::Stateless);
        comparedWithIcu += icu.isValid();
        for (int byte = 0; byte < 256; ++byte) {
            SCOPED_TRACE(byte);
            const QByteArray one(1, char(byte));
            const QString read = page->decode(one);
            ASSERT_EQ(read.size(), 1);
            QByteArray back;
            if (read.at(0) != kNone) {
                EXPECT_EQ(page->encode(read, back), -1);
                EXPECT_EQ(back, one);
            }
            if (!icu.isValid())
                continue;
            icu.resetState();
            const QString icuRead = icu.decode(one);
            const char16_t theirs = icuRead.size() == 1 ? icuRead.at(0).unicode() : kNone;
            const char16_t table = byte < 0x80 ? char16_t(byte) : upper[byte - 0x80];
            const auto departure = departures.find(name);
            if (departure != departures.end() && departure->second.contains(byte)) {
                EXPECT_EQ(read.at(0), departure->second.at(byte));
                EXPECT_NE(theirs, departure->second.at(byte));
            } else if (table == kNone) {
                // Undefined in the mapping: ICU reads none or, as Windows, the C1 control.
                EXPECT_TRUE(theirs == kNone || theirs == byte) << int(theirs);
            } else {
                EXPECT_EQ(table, theirs);
            }
        }
    }
    // Where Qt has ICU (Linux), the comparison ran; Qt for Windows has none.
    if (QStringDecoder("windows-1252").isValid())
        EXPECT_GE(comparedWithIcu, 30);
}

// As in a Qt built without ICU (the Windows build): the reader's one-byte pages come from the
// tables and read as they do with every converter; UTF-8 is Qt's own; another multi-byte page is
// refused, which the reader reports as a page it does not support.
TEST(CodePageTest, WithoutIcuTheReadersPagesReadTheSame)
{
    QList<QByteArray> names {"UTF-8", "ISO-8859-16"};
    for (int id = 0; id < 256; ++id)
        if (const QByteArray name = codePageForLanguageDriver(quint8(id));
            !name.isEmpty() && !names.contains(name))
            names << name;
    char all[256];
    for (int byte = 0; byte < 256; ++byte)
        all[byte] = char(byte);
    const QByteArrayView bytes(all, 256);
    const QByteArray utf8("Concei\xC3\xA7\xC3\xA3o");
    for (const QByteArray& name : names) {
        SCOPED_TRACE(name.constData());
        const auto withoutIcu = CodePage::create(name, QtConverters::BuiltIn);
        const auto withIcu = CodePage::create(name);
        const bool table = codePageUpperHalf(name) != nullptr;
        if (!table && name != "UTF-8") {
            EXPECT_FALSE(withoutIcu);
            continue;
        }
        ASSERT_TRUE(withoutIcu && withIcu);
        EXPECT_EQ(withoutIcu->isSingleByte(), table);
        EXPECT_EQ(withoutIcu->decode(table ? bytes : utf8), withIcu->decode(table ? bytes : utf8));
        EXPECT_EQ(withoutIcu->isAsciiCompatible(), withIcu->isAsciiCompatible());
        EXPECT_EQ(withoutIcu->bytesIdentifyText(), withIcu->bytesIdentifyText());
    }
    // A Qt with ICU has the converter; one without refuses it as it refuses a page it never had.
    EXPECT_EQ(bool(CodePage::create("windows-932")), QStringDecoder("windows-932").isValid());
    EXPECT_FALSE(CodePage::create("IBM895"));
    // The DOS default reads DEL as DEL, not as ICU's SUB.
    EXPECT_EQ(CodePage::create(kUnmarkedTableCodePage, QtConverters::BuiltIn)->decode("\x7F\x1A"),
        QStringLiteral("\u007F\u001A"));
}

}  // namespace
