/*
 * Writes and reads restore scripts. The header, the footer and a chained checksum produce the text
 * a run writes, and on reading the bytes are decoded as Windows-1252 and passed to a ScriptReader
 * that pulls one token at a time from a Tokenizer. While skipping comments, the Tokenizer checks
 * each checksum mark against the bytes since the previous mark and chains each result to the one
 * before. After parsing succeeds, the identity is taken from the header's "-- key: value" lines
 * and the row-count line. readOwnRestoreHeader accepts a file only when its first lines follow the
 * sequence restoreHeader writes.
 */
#include "correction/RestoreScript.h"

#include "correction/PrescriptionTable.h"
#include "platform/PrivateFiles.h"
#include "platform/SingleByteCodePage.h"
#include "platform/db/SqlText.h"
#include "platform/dbf/DbfText.h"

#include <QRegularExpression>
#include <QtEndian>
#include <algorithm>
#include <bit>

namespace {

// The header's fields in the order written; UTF-16 openings, since two are not Latin-1.
constexpr RestoreHeaderField kHeaderFields[] = {
    {u"-- destino: ", &RestoreIdentity::destination, true},
    {u"-- servidor: ", &RestoreIdentity::server, true},
    {u"-- banco criado em: ", &RestoreIdentity::databaseCreated, true},
    {u"-- arquivo do banco: ", &RestoreIdentity::databaseFile, false},
    {u"-- origem: ", &RestoreIdentity::sourceFolder, true},
    {u"-- usuário: ", &RestoreIdentity::user, true},
    {u"-- versão: ", &RestoreIdentity::version, true},
};

// The chain's checksum: 64 bits, word by word. Not a defence against forgery (the file is
// private to its user) but against edits, cuts and re-encoding: each step is a bijection of the
// state for a given word and of the word for a given state, so any one changed word changes
// the result for certain, and the length is mixed in first.
quint64 checksum64(QByteArrayView bytes, quint64 seed)
{
    constexpr quint64 kPrime1 = 0x9E3779B185EBCA87ull;
    constexpr quint64 kPrime2 = 0xC2B2AE3D27D4EB4Full;
    // Mixing in the length first matters for the tail: "a" and "a\0" pack to the same tail word,
    // and only their lengths tell them apart.
    quint64 h = seed ^ (quint64(bytes.size()) * kPrime1);
    const auto step = [&h](quint64 word) { h = std::rotl(h ^ (word * kPrime2), 31) * kPrime1; };
    const char* p = bytes.data();
    qsizetype n = bytes.size();
    for (; n >= 8; p += 8, n -= 8)
        step(qFromLittleEndian<quint64>(p));
    if (n > 0) {
        quint64 tail = 0;
        // The tail is packed the way a little-endian word would be: bytes b0 b1 b2 become b2<<16 |
        // b1<<8 | b0.
        for (qsizetype i = n - 1; i >= 0; --i)
            tail = tail << 8 | uchar(p[i]);
        step(tail);
    }
    // The closing shifts and multiplies fold the high bits into the low ones, which matters
    // because only the low nibbles may become digits.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB53CA0F4E4D3ull;
    return h ^ (h >> 33);
}

}  // namespace

std::span<const RestoreHeaderField> restoreHeaderFields() { return kHeaderFields; }

QString restoreHeader(const RestoreIdentity& identity)
{
    // readOwnRestoreHeader expects this order: first line, undo line, fields, then the SET NAMES
    // statement.
    QString header = kRestoreFileFirstLine + u'\n';
    header.append(kUndoLineOpening).append(kUndoCommand).append(u'\n');
    for (const RestoreHeaderField& field : kHeaderFields)
        header.append(field.opening).append(escapedText(identity.*field.value)).append(u'\n');
    return header + QLatin1String(kSetNamesStatement);
}

QString restoreFooter(qint64 rows)
{
    // identityOf reads the row count back from the line that starts with kRowCountOpening, taking
    // its last occurrence in the text.
    return kRowCountOpening.toString() + QString::number(rows) + u'\n' + QLatin1String(kCommitStatement);
}

