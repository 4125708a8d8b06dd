/*
 * Checks the text clean-up functions of conversao in three ways. A table of named input and
 * expected pairs runs as a parameterised suite. Long texts check that removals keep the rest
 * whole, and a random comparison matches the one-pass functions against step-by-step reference
 * versions defined here. The references apply each definition literally: find the first
 * occurrence, splice, trim blanks and repeat. A last test feeds a million runs of spaces to
 * removeDuploEspaco.
 */
#include "toolkit/TextCleanup.h"

#include <gtest/gtest.h>

#include <random>

using namespace conversao;

namespace {

// One row of the table: name becomes the test's suffix, and function is the clean-up applied to
// input.
struct CleanupCase {
    const char* name;
    QString (*function)(QString);
    const char16_t* input;
    const char16_t* expected;
};

// Lets gtest print the case's name rather than its bytes when a case fails.
void PrintTo(const CleanupCase& c, std::ostream* os) { *os << c.name; }

class CleanupTable : public ::testing::TestWithParam<CleanupCase> { };

TEST_P(CleanupTable, GivesExpectedText)
{
    const CleanupCase& c = GetParam();
    EXPECT_EQ(c.function(QString::fromUtf16(c.input)), QString::fromUtf16(c.expected));
}

// Among the rules shown: removeCaracter trims only blanks that a removal exposes, so " abc " stays
// as it is while " D'Avila " loses both edges. retiraAcento upper-cases, maps only the accented
// letters in its table and turns ':' and ';' into dots, so é and Û pass through unchanged.
// virgulaPonto and pontoVirgula turn an empty text into 0.00 and 0,00, and validaTelefone puts
// area code 31 in front of an eight-digit number.
const CleanupCase kCases[] = {
    {"TiraMascara_Cnpj", tiraMascara, u"062.118.442/0001-50", u"062118442000150"},
    {"TiraMascara_IsentoKeepsBlanks", tiraMascara, u" isento", u" ISENTO"},
    {"TiraMascara_IsentoBothEnds", tiraMascara, u" isento ", u" ISENTO "},
    {"TiraMascara_IsentoTabIsBlank", tiraMascara, u"isento\t", u"ISENTO\t"},
    {"TiraMascara_Isenta", tiraMascara, u"Isenta", u""},
    {"TiraMascara_IsentoDeIe", tiraMascara, u"ISENTO DE IE", u""},
    {"TiraMascara_LettersDropped", tiraMascara, u"12.345-ab", u"12345"},
    {"TiraMascara_NonAsciiDigitsDropped", tiraMascara, u"\u0661\u06622", u"2"},
    {"TiraMascara_NoDigits", tiraMascara, u"abc", u""},
    {"TiraMascara_Empty", tiraMascara, u"", u""},

    {"RemoveCaracter_Cpf", removeCaracter, u"123.456.789-01", u"12345678901"},
    {"RemoveCaracter_ApostropheAndTrim", removeCaracter, u" D'Avila ", u"DAvila"},
    {"RemoveCaracter_Date", removeCaracter, u"25/12/2019", u"25122019"},
    {"RemoveCaracter_InnerSpacesStay", removeCaracter, u"a - b", u"a  b"},
    {"RemoveCaracter_NothingRemovedNoTrim", removeCaracter, u" abc ", u" abc "},
    {"RemoveCaracter_ExposedBlanksTrimmed", removeCaracter, u"- \tx.\n", u"x"},
    {"RemoveCaracter_NbspIsNoBlank", removeCaracter, u"\u00A0a-", u"\u00A0a"},
    {"RemoveCaracter_OnlyRemovable", removeCaracter, u"-./'", u""},
    {"RemoveCaracter_Empty", removeCaracter, u"", u""},

    {"RetiraAcento_Names", retiraAcento, u"São João", u"SAO JOAO"},
    {"RetiraAcento_LowerAccentsOutsideGroupsStay", retiraAcento, u"Ação: café; pé", u"ACAO. CAFé. Pé"},
    {"RetiraAcento_LowerGroupOne", retiraAcento, u"àç", u"AC"},
    {"RetiraAcento_EveryGroupCharacter", retiraAcento, u"ÀÁÂÃÄàáâãäÈÉÊÌÍÎÒÓÔÕÖÙÚÜÇç:;",
        u"AAAAAAAAAAEEEIIIOOOOOUUUCC.."},
    {"RetiraAcento_OutsideTable", retiraAcento, u"ÛËÏ", u"ÛËÏ"},
    {"RetiraAcento_LowerEAcute", retiraAcento, u"é", u"é"},
    {"RetiraAcento_Empty", retiraAcento, u"", u""},

    {"RetiraTraco_Digits", retiraTraco, u"123-456-7", u"1234567"},
    {"RetiraTraco_NoTrim", retiraTraco, u" a-b ", u" ab "},
    {"RetiraTraco_OnlyHyphens", retiraTraco, u"---", u""},
    {"RetiraTraco_Empty", retiraTraco, u"", u""},

    {"SoNumero_Phone", soNumero, u"(31) 3333-4444", u"3133334444"},
    {"SoNumero_NoDigits", soNumero, u"abc", u""},
    {"SoNumero_Empty", soNumero, u"", u""},

    {"RemoveDuploEspaco_Street", removeDuploEspaco, u"  Rua   das  Flores  ", u"Rua das Flores"},
    {"RemoveDuploEspaco_TabBetweenSingles", removeDuploEspaco, u"a \t b", u"a \t b"},
    {"RemoveDuploEspaco_BlanksAfterPairGo", removeDuploEspaco, u"a  \t  b", u"a b"},
    {"RemoveDuploEspaco_PairAfterTab", removeDuploEspaco, u"a \t  \nb", u"a \t b"},
    {"RemoveDuploEspaco_SingleSpace", removeDuploEspaco, u"a b", u"a b"},
    {"RemoveDuploEspaco_LongRun", removeDuploEspaco, u"a                    b", u"a b"},
    {"RemoveDuploEspaco_BlankEnds", removeDuploEspaco, u"\ta  b\n", u"a b"},
    {"RemoveDuploEspaco_OnlySpaces", removeDuploEspaco, u"   ", u""},
    {"RemoveDuploEspaco_Empty", removeDuploEspaco, u"", u""},

    {"BarraPonto_Date", barraPonto, u"25/12/2019", u"25.12.2019"},
    {"BarraPonto_Trims", barraPonto, u" 1 / 2 ", u"1 . 2"},
    {"BarraPonto_NothingSoughtNoTrim", barraPonto, u" a ", u" a "},
    {"BarraPonto_Empty", barraPonto, u"", u""},
    {"VirgulaPonto_Amount", virgulaPonto, u"1.234,56", u"1.234.56"},
    {"VirgulaPonto_Empty", virgulaPonto, u"", u"0.00"},
    {"PontoVirgula_Amount", pontoVirgula, u"1.234.567", u"1,234,567"},
    {"PontoVirgula_Empty", pontoVirgula, u"", u"0,00"},

    {"ValidaTelefone_EightGetsAreaCode", validaTelefone, u"3333-4444", u"3133334444"},
    {"ValidaTelefone_ParenthesesStay", validaTelefone, u"(31) 3333-4444", u"(31)33334444"},
    {"ValidaTelefone_Mobile", validaTelefone, u"31 9 8888-7777", u"31988887777"},
    {"ValidaTelefone_TrunkZero", validaTelefone, u"031 3333 4444", u"3133334444"},
    {"ValidaTelefone_TwoLeadingZeros", validaTelefone, u"0031 3333-4444", u"3133334444"},
    {"ValidaTelefone_ZeroRunLeavesOneZeroForLengthTest", validaTelefone, u"00333-4444", u"3103334444"},
    {"ValidaTelefone_TollFree", validaTelefone, u"0800 123 4567", u"8001234567"},
    {"ValidaTelefone_EightOnlyAfterZeroGoes", validaTelefone, u"033334444", u"33334444"},
    {"ValidaTelefone_SevenNoAreaCode", validaTelefone, u"333-4444", u"3334444"},
    {"ValidaTelefone_NineNoAreaCode", validaTelefone, u"93333-4444", u"933334444"},
    {"ValidaTelefone_ZerosAlone", validaTelefone, u"000", u""},
    {"ValidaTelefone_Blanks", validaTelefone, u"  ", u""},
    {"ValidaTelefone_Empty", validaTelefone, u"", u""},

    {"RetornaFJ_Empty", retornaFJ, u"", u"F"},
    {"RetornaFJ_ElevenDigits", retornaFJ, u"12345678901", u"F"},
    {"RetornaFJ_TwelveDigits", retornaFJ, u"123456789012", u"J"},
    {"RetornaFJ_MaskedCpfByDigits", retornaFJ, u"123.456.789-01", u"F"},
    {"RetornaFJ_MaskedCnpj", retornaFJ, u"12.345.678/0001-95", u"J"},
    {"RetornaFJ_Cnpj", retornaFJ, u"12345678000195", u"J"},
};

// The name generator takes each case's name, which is why the names must stay unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(TextCleanup, CleanupTable, ::testing::ValuesIn(kCases),
    [](const auto& info) { return std::string(info.param.name); });

