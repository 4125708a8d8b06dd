#include "platform/dbf/CodePage.h"

#include <gtest/gtest.h>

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

} // namespace