void chainChecksum(QByteArrayView previous, QByteArrayView bytes, char* digits)
{
    // The previous digits, hashed with seed 0, become the seed for this segment. Changing any
    // earlier segment therefore changes every later checksum.
    quint64 value = checksum64(bytes, checksum64(previous, 0));
    // Fills the buffer from the last position backwards, four bits per digit, so digits[0] holds
    // the highest nibble written.
    for (int i = kChecksumDigits - 1; i >= 0; --i, value >>= 4)
        digits[i] = "0123456789abcdef"[value & 0xF];
}

QByteArray chainedChecksum(const QByteArray& previous, QByteArrayView bytes)
{
    // The buffer can stay uninitialised because chainChecksum writes every position.
    QByteArray digits(kChecksumDigits, Qt::Uninitialized);
    chainChecksum(previous, bytes, digits.data());
    return digits;
}

bool isClosingLine(QByteArrayView line)
{
    // The checksum mark must follow COMMIT directly on the same line, which is the form endsClosed
    // looks for on a file's last line.
    return line.startsWith(QByteArray(kCommitStatement) + kChecksumMark);
}

QString escapedText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    char byte = 0;
    for (const QChar c : text) {
        const bool storable = SingleByteCodePage::windows1252().encode(QStringView(&c, 1), &byte) < 0;
        // Backslashes are doubled, so a literal "\x41" in a value stays apart from an escaped
        // character; for example "C:\dir" becomes "C:\\dir".
        if (storable && c.isPrint() && c != u'\\')
            out += c;
        else if (c == u'\\')
            out += QLatin1String("\\\\");
        else if (c.unicode() < 0x100)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return out;
}

Exception restoreFileLineError(const QString& path, int line, const QString& what)
{
    // In one pass: a "%2" in the path or the text is not a place to fill.
    return Exception(QStringLiteral("Arquivo de restauração %1, linha %2: %3. Nada foi restaurado.")
                         .arg(dbftext::printablePath(path), QString::number(line), what));
}

bool sameDatabase(const RestoreIdentity& file, const RestoreIdentity& current)
{
    // A header holds its values escaped.
    return !file.databaseFile.isEmpty() && !file.databaseCreated.isEmpty()
        && file.databaseFile == escapedText(current.databaseFile)
        && file.databaseCreated == escapedText(current.databaseCreated)
        && file.server == escapedText(current.server);
}

namespace {

struct Token {
    // ArrayMark opens an array's line (RestoreArrays.h), LineEnd closes it.
    enum class Kind { End, Word, Identifier, String, Number, Symbol, ArrayMark, LineEnd };
    Kind kind = Kind::End;
    // line is the line on which the token starts.
    QString text;  // words upper-cased; strings and quoted identifiers without their quotes
    int line = 1;
};

// Splits the script into words, quoted names, strings, numbers and the symbols ( ) , ; ||
// skipping blanks and "--" comments. An array's line is a comment read as tokens: its mark, its
// content (with the symbols [ ] : too) and its end.
class Tokenizer {
public:
    // text and bytes hold the same file; every offset into text is also used as an offset into
    // bytes.
    Tokenizer(QString text, QByteArray bytes, QString path)
        : text_(std::move(text)), bytes_(std::move(bytes)), path_(std::move(path))
    {
    }

    // Whether everything read so far lies under a checksum, and the last statement has one.
    bool allChecked() const { return QStringView(text_).mid(checkedTo_).trimmed().isEmpty(); }
    int uncheckedLine() const { return segmentLine_; }