// Builds length characters, numbered from 1, each one the letter at its number modulo 26, except
// mark at position. Position 10 therefore puts mark at index 9, and position 0 puts no mark at
// all. The text has no blanks, so trimming cannot shorten it.
QString textWithOneAt(qsizetype length, qsizetype position, QChar mark)
{
    QString text;
    for (qsizetype i = 1; i <= length; ++i)
        text += i == position ? mark : QChar(char16_t(u'a' + i % 26));
    return text;
}

// The removal and replacement loops keep the whole text after the character they work on.
TEST(TextCleanup, LongTextKeptWholeAfterRemovalOrReplacement)
{
    const QString dashed = textWithOneAt(150, 10, u'-');
    // The dash sits at index 9; removing it must keep all 149 other characters.
    EXPECT_EQ(removeCaracter(dashed), dashed.left(9) + dashed.mid(10));

    const QString slashed = textWithOneAt(100, 10, u'/');
    QString dotted = slashed;
    dotted[9] = u'.';
    EXPECT_EQ(barraPonto(slashed), dotted);

    // Commas at index 9 and index 100, followed by 80 letters; the second call with position 0
    // adds no mark.
    const QString commas = textWithOneAt(100, 10, u',') + u',' + textWithOneAt(80, 0, u' ');
    EXPECT_EQ(virgulaPonto(commas), QString(commas).replace(u',', u'.'));
    // pontoVirgula undoes virgulaPonto here only because the text holds no dots of its own.
    EXPECT_EQ(pontoVirgula(QString(commas).replace(u',', u'.')), commas);
}

