#include "toolkit/TextCleanup.h"

#include <array>

namespace conversao {

namespace {

    bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

    QString digitsOf(const QString& text)
    {
        QString out;
        out.reserve(text.size());
        for (QChar c : text)
            if (isDigit(c))
                out += c;
        return out;
    }

    // Removing or replacing the first occurrence and trimming, again and again, ends where
    // doing it to every occurrence and trimming once ends: the characters involved are never
    // blanks, so the blanks that reach an end of the text are the same either way. One pass
    // keeps long texts linear.
    QString replaceAllAndTrim(QString text, QChar sought, QChar replacement)
    {
        if (!text.contains(sought))
            return text;
        text.replace(sought, replacement);
        return trimBlanks(text);
    }

    QString removeAllAndTrim(QString text, QChar sought)
    {
        if (!text.contains(sought))
            return text;
        text.remove(sought);
        return trimBlanks(text);
    }

    // Every character of the table is below U+0100, so one Latin-1 map serves.
    std::array<char16_t, 256> accentReplacements()
    {
        const struct {
            const char16_t* characters;
            char16_t replacement;
        } groups[] = {
            {u"\u00C0\u00C1\u00C2\u00C3\u00C4\u00E0\u00E1\u00E2\u00E3\u00E4", u'A'},
            {u"\u00C8\u00C9\u00CA", u'E'},
            {u"\u00CC\u00CD\u00CE", u'I'},
            {u"\u00D2\u00D3\u00D4\u00D5\u00D6", u'O'},
            {u"\u00D9\u00DA\u00DC", u'U'},
            {u"\u00C7\u00E7", u'C'},
            {u":;", u'.'},
        };
        std::array<char16_t, 256> map {};
        for (std::size_t i = 0; i < map.size(); ++i)
            map[i] = char16_t(i);
        for (const auto& group : groups)
            for (const char16_t* c = group.characters; *c; ++c)
                map[*c] = group.replacement;
        return map;
    }

}  // namespace

bool isBlank(QChar c) { return c.unicode() <= 0x20; }

QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

QString upperAscii(QString text)
{
    for (QChar& c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - ('a' - 'A'));
    return text;
}

QString lowerAscii(QString text)
{
    for (QChar& c : text)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return text;
}

QString tiraMascara(QString Valor)
{
    Valor = upperAscii(std::move(Valor));
    if (trimBlanks(Valor) == QLatin1String("ISENTO"))
        return Valor;
    if (Valor.contains(QLatin1String("ISEN")))
        return {};
    return digitsOf(Valor);
}

// On purpose keeps the whole rest of the text after a removed character, not only its next 100.
QString removeCaracter(QString Valor)
{
    for (QChar c : {QLatin1Char('-'), QLatin1Char('.'), QLatin1Char('/'), QLatin1Char('\'')})
        Valor = removeAllAndTrim(std::move(Valor), c);
    return Valor;
}

QString retiraAcento(QString Valor)
{
    static const std::array<char16_t, 256> replacements = accentReplacements();
    Valor = upperAscii(std::move(Valor));
    for (QChar& c : Valor)
        if (c.unicode() < replacements.size())
            c = QChar(replacements[c.unicode()]);
    return Valor;
}

QString retiraTraco(QString Valor)
{
    Valor.remove(QLatin1Char('-'));
    return Valor;
}

QString soNumero(QString MNumero) { return digitsOf(MNumero); }

// On purpose a loop, not a call of itself per run of spaces, which would exhaust the stack.
QString removeDuploEspaco(QString S)
{
    // Each pair of spaces keeps its first space and drops the blanks up to the next
    // non-blank; the text is trimmed, so a non-blank always follows.
    const QString s = trimBlanks(S);
    const qsizetype n = s.size();
    QString out;
    out.reserve(n);
    qsizetype start = 0;
    for (;;) {
        const qsizetype pair = s.indexOf(QLatin1String("  "), start);
        if (pair < 0) {
            out += QStringView(s).mid(start);
            break;
        }
        out += QStringView(s).mid(start, pair + 1 - start);
        qsizetype next = pair + 1;
        while (next < n && isBlank(s.at(next)))
            ++next;
        start = next;
    }
    return out;
}

// On purpose keeps the whole rest of the text after a replaced character, not only its next 50.
QString barraPonto(QString Valor) { return replaceAllAndTrim(std::move(Valor), u'/', u'.'); }

// On purpose keeps the whole rest of the text after a replaced character, not only its next 50.
QString virgulaPonto(QString Valor)
{
    if (Valor.isEmpty())
        Valor = QStringLiteral("0,00");
    return replaceAllAndTrim(std::move(Valor), u',', u'.');
}

// On purpose keeps the whole rest of the text after a replaced character, not only its next 50.
QString pontoVirgula(QString Valor)
{
    if (Valor.isEmpty())
        Valor = QStringLiteral("0.00");
    return replaceAllAndTrim(std::move(Valor), u'.', u',');
}

QString validaTelefone(QString Tel)
{
    QString temp = removeCaracter(trimBlanks(Tel));
    // A run of leading zeros shrinks to one, which the area-code test below still sees and
    // which is dropped last: "031 3333 4444" and "0031 3333 4444" end alike.
    qsizetype zeros = 0;
    while (zeros < temp.size() && temp.at(zeros) == QLatin1Char('0'))
        ++zeros;
    if (zeros > 1)
        temp.remove(0, zeros - 1);
    temp.remove(QLatin1Char(' '));
    if (temp.size() == 8)
        temp.prepend(QLatin1String("31"));
    if (temp.startsWith(QLatin1Char('0')))
        temp.remove(0, 1);
    return temp;
}

// On purpose counts digits, not characters: a masked CPF ("123.456.789-01") stays "F".
QString retornaFJ(QString sCNPJ_CPF)
{
    return digitsOf(sCNPJ_CPF).size() <= 11 ? QStringLiteral("F") : QStringLiteral("J");
}

}  // namespace conversao