    Token next()
    {
        skipBlanks();
        Token token;
        token.line = line_;
        // skipBlanks only records the array mark, so the next call returns the ArrayMark token
        // before any of the line's content.
        if (markPending_) {
            markPending_ = false;
            token.kind = Token::Kind::ArrayMark;
            return token;
        }
        // Inside an array line skipBlanks stops at a newline, so the end of the line becomes a
        // LineEnd token.
        if (arrayLine_ && (at_ >= text_.size() || text_.at(at_) == u'\n')) {
            arrayLine_ = false;
            token.kind = Token::Kind::LineEnd;
            return token;
        }
        if (at_ >= text_.size())
            return token;
        const QChar c = text_.at(at_);
        if (c.isLetter() || c == u'_') {
            const qsizetype start = at_;
            while (at_ < text_.size()
                && (text_.at(at_).isLetterOrNumber() || text_.at(at_) == u'_' || text_.at(at_) == u'$'))
                ++at_;
            token.kind = Token::Kind::Word;
            // Words are upper-cased so that keywords and unquoted column names compare without
            // regard to case; quoted identifiers keep their case.
            token.text = text_.mid(start, at_ - start).toUpper();
        } else if (c == u'\'' || c == u'"') {
            token.kind = c == u'\'' ? Token::Kind::String : Token::Kind::Identifier;
            token.text = quoted();
        } else if (c.isDigit() || c == u'-' || c == u'+' || c == u'.') {
            const qsizetype start = at_++;
            while (at_ < text_.size()
                && (text_.at(at_).isDigit() || QStringLiteral(".eE+-").contains(text_.at(at_))))
                ++at_;
            token.kind = Token::Kind::Number;
            token.text = text_.mid(start, at_ - start);
        } else if (c == u'|' && at_ + 1 < text_.size() && text_.at(at_ + 1) == u'|') {
            token.kind = Token::Kind::Symbol;
            token.text = QStringLiteral("||");
            at_ += 2;
        } else if (QStringLiteral("(),;").contains(c) || (arrayLine_ && QStringLiteral("[]:").contains(c))) {
            token.kind = Token::Kind::Symbol;
            token.text = c;
            ++at_;
        } else {
            fail(line_, QStringLiteral("caractere inesperado \"%1\"").arg(escapedText(QStringView(&c, 1))));
        }
        return token;
    }

    [[noreturn]] void fail(int line, const QString& what) const
    {
        throw restoreFileLineError(path_, line, what);
    }

private:
    void skipBlanks()
    {
        while (at_ < text_.size()) {
            const QChar c = text_.at(at_);
            // Stopping at '-' inside an array line lets a negative subscript or element be read as
            // a number instead of being skipped as a comment.
            if (arrayLine_ && (c == u'\n' || c == u'-'))
                return;  // the line's end, or a number
            if (c == u'\n') {
                ++line_;
                ++at_;
            } else if (c.isSpace()) {
                ++at_;
            } else if (c == u'-' && at_ + 1 < text_.size() && text_.at(at_ + 1) == u'-') {
                // An array mark counts only at the start of a line; any other "--" is an ordinary
                // comment.
                if (startsArrayLine()) {
                    // sizeof includes the terminator of the char array, hence the -1; the rest of
                    // the line is read as tokens.
                    at_ += qsizetype(sizeof kArrayMark) - 1;
                    arrayLine_ = markPending_ = true;
                    return;
                }
                const qsizetype start = at_;
                while (at_ < text_.size() && text_.at(at_) != u'\n')
                    ++at_;
                // Every other comment is skipped, but it is checked first in case it is a checksum
                // mark.
                checkMark(start, at_);
            } else {
                return;
            }
        }
    }

    // A string or quoted name at at_; one of an array's line ends with its line.
    QString quoted()
    {
        QString content;
        const qsizetype end = readQuoted(text_, at_, content);
        const int breaks = int(content.count(u'\n'));
        // readQuoted gives a negative end for an unterminated string. Inside an array line a
        // string may not contain a newline, because the line must end the array.
        if (end < 0 || (arrayLine_ && breaks > 0))
            fail(line_, QStringLiteral("texto entre aspas sem fim"));
        line_ += breaks;
        at_ = end;
        return content;
    }

