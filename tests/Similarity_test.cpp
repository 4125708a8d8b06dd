/*
 * Checks calculaDiferencaStrings, an edit distance, and retornaSimilaridadeStrings, a score built
 * on it, first against hand-worked pairs and then on strings drawn from seeded generators. The
 * table fits a score of one minus the distance over the longer length: ROBERTO and ALBERTO differ
 * by 2 over 7, giving 5/7, and two empty strings score 1. The random tests check symmetry, bounds,
 * and that a single insertion, deletion or substitution costs exactly one; the fixed seeds make
 * every run draw the same strings.
 */
#include "toolkit/Similarity.h"

#include <gtest/gtest.h>

#include <random>

using namespace conversao;

namespace {

// The distance is expected to be the same in both argument orders; the two scores are for
// case-sensitive comparison and for ignoreCase true.
struct SimilarityCase {
    const char16_t* str1;
    const char16_t* str2;
    qint32 distance;
    double similarity;
    double similarityIgnoringCase;
};

TEST(Similarity, TableOfPairsInBothOrders)
{
    // "ab"/"ba" costs 1, so an adjacent swap is one edit; "ca"/"abc" costs 3, not 2, so a swapped
    // pair is not edited again; "JOSÉ"/"josé" still differs by one when case is ignored, giving 1
    // - 1/4.
    const SimilarityCase cases[] = {
        {u"", u"", 0, 1.0, 1.0},
        {u"", u"abc", 3, 0.0, 0.0},
        {u"abc", u"abc", 0, 1.0, 1.0},
        {u"ab", u"ba", 1, 0.5, 0.5},
        {u"aba", u"bab", 1, 1 - 1.0 / 3, 1 - 1.0 / 3},
        {u"ROBERTO", u"ALBERTO", 2, 1 - 2.0 / 7, 1 - 2.0 / 7},
        {u"RUA", u"AVENIDA", 6, 1 - 6.0 / 7, 1 - 6.0 / 7},
        {u"abcd", u"acbd", 1, 0.75, 0.75},
        {u"ca", u"abc", 3, 0.0, 0.0},
        {u"MARIA", u"MARIO", 1, 0.8, 0.8},
        {u"Joao", u"joao", 1, 0.75, 1.0},
        {u"JOSÉ", u"josé", 4, 0.0, 0.75},
        // Common start and end are set aside before the swap rule looks back a position.
        {u"xaby", u"xbay", 1, 0.75, 0.75},
        {u"abc", u"abXc", 1, 0.75, 0.75},
    };
    for (const SimilarityCase& c : cases) {
        const QString a = QString::fromUtf16(c.str1);
        const QString b = QString::fromUtf16(c.str2);
        SCOPED_TRACE(a.toStdString() + " / " + b.toStdString());
        EXPECT_EQ(calculaDiferencaStrings(a, b), c.distance);
        EXPECT_EQ(calculaDiferencaStrings(b, a), c.distance);
        EXPECT_DOUBLE_EQ(retornaSimilaridadeStrings(a, b, false), c.similarity);
        EXPECT_DOUBLE_EQ(retornaSimilaridadeStrings(b, a, false), c.similarity);
        EXPECT_DOUBLE_EQ(retornaSimilaridadeStrings(a, b, true), c.similarityIgnoringCase);
        EXPECT_DOUBLE_EQ(retornaSimilaridadeStrings(b, a, true), c.similarityIgnoringCase);
    }
}

// Code units are compared, so a surrogate pair counts as two characters.
TEST(Similarity, ComparesUtf16CodeUnits)
{
    // U+1D11E lies outside the basic plane, so QString holds it as a surrogate pair; U+1D11F
    // shares its high surrogate, so only the low unit differs and the cost is 1.
    const QString clef = QString::fromUtf16(u"\U0001D11E");
    ASSERT_EQ(clef.size(), 2);
    EXPECT_EQ(calculaDiferencaStrings(clef, QString()), 2);
    EXPECT_EQ(calculaDiferencaStrings(clef, QString::fromUtf16(u"\U0001D11F")), 1);
}

QString randomText(std::mt19937& rng, int maxLength)
{
    std::uniform_int_distribution<int> length(0, maxLength);
    // Only letters a to c, which makes repeats and adjacent swaps frequent.
    std::uniform_int_distribution<int> letter(0, 2);  // few letters: many matches and swaps
    QString text;
    for (int n = length(rng); n > 0; --n)
        text += QChar(u'a' + letter(rng));
    return text;
}

TEST(Similarity, RandomPairsAreSymmetricAndBounded)
{
    std::mt19937 rng(77);
    for (int round = 0; round < 20000; ++round) {
        const QString a = randomText(rng, 12);
        const QString b = randomText(rng, 12);
        SCOPED_TRACE(a.toStdString() + " / " + b.toStdString());
        const qint32 d = calculaDiferencaStrings(a, b);
        ASSERT_EQ(calculaDiferencaStrings(b, a), d);
        // The distance lies between the length difference and the longer length, and it is zero
        // exactly when the strings are equal.
        ASSERT_GE(d, std::abs(a.size() - b.size()));
        ASSERT_LE(d, std::max(a.size(), b.size()));
        ASSERT_EQ(d == 0, a == b);
        const double s = retornaSimilaridadeStrings(a, b, false);
        ASSERT_GE(s, 0.0);
        ASSERT_LE(s, 1.0);
    }
}

TEST(Similarity, OneEditAtOnePlaceCostsOne)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 2000; ++round) {
        QString a = randomText(rng, 30);
        // p may equal size, so the insertion can also fall after the last character.
        std::uniform_int_distribution<qsizetype> at(0, a.size());
        const qsizetype p = at(rng);
        EXPECT_EQ(calculaDiferencaStrings(a, QString(a).insert(p, u'z')), 1);
        // Removal and replacement need p to name a character; replacing with 'z' always changes
        // it, because the drawn letters are a to c.
        if (p < a.size()) {
            EXPECT_EQ(calculaDiferencaStrings(a, QString(a).remove(p, 1)), 1);
            EXPECT_EQ(calculaDiferencaStrings(a, QString(a).replace(p, 1, u'z')), 1);
        }
    }
}

}  // namespace
