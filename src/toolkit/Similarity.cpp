#include "toolkit/Similarity.h"

#include "toolkit/TextCleanup.h"

#include <algorithm>
#include <vector>

namespace conversao {

qint32 calculaDiferencaStrings(const QString& Str1, const QString& Str2)
{
    qint32 LenStr1 = qint32(Str1.size());
    qint32 LenStr2 = qint32(Str2.size());
    const QChar* pStr1 = Str1.constData();
    const QChar* pStr2 = Str2.constData();
    if (LenStr1 < LenStr2) {
        std::swap(LenStr1, LenStr2);
        std::swap(pStr1, pStr2);
    }

    while (LenStr2 > 0 && *pStr1 == *pStr2) {
        ++pStr1;
        ++pStr2;
        --LenStr1;
        --LenStr2;
    }
    while (LenStr2 > 0 && pStr1[LenStr1 - 1] == pStr2[LenStr2 - 1]) {
        --LenStr1;
        --LenStr2;
    }
    if (LenStr2 == 0)
        return LenStr1;

    // D[J] holds the previous row until column J of the current row is worked.
    std::vector<qint32> D(std::size_t(LenStr2) + 1);
    for (qint32 J = 0; J <= LenStr2; ++J)
        D[J] = J;

    // Characters widened to int so that -1 can stand for "no character before the first",
    // which keeps the swap test free of position checks.
    const char16_t* longer = reinterpret_cast<const char16_t*>(pStr1);
    const char16_t* shorter = reinterpret_cast<const char16_t*>(pStr2);
    qint32* row = D.data();
    for (qint32 I = 1; I <= LenStr1; ++I) {
        const int S1 = longer[I - 1];
        const int S1Before = I > 1 ? int(longer[I - 2]) : -1;
        int S2Before = -1;
        qint32 PrevCost = I - 1;
        qint32 Cost = I;
        for (qint32 J = 1; J <= LenStr2; ++J) {
            const int S2 = shorter[J - 1];
            const qint32 above = row[J];
            // A swapped pair takes the diagonal as it is, with nothing added. Bitwise operators
            // keep the test free of branches, which random texts would mispredict.
            const bool same = (S1 == S2) | ((S1 == S2Before) & (S1Before == S2));
            const qint32 edited = 1 + std::min(std::min(Cost, PrevCost), above);
            Cost = same ? PrevCost : edited;
            PrevCost = above;
            row[J] = Cost;
            S2Before = S2;
        }
    }
    return D[LenStr2];
}

double retornaSimilaridadeStrings(const QString& Str1, const QString& Str2, bool ignoreCase)
{
    const qint32 MaxLen = qint32(std::max(Str1.size(), Str2.size()));
    if (MaxLen == 0)
        return 1.0;
    const qint32 Distance = ignoreCase ? calculaDiferencaStrings(lowerAscii(Str1), lowerAscii(Str2))
                                       : calculaDiferencaStrings(Str1, Str2);
    return 1.0 - double(Distance) / double(MaxLen);
}

}  // namespace conversao