    // The mark of an array's line at at_, at the start of a line.
    bool startsArrayLine() const
    {
        return (at_ == 0 || text_.at(at_ - 1) == u'\n')
            && QStringView(text_).mid(at_).startsWith(QLatin1String(kArrayMark));
    }

    // A checksum comment between start and end: the bytes since the previous one must give it.
    void checkMark(qsizetype start, qsizetype end)
    {
        const QLatin1String mark(kChecksumMark);
        const QStringView comment = QStringView(text_).mid(start, end - start);
        if (!comment.startsWith(mark))
            return;
        // The digits are taken from the bytes. Using text offsets on bytes relies on the
        // one-byte-per-character decoding.
        const QByteArray digits = bytes_.mid(start + mark.size(), end - start - mark.size());
        const QByteArray expected
            = chainedChecksum(checksum_, QByteArrayView(bytes_).sliced(checkedTo_, start - checkedTo_));
        if (digits != expected)
            fail(segmentLine_,
                QStringLiteral("o conteúdo não confere com a soma de verificação a partir desta linha (o "
                               "arquivo foi alterado, cortado ou regravado em outra codificação)"));
        checksum_ = digits;
        // The min handles a mark on the last line with no newline after it.
        checkedTo_ = std::min(end + 1, text_.size());
        // line_ is still the mark's line because its newline has not been consumed, so the next
        // segment starts on the following line.
        segmentLine_ = line_ + 1;
    }

    QString text_;
    QByteArray bytes_;  // the same file, byte for byte (one byte a character)
    QString path_;
    qsizetype at_ = 0;
    int line_ = 1;
    QByteArray checksum_;
    qsizetype checkedTo_ = 0;
    int segmentLine_ = 1;
    bool arrayLine_ = false;
    bool markPending_ = false;
};

class ScriptReader {
public:
    ScriptReader(const QString& text, const QByteArray& bytes, const QString& path)
        : tokens_(text, bytes, path)
    {
        // Reads the first token so that current_ always holds the token under examination.
        advance();
    }

    RestoreScript read()
    {
        // The header lines are comments that the Tokenizer skips, so the first statement must be
        // SET NAMES WIN1252;.
        expectWords({QStringLiteral("SET"), QStringLiteral("NAMES"), QStringLiteral("WIN1252")});
        expectSymbol(u';');
        RestoreScript script;
        while (isWord(QStringLiteral("INSERT"))) {
            const int line = current_.line;
            const QStringList columns = readInsertHead();
            // The first INSERT fixes the column list, and every later INSERT must repeat it
            // exactly.
            if (script.rows.isEmpty())
                script.columns = columns;
            else if (columns != script.columns)
                tokens_.fail(line, QStringLiteral("as colunas diferem das do primeiro INSERT"));
            QList<ScriptValue> values = readValues();
            if (values.size() != columns.size())
                tokens_.fail(
                    line, QStringLiteral("%1 colunas e %2 valores").arg(columns.size()).arg(values.size()));
            // Array lines following this INSERT replace its NULL placeholders before the row is
            // stored.
            readArrayLines(columns, values);
            script.rows.append(values);
            script.lines.append(line);
        }
        // The loop ends at the first token that is not INSERT; reaching End here means the file
        // was cut short.
        if (!isWord(QStringLiteral("COMMIT")))
            tokens_.fail(current_.line,
                current_.kind == Token::Kind::End
                    ? QStringLiteral("o arquivo termina sem COMMIT (está incompleto)")
                    : QStringLiteral("esperado INSERT ou COMMIT"));
        advance();
        expectSymbol(u';');
        if (current_.kind != Token::Kind::End)
            tokens_.fail(current_.line, QStringLiteral("há comandos depois do COMMIT"));
        // Advancing past COMMIT's ';' consumed the comment after it, so its checksum has already
        // been verified at this point.
        if (!tokens_.allChecked())
            tokens_.fail(tokens_.uncheckedLine(),
                QStringLiteral("falta a soma de verificação (o arquivo está incompleto ou foi alterado)"));
        return script;
    }

private:
    void advance() { current_ = tokens_.next(); }
    bool isWord(const QString& word) const
    {
        return current_.kind == Token::Kind::Word && current_.text == word;
    }
    bool isSymbol(QChar symbol) const
    {
        return current_.kind == Token::Kind::Symbol && current_.text == symbol;
    }