// Step by step as the definition reads: first occurrence, trimmed join, again.
QString removeCaracterStepwise(QString valor)
{
    // Removes the characters in this order, each one until none is left, trimming blanks after
    // every single removal.
    for (QChar c : {u'-', u'.', u'/', u'\''}) {
        for (qsizetype p; (p = valor.indexOf(c)) >= 0;)
            valor = trimBlanks(valor.left(p) + valor.mid(p + 1));
    }
    return valor;
}

// One replacement at a time with a trim after each, so the blanks at both ends go as soon as any
// sought character is found.
QString replaceStepwise(QString valor, QChar sought, QChar put)
{
    for (qsizetype p; (p = valor.indexOf(sought)) >= 0;)
        valor = trimBlanks(valor.left(p) + put + valor.mid(p + 1));
    return valor;
}

// Trims, then finds the first pair of spaces, keeps everything up to the first of them, and
// recurses on the trimmed rest from that pair. Any run of blanks after the pair therefore
// collapses into one space, while a lone space next to a tab stays.
QString removeDuploEspacoRecursive(QString s)
{
    s = trimBlanks(s);
    for (qsizetype i = 0; i + 1 < s.size(); ++i)
        if (s[i] == u' ' && s[i + 1] == u' ')
            return s.left(i + 1) + removeDuploEspacoRecursive(trimBlanks(s.mid(i)));
    return s;
}

QString randomText(std::mt19937& rng, const QString& alphabet, int maxLength)
{
    // The length is drawn from 0 to maxLength inclusive, so the empty text is tested too.
    std::uniform_int_distribution<int> length(0, maxLength);
    std::uniform_int_distribution<int> pick(0, int(alphabet.size()) - 1);
    QString text;
    for (int n = length(rng); n > 0; --n)
        text += alphabet.at(pick(rng));
    return text;
}

TEST(TextCleanup, OnePassMatchesStepwiseDefinitions)
{
    // A fixed seed makes every run check the same 5000 texts.
    std::mt19937 rng(20240611);
    // Space appears twice so it is drawn more often, which makes pairs of spaces common; the
    // remaining characters are other blanks, one letter and the characters the functions act on.
    const QString alphabet = QStringLiteral("  \t\nx-./',");
    for (int round = 0; round < 5000; ++round) {
        const QString text = randomText(rng, alphabet, 24);
        SCOPED_TRACE(text.toStdString());
        ASSERT_EQ(removeCaracter(text), removeCaracterStepwise(text));
        ASSERT_EQ(barraPonto(text), replaceStepwise(text, u'/', u'.'));
        ASSERT_EQ(
            virgulaPonto(text), text.isEmpty() ? QStringLiteral("0.00") : replaceStepwise(text, u',', u'.'));
        ASSERT_EQ(removeDuploEspaco(text), removeDuploEspacoRecursive(text));
    }
}

TEST(TextCleanup, RemoveDuploEspacoHandlesMillionRuns)
{
    const qsizetype runs = 1'000'000;
    // A million runs of three spaces, each of which must shrink to one, giving 2 × runs + 1
    // characters.
    const QString text = QStringLiteral("a   ").repeated(runs) + u'b';
    const QString result = removeDuploEspaco(text);
    EXPECT_EQ(result.size(), 2 * runs + 1);
    EXPECT_EQ(result, QStringLiteral("a ").repeated(runs) + u'b');
}

}  // namespace