    void expectWords(const QStringList& words)
    {
        for (const QString& word : words) {
            if (!isWord(word))
                tokens_.fail(current_.line, QStringLiteral("esperado %1").arg(words.join(u' ')));
            advance();
        }
    }

    void expectSymbol(QChar symbol)
    {
        if (!isSymbol(symbol))
            tokens_.fail(current_.line, QStringLiteral("esperado \"%1\"").arg(symbol));
        advance();
    }

    QStringList readInsertHead()
    {
        expectWords({QStringLiteral("INSERT"), QStringLiteral("INTO"), kPrescriptionTable});
        expectSymbol(u'(');
        QStringList columns;
        do {
            if (!columns.isEmpty())
                advance();
            // A column name is an upper-cased word or a quoted identifier kept as written.
            if (current_.kind != Token::Kind::Word && current_.kind != Token::Kind::Identifier)
                tokens_.fail(current_.line, QStringLiteral("esperado o nome de uma coluna"));
            columns.append(current_.text);
            advance();
        } while (isSymbol(u','));
        expectSymbol(u')');
        return columns;
    }

    QList<ScriptValue> readValues()
    {
        expectWords({QStringLiteral("VALUES")});
        expectSymbol(u'(');
        QList<ScriptValue> values;
        do {
            if (!values.isEmpty())
                advance();
            values.append(readValue());
        } while (isSymbol(u','));
        expectSymbol(u')');
        expectSymbol(u';');
        return values;
    }

    ScriptValue readValue()
    {
        using Form = ScriptValue::Form;
        ScriptValue value;
        if (current_.kind == Token::Kind::String) {
            value = {Form::String, current_.text};
        } else if (current_.kind == Token::Kind::Number) {
            value = {Form::Number, current_.text};
        } else if (isWord(QStringLiteral("X"))) {
            // readBinary leaves current_ on the token after the value, so this branch skips the
            // closing advance.
            return readBinary();
        } else if (isWord(QStringLiteral("NULL"))) {
            value = {Form::Null, {}};
        } else if (isWord(QStringLiteral("TRUE")) || isWord(QStringLiteral("FALSE"))) {
            value = {Form::Boolean, current_.text};
        } else if (isWord(QStringLiteral("DATE")) || isWord(QStringLiteral("TIME"))
            || isWord(QStringLiteral("TIMESTAMP"))) {
            const Form form = current_.text == QLatin1String("DATE") ? Form::Date
                : current_.text == QLatin1String("TIME")             ? Form::Time
                                                                     : Form::Timestamp;
            advance();
            // DATE, TIME and TIMESTAMP must be followed by a quoted literal.
            if (current_.kind != Token::Kind::String)
                tokens_.fail(current_.line, QStringLiteral("esperada a data entre aspas"));
            value = {form, current_.text};
        } else {
            tokens_.fail(
                current_.line, QStringLiteral("valor inesperado \"%1\"").arg(escapedText(current_.text)));
        }
        // Every other branch leaves current_ on the value's last token, so one advance moves past
        // it.
        advance();
        return value;
    }

    // The array lines after an INSERT: each names a later column of it than the line before,
    // one whose value the INSERT gives as NULL, and holds NULL or the array.
    void readArrayLines(const QStringList& columns, QList<ScriptValue>& values)
    {
        qsizetype previous = -1;
        while (current_.kind == Token::Kind::ArrayMark) {
            const int line = current_.line;
            advance();
            if (current_.kind != Token::Kind::Word && current_.kind != Token::Kind::Identifier)
                tokens_.fail(line, QStringLiteral("esperado o nome de uma coluna"));
            const qsizetype column = columns.indexOf(current_.text);
            // With columns (A, B, C) and NULL in B and C, array lines for B then C are accepted; C
            // then B fails because B's index 1 is not above 2.
            if (column < 0 || column <= previous || values.at(column).form != ScriptValue::Form::Null)
                tokens_.fail(line,
                    QStringLiteral("o array %1 não corresponde a um NULL do INSERT, na ordem das colunas")
                        .arg(escapedText(current_.text)));
            previous = column;
            advance();
            ScriptValue array {ScriptValue::Form::Array, {}};
            // A NULL array line keeps the Array form with no bounds, and the replay binds such a
            // value as NULL.
            if (isWord(QStringLiteral("NULL")))
                advance();
            else
                readArray(array, line);
            if (current_.kind != Token::Kind::LineEnd)
                tokens_.fail(line, QStringLiteral("esperado o fim da linha do array"));
            advance();
            // A NULL column of the INSERT that has no array line keeps the Null form.
            values[column] = array;
        }
    }

    // "[l:u, ...] (...)": the subscripts, then the elements, one parenthesis a dimension.
    void readArray(ScriptValue& array, int line)
    {
        expectSymbol(u'[');
        do {
            if (!array.bounds.isEmpty())
                advance();
            // Each dimension is lower:upper with upper ≥ lower, so [1:3] holds three elements.
            const int lower = readSubscript(line);
            expectSymbol(u':');
            const int upper = readSubscript(line);
            if (upper < lower)
                tokens_.fail(line, QStringLiteral("dimensão de array vazia"));
            array.bounds.append({lower, upper});
        } while (isSymbol(u','));
        expectSymbol(u']');
        readDimension(array, 0);
    }

    int readSubscript(int line)
    {
        bool ok = false;
        // toInt rejects fractions and values beyond int, such as "1.5".
        const int value = current_.kind == Token::Kind::Number ? current_.text.toInt(&ok) : 0;
        if (!ok)
            tokens_.fail(line, QStringLiteral("esperado um índice de array"));
        advance();
        return value;
    }

    void readDimension(ScriptValue& array, qsizetype dimension)
    {
        const auto [lower, upper] = array.bounds.at(dimension);
        const bool last = dimension + 1 == array.bounds.size();
        expectSymbol(u'(');
        // A qint64 counter keeps ++ from overflowing when upper is the largest int.
        for (qint64 subscript = lower; subscript <= upper; ++subscript) {
            if (subscript != lower)
                expectSymbol(u',');
            if (!last) {
                // Elements are read in row-major order: [1:2, 0:1] reads ((a, b), (c, d)) as a, b,
                // c, d.
                readDimension(array, dimension + 1);
                continue;
            }
            const int line = current_.line;
            ScriptValue element = readValue();
            if (element.form == ScriptValue::Form::Null)
                tokens_.fail(line, QStringLiteral("um elemento de array não pode ser NULL"));
            array.elements.push_back(std::move(element));
        }
        expectSymbol(u')');
    }

    // x'HEX' || x'HEX' ...: a BLOB written in pieces.
    ScriptValue readBinary()
    {
        // Pairs of hex digits only; an empty piece is accepted.
        static const QRegularExpression hex(QStringLiteral("^(?:[0-9A-Fa-f]{2})*$"));
        ScriptValue value {ScriptValue::Form::Binary, {}};
        for (;;) {
            // An x'...' literal reaches here as the word X followed by a string, because the quote
            // ends the word.
            expectWords({QStringLiteral("X")});
            if (current_.kind != Token::Kind::String || !hex.match(current_.text).hasMatch())
                tokens_.fail(current_.line, QStringLiteral("esperados dígitos hexadecimais entre aspas"));
            // The pieces are joined as hex text, and the hex is decoded only when the value is
            // bound.
            value.text += current_.text;
            advance();
            // Stops at the first token that is not "||" and leaves it in current_ for the caller.
            if (current_.kind != Token::Kind::Symbol || current_.text != QLatin1String("||"))
                return value;
            advance();
        }
    }
    Tokenizer tokens_;
    Token current_;
};

// The header's "-- key: value" lines, up to the first statement, and the count at the end.
RestoreIdentity identityOf(QStringView text)
{
    RestoreIdentity identity;
    // A blank or statement line ends the header. A field that appears twice keeps its last value.
    for (const QStringView line : text.tokenize(u'\n')) {
        if (!line.startsWith(QLatin1String("--")))
            break;
        for (const RestoreHeaderField& field : kHeaderFields)
            if (line.startsWith(field.opening))
                identity.*field.value = line.mid(field.opening.size()).toString();
    }
    // The row-count opening is matched only after a newline, and the last occurrence wins.
    const QString rows = u'\n' + kRowCountOpening.toString();
    const qsizetype at = text.lastIndexOf(rows);
    if (at >= 0) {
        bool ok = false;
        const qint64 n = text.mid(at + rows.size()).split(u'\n').first().toLongLong(&ok);
        // A non-numeric count gives -1, and with no row-count line the count is left at its
        // default.
        identity.rows = ok ? n : -1;
    }
    return identity;
}

}  // namespace

RestoreScript parseRestoreScript(const QByteArray& bytes, const QString& path)
{
    const QString text = decodeWin1252(bytes);
    RestoreScript script = ScriptReader(text, bytes, path).read();
    // The identity is read only after the whole script has parsed and every checksum has been
    // verified.
    script.identity = identityOf(text);
    // A not-committed file counts as provisional too, so if it is checked again with all its rows
    // still present, it is reported as not committed.
    script.provisional = path.endsWith(kPartialSuffix) || path.endsWith(kNotCommittedSuffix);
    return script;
}

RestoreScript readRestoreScript(const QString& path)
{
    QByteArray bytes;
    const QString problem = readRegularFile(path, kMaxRestoreFileSize, bytes);
    if (!problem.isEmpty())
        throw Exception(QStringLiteral("Arquivo de restauração %1: %2. Nada foi restaurado.")
                            .arg(dbftext::printablePath(path), problem));
    return parseRestoreScript(bytes, path);
}

RestoreIdentity readRestoreIdentity(const QString& path)
{
    QByteArray bytes;
    // Any read problem gives an empty identity, so the listing can still show the file.
    if (!readRegularFile(path, kMaxRestoreFileSize, bytes).isEmpty())
        return {};
    return identityOf(decodeWin1252(bytes));
}

std::optional<RestoreIdentity> readOwnRestoreHeader(const QString& path)
{
    QByteArray bytes;
    if (!readRegularFile(path, kMaxRestoreFileSize, bytes).isEmpty())
        return std::nullopt;
    const QString text = decodeWin1252(bytes);
    // The lines every version has written, in their order, then the first statement.
    QList<QStringView> expected {kUndoLineOpening};
    for (const RestoreHeaderField& field : kHeaderFields)
        if (field.everyVersion)
            expected.append(field.opening);
    // Only the first 64 KiB are split, which is enough for the header.
    const QStringList lines = text.left(64 * 1024).split(u'\n');
    if (lines.isEmpty() || lines.first() != kRestoreFileFirstLine)
        return std::nullopt;
    qsizetype at = 1;
    for (const QStringView line : expected) {
        // Comment lines that do not match the expected opening are skipped as lines of a later
        // version, but a non-comment line is never skipped.
        while (at < lines.size() && lines.at(at).startsWith(QLatin1String("-- "))
            && !lines.at(at).startsWith(line))
            ++at;  // a line of a later version
        if (at >= lines.size() || !lines.at(at).startsWith(line))
            return std::nullopt;
        ++at;
    }
    // The expected lines must be followed directly by the SET NAMES statement.
    if (at >= lines.size() || !lines.at(at).startsWith(QLatin1String(kSetNamesStatement)))
        return std::nullopt;
    return identityOf(text);
}
