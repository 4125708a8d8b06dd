#include "correction/RestoreReplay.h"

#include "correction/RestoreArrays.h"
#include "correction/RestoreFile.h"
#include "platform/Error.h"
#include "platform/PrivateFiles.h"
#include "platform/db/ArrayValue.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/ServerErrors.h"
#include "platform/db/SqlText.h"
#include "platform/db/TransactionGuard.h"
#include "platform/dbf/DbfText.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

struct Token {
    // ArrayMark opens an array's line (RestoreArrays.h), LineEnd closes it.
    enum class Kind { End, Word, Identifier, String, Number, Symbol, ArrayMark, LineEnd };
    Kind kind = Kind::End;
    QString text;  // words upper-cased; strings and quoted identifiers without their quotes
    int line = 1;
};

// Splits the script into words, quoted names, strings, numbers and the symbols ( ) , ; ||
// skipping blanks and "--" comments. An array's line is a comment read as tokens: its mark, its
// content (with the symbols [ ] : too) and its end.
class Tokenizer {
public:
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
        if (markPending_) {
            markPending_ = false;
            token.kind = Token::Kind::ArrayMark;
            return token;
        }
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
            token.text = text_.mid(start, at_ - start).toUpper();
        } else if (c == u'\'' || c == u'"') {
            token.kind = c == u'\'' ? Token::Kind::String : Token::Kind::Identifier;
            token.text = quoted(c);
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
        throw Exception(QStringLiteral("Arquivo de restauração %1, linha %2: %3. Nada foi restaurado.")
                            .arg(dbftext::printablePath(path_))
                            .arg(line)
                            .arg(what));
    }

private:
    void skipBlanks()
    {
        while (at_ < text_.size()) {
            const QChar c = text_.at(at_);
            if (arrayLine_ && (c == u'\n' || c == u'-'))
                return;  // the line's end, or a number
            if (c == u'\n') {
                ++line_;
                ++at_;
            } else if (c.isSpace()) {
                ++at_;
            } else if (c == u'-' && at_ + 1 < text_.size() && text_.at(at_ + 1) == u'-') {
                if (startsArrayLine()) {
                    at_ += qsizetype(sizeof kArrayMark) - 1;
                    arrayLine_ = markPending_ = true;
                    return;
                }
                const qsizetype start = at_;
                while (at_ < text_.size() && text_.at(at_) != u'\n')
                    ++at_;
                checkMark(start, at_);
            } else {
                return;
            }
        }
    }

    QString quoted(QChar quote)
    {
        const int startLine = line_;
        QString content;
        for (++at_; at_ < text_.size(); ++at_) {
            const QChar c = text_.at(at_);
            if (c == quote) {
                if (at_ + 1 < text_.size() && text_.at(at_ + 1) == quote) {
                    content += quote;
                    ++at_;
                    continue;
                }
                ++at_;
                return content;
            }
            if (c == u'\n') {
                if (arrayLine_)
                    fail(startLine, QStringLiteral("texto entre aspas sem fim"));
                ++line_;
            }
            content += c;
        }
        fail(startLine, QStringLiteral("texto entre aspas sem fim"));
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
        const QByteArray digits = bytes_.mid(start + mark.size(), end - start - mark.size());
        const QByteArray expected
            = chainedChecksum(checksum_, QByteArrayView(bytes_).sliced(checkedTo_, start - checkedTo_));
        if (digits != expected)
            fail(segmentLine_,
                QStringLiteral("o conteúdo não confere com a soma de verificação a partir desta linha (o "
                               "arquivo foi alterado, cortado ou regravado em outra codificação)"));
        checksum_ = digits;
        checkedTo_ = std::min(end + 1, text_.size());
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
        advance();
    }

    RestoreScript read()
    {
        expectWords({QStringLiteral("SET"), QStringLiteral("NAMES"), QStringLiteral("WIN1252")});
        expectSymbol(u';');
        RestoreScript script;
        while (isWord(QStringLiteral("INSERT"))) {
            const int line = current_.line;
            const QStringList columns = readInsertHead();
            if (script.rows.isEmpty())
                script.columns = columns;
            else if (columns != script.columns)
                tokens_.fail(line, QStringLiteral("as colunas diferem das do primeiro INSERT"));
            QList<ScriptValue> values = readValues();
            if (values.size() != columns.size())
                tokens_.fail(
                    line, QStringLiteral("%1 colunas e %2 valores").arg(columns.size()).arg(values.size()));
            readArrayLines(columns, values);
            script.rows.append(values);
            script.lines.append(line);
        }
        if (!isWord(QStringLiteral("COMMIT")))
            tokens_.fail(current_.line,
                current_.kind == Token::Kind::End
                    ? QStringLiteral("o arquivo termina sem COMMIT (está incompleto)")
                    : QStringLiteral("esperado INSERT ou COMMIT"));
        advance();
        expectSymbol(u';');
        if (current_.kind != Token::Kind::End)
            tokens_.fail(current_.line, QStringLiteral("há comandos depois do COMMIT"));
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
            if (current_.kind != Token::Kind::String)
                tokens_.fail(current_.line, QStringLiteral("esperada a data entre aspas"));
            value = {form, current_.text};
        } else {
            tokens_.fail(
                current_.line, QStringLiteral("valor inesperado \"%1\"").arg(escapedText(current_.text)));
        }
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
            if (column < 0 || column <= previous || values.at(column).form != ScriptValue::Form::Null)
                tokens_.fail(line,
                    QStringLiteral("o array %1 não corresponde a um NULL do INSERT, na ordem das colunas")
                        .arg(escapedText(current_.text)));
            previous = column;
            advance();
            ScriptValue array {ScriptValue::Form::Array, {}};
            if (isWord(QStringLiteral("NULL")))
                advance();
            else
                readArray(array, line);
            if (current_.kind != Token::Kind::LineEnd)
                tokens_.fail(line, QStringLiteral("esperado o fim da linha do array"));
            advance();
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
        for (qint64 subscript = lower; subscript <= upper; ++subscript) {
            if (subscript != lower)
                expectSymbol(u',');
            if (!last) {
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
        static const QRegularExpression hex(QStringLiteral("^(?:[0-9A-Fa-f]{2})*$"));
        ScriptValue value {ScriptValue::Form::Binary, {}};
        for (;;) {
            expectWords({QStringLiteral("X")});
            if (current_.kind != Token::Kind::String || !hex.match(current_.text).hasMatch())
                tokens_.fail(current_.line, QStringLiteral("esperados dígitos hexadecimais entre aspas"));
            value.text += current_.text;
            advance();
            if (current_.kind != Token::Kind::Symbol || current_.text != QLatin1String("||"))
                return value;
            advance();
        }
    }
    Tokenizer tokens_;
    Token current_;
};

// The form a value of each kind of column must have in the file (NULL always fits).
ScriptValue::Form formOf(ColumnKind kind)
{
    using Form = ScriptValue::Form;
    switch (kind) {
    case ColumnKind::Text:
        return Form::String;
    case ColumnKind::Exact:
    case ColumnKind::Float:
        return Form::Number;
    case ColumnKind::Date:
        return Form::Date;
    case ColumnKind::Time:
        return Form::Time;
    case ColumnKind::Timestamp:
        return Form::Timestamp;
    case ColumnKind::Boolean:
        return Form::Boolean;
    case ColumnKind::Blob:
        return Form::Binary;
    case ColumnKind::Array:
        return Form::Array;
    }
    return Form::Null;
}

// Whether an array element has the form its column's elements are written in (a text with a
// control character is written in hex).
bool elementFits(ColumnKind elementKind, const ScriptValue& element)
{
    return element.form == formOf(elementKind)
        || (elementKind == ColumnKind::Text && element.form == ScriptValue::Form::Binary);
}

bool valueFits(const TableColumn& column, const ScriptValue& value)
{
    if (column.kind != ColumnKind::Array)
        return value.form == ScriptValue::Form::Null || value.form == formOf(column.kind);
    // Every array column has its line, NULL or not.
    return value.form == ScriptValue::Form::Array
        && std::all_of(value.elements.begin(), value.elements.end(),
            [&](const ScriptValue& element) { return elementFits(column.elementKind, element); });
}

ArrayValue arrayOf(ColumnKind elementKind, const ScriptValue& value)
{
    ArrayValue array {value.bounds, {}};
    array.elements.reserve(qsizetype(value.elements.size()));
    for (const ScriptValue& element : value.elements) {
        if (elementKind == ColumnKind::Float)
            array.elements.append(element.text.toDouble());
        else if (element.form == ScriptValue::Form::Binary)
            array.elements.append(decodeWin1252(QByteArray::fromHex(element.text.toLatin1())));
        else
            array.elements.append(element.text);
    }
    return array;
}

// A parameter of the given column's value. Texts and floats are bound in their own types;
// the others go as text that the engine converts itself, since their printed form is exact
// where a client-side double or millisecond time would not be.
QString parameterExpression(ColumnKind kind, const QString& parameter)
{
    if (kind == ColumnKind::Text || kind == ColumnKind::Float || kind == ColumnKind::Blob
        || kind == ColumnKind::Array)
        return QLatin1Char(':') + parameter;
    return QStringLiteral("CAST(:%1 AS VARCHAR(40))").arg(parameter);
}

void bind(TIBQuery& query, const QString& parameter, const TableColumn& column, const ScriptValue& value)
{
    const ColumnKind kind = column.kind;
    TIBParam& param = query.ParamByName(parameter);
    if (value.form == ScriptValue::Form::Null || (kind == ColumnKind::Array && value.bounds.isEmpty()))
        param.Clear();
    else if (kind == ColumnKind::Array)
        param.SetAsArray(arrayOf(column.elementKind, value));
    else if (kind == ColumnKind::Float)
        param.SetAsDouble(value.text.toDouble());
    else if (kind == ColumnKind::Blob)
        param.SetAsBytes(QByteArray::fromHex(value.text.toLatin1()));
    else
        param.SetAsString(value.text);
}

QString describeKey(const QStringList& key, const QStringList& columns, const QList<TableColumn>& kinds,
    const QList<ScriptValue>& row)
{
    QStringList parts;
    for (const QString& name : key) {
        const qsizetype i = columns.indexOf(name);
        const ColumnKind kind = kinds.at(i).kind;
        const ScriptValue& v = row.at(i);
        const QVariant value = v.form == ScriptValue::Form::Null ? QVariant()
            : kind == ColumnKind::Float                          ? QVariant(v.text.toDouble())
                                                                 : QVariant(v.text);
        parts.append(name + QStringLiteral(" = ") + sqlLiteral(kind, value));
    }
    return parts.join(QStringLiteral(", "));
}

void checkSameDatabase(const RestoreScript& script, const QString& path, TIBDatabase& db)
{
    const QString current = databaseCreationTime(db);
    const RestoreIdentity& made = script.identity;
    if (made.databaseCreated == current)
        return;
    throw Exception(
        QStringLiteral("Nada foi restaurado: o arquivo %1 foi feito no banco %2 (servidor %3, criado em "
                       "%4), e este banco foi criado em %5: é outro banco. Para restaurar numa "
                       "cópia de propósito, use --permitir-outro-banco.")
            .arg(dbftext::printablePath(path), escapedText(made.destination), escapedText(made.server),
                made.databaseCreated.isEmpty() ? QStringLiteral("(sem registro)")
                                               : escapedText(made.databaseCreated),
                current));
}

// A row another transaction holds, waited on up to the transaction's lock time-out. A key
// that an uncommitted insert holds ends the wait as a plain key violation, told from a
// committed duplicate only by the wait itself (a committed one is refused at once).
bool isLockWait(const DatabaseError& error, qint64 waitedMs)
{
    if (error.hasGdsCode(ServerError::lockTimeout) || error.hasGdsCode(ServerError::lockConflict)
        || error.hasGdsCode(ServerError::deadlock) || error.hasGdsCode(ServerError::updateConflict))
        return true;
    return error.hasGdsCode(ServerError::uniqueKeyViolation) && waitedMs >= 1000;
}

Exception engineRefusal(const QString& path, int line, const std::exception& error)
{
    // The engine quotes the value it refused, which comes from the file: escaped line by line.
    QStringList lines = errorMessage(error).split(u'\n');
    for (QString& text : lines)
        text = dbftext::printableText(text);
    return Exception(QStringLiteral("Arquivo de restauração %1, linha %2: %3. Nada foi restaurado.")
                         .arg(dbftext::printablePath(path))
                         .arg(line)
                         .arg(lines.join(u'\n')));
}

// The file's columns, each with the kind the table gives it now.
QList<TableColumn> columnsInTable(const RestoreScript& script, const QString& path, TIBDatabase& db)
{
    // Refusals about the columns name the first INSERT's line.
    const int firstLine = script.lines.isEmpty() ? 1 : script.lines.first();
    const QList<TableColumn> tableColumns = prescriptionColumns(db);
    QList<TableColumn> columns;
    for (const QString& name : script.columns) {
        const auto found = std::find_if(
            tableColumns.begin(), tableColumns.end(), [&](const TableColumn& c) { return c.name == name; });
        if (found == tableColumns.end())
            throw Exception(QStringLiteral(
                "Arquivo de restauração %1, linha %4: a coluna %2 não existe em %3 no banco de "
                "destino. Nada foi restaurado.")
                                .arg(dbftext::printablePath(path), escapedText(name), kPrescriptionTable)
                                .arg(firstLine));
        columns.append(*found);
    }
    return columns;
}

void checkValueKinds(const RestoreScript& script, const QString& path, const QList<TableColumn>& columns)
{
    for (qsizetype r = 0; r < script.rows.size(); ++r)
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (!valueFits(columns.at(i), script.rows.at(r).at(i)))
                throw Exception(
                    QStringLiteral("Arquivo de restauração %1, linha %2: o valor da coluna %3 não é do "
                                   "tipo da coluna. Nada foi restaurado.")
                        .arg(dbftext::printablePath(path))
                        .arg(script.lines.at(r))
                        .arg(escapedText(columns.at(i).name)));
        }
}

// The columns that tell the table's rows apart; the file must carry every one of them.
QStringList keyColumnsCarried(const RestoreScript& script, const QString& path, TIBDatabase& db)
{
    const int firstLine = script.lines.isEmpty() ? 1 : script.lines.first();
    const QStringList key = prescriptionKeyColumns(db);
    for (const QString& name : key)
        if (!script.columns.contains(name))
            throw Exception(
                QStringLiteral("Arquivo de restauração %1, linha %4: falta a coluna %2, que identifica as "
                               "linhas de %3. Nada foi restaurado.")
                    .arg(dbftext::printablePath(path), name, kPrescriptionTable)
                    .arg(firstLine));
    return key;
}

struct PresentRows {
    qsizetype first = -1;  // the first row of the file already in the table, -1: none
    qsizetype count = 0;
};

// Every row is checked against the table as it is before any goes in: a table without a primary
// key may have lost two equal rows to one delete, and both come back.
PresentRows rowsAlreadyPresent(const RestoreScript& script, const QString& path,
    const QList<TableColumn>& columns, const QStringList& key, TIBDatabase& db)
{
    TIBQuery present(&db);
    QStringList conditions;
    for (const QString& name : key) {
        const qsizetype i = script.columns.indexOf(name);
        conditions.append(QStringLiteral("%1 IS NOT DISTINCT FROM %2")
                              .arg(sqlIdentifier(name),
                                  parameterExpression(columns.at(i).kind, QStringLiteral("K%1").arg(i))));
    }
    present.SQL = {QStringLiteral("SELECT COUNT(*) AS N FROM %1 WHERE %2")
                       .arg(kPrescriptionTable, conditions.join(QStringLiteral(" AND ")))};
    PresentRows rows;
    for (qsizetype r = 0; r < script.rows.size(); ++r) {
        for (const QString& name : key) {
            const qsizetype i = script.columns.indexOf(name);
            bind(present, QStringLiteral("K%1").arg(i), columns.at(i), script.rows.at(r).at(i));
        }
        qint64 found = 0;
        try {
            present.Open();
            found = present.FieldByName(QStringLiteral("N")).AsInt64();
            present.Close();
        } catch (const std::exception& error) {
            // A key value the engine cannot convert ("1e5e5" for a number) is found here first.
            throw engineRefusal(path, script.lines.at(r), error);
        }
        if (found > 0) {
            rows.count++;
            if (rows.first < 0)
                rows.first = r;
        }
    }
    return rows;
}

void insertRows(const RestoreScript& script, const QString& path, const QList<TableColumn>& columns,
    const QStringList& key, TIBDatabase& db)
{
    TIBQuery insert(&db);
    QStringList names, values;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        names.append(sqlIdentifier(columns.at(i).name));
        values.append(parameterExpression(columns.at(i).kind, QStringLiteral("V%1").arg(i)));
    }
    insert.SQL = {
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(kPrescriptionTable, names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")))};
    for (qsizetype r = 0; r < script.rows.size(); ++r) {
        for (qsizetype i = 0; i < columns.size(); ++i)
            bind(insert, QStringLiteral("V%1").arg(i), columns.at(i), script.rows.at(r).at(i));
        QElapsedTimer waited;
        waited.start();
        try {
            insert.ExecSQL();
        } catch (const DatabaseError& error) {
            if (isLockWait(error, waited.elapsed()))
                throw Exception(
                    QStringLiteral(
                        "Arquivo de restauração %1, linha %2: a linha de %3 com %4 está presa por "
                        "outra conexão, que ainda não gravou nem desfez a sua transação; esperou "
                        "%5 s (o limite é %6 s). Nada foi restaurado. Tente de novo quando a outra "
                        "conexão terminar.")
                        .arg(dbftext::printablePath(path))
                        .arg(script.lines.at(r))
                        .arg(kPrescriptionTable, describeKey(key, script.columns, columns, script.rows.at(r)))
                        .arg(QString::number(waited.elapsed() / 1000.0, 'f', 1).replace(u'.', u','))
                        .arg(TIBTransaction::lockTimeoutSeconds));
            throw engineRefusal(path, script.lines.at(r), error);
        } catch (const std::exception& error) {
            throw engineRefusal(path, script.lines.at(r), error);
        }
    }
}

RestoreOutcome replay(const RestoreScript& script, const QString& path, TIBDatabase& db, bool simulate)
{
    const QList<TableColumn> columns = columnsInTable(script, path, db);
    checkValueKinds(script, path, columns);
    const QStringList key = keyColumnsCarried(script, path, db);
    const PresentRows present = rowsAlreadyPresent(script, path, columns, key, db);
    // A provisional file whose rows are all in place: its run rolled back or never committed.
    if (script.provisional && present.count == script.rows.size())
        return {0, true};
    if (present.first >= 0) {
        const qsizetype r = present.first;
        throw Exception(
            QStringLiteral("Nada foi restaurado: a linha de %1 com %2 (linha %3 do arquivo %4) já está "
                           "no banco de destino. Este arquivo já foi restaurado?")
                .arg(kPrescriptionTable, describeKey(key, script.columns, columns, script.rows.at(r)))
                .arg(script.lines.at(r))
                .arg(dbftext::printablePath(path)));
    }
    if (simulate)
        return {script.rows.size(), false};
    insertRows(script, path, columns, key, db);
    return {script.rows.size(), false};
}

}  // namespace

namespace {

// The header's "-- key: value" lines, up to the first statement, and the count at the end.
RestoreIdentity identityOf(QStringView text)
{
    RestoreIdentity identity;
    // UTF-16 keys: two of them are not Latin-1 in this source's encoding.
    const struct {
        QStringView key;
        QString RestoreIdentity::*field;
    } fields[] = {
        {u"-- destino: ", &RestoreIdentity::destination},
        {u"-- servidor: ", &RestoreIdentity::server},
        {u"-- banco criado em: ", &RestoreIdentity::databaseCreated},
        {u"-- arquivo do banco: ", &RestoreIdentity::databaseFile},
        {u"-- origem: ", &RestoreIdentity::sourceFolder},
        {u"-- usuário: ", &RestoreIdentity::user},
        {u"-- versão: ", &RestoreIdentity::version},
    };
    for (const QStringView line : text.tokenize(u'\n')) {
        if (!line.startsWith(QLatin1String("--")))
            break;
        for (const auto& f : fields)
            if (line.startsWith(f.key))
                identity.*f.field = line.mid(f.key.size()).toString();
    }
    const QLatin1String rows("\n-- linhas: ");
    const qsizetype at = text.lastIndexOf(rows);
    if (at >= 0) {
        bool ok = false;
        const qint64 n = text.mid(at + rows.size()).split(u'\n').first().toLongLong(&ok);
        identity.rows = ok ? n : -1;
    }
    return identity;
}

QByteArray readFileBytes(const QString& path)
{
    QByteArray bytes;
    const QString problem = readRegularFile(path, kMaxRestoreFileSize, bytes);
    if (!problem.isEmpty())
        throw Exception(QStringLiteral("Arquivo de restauração %1: %2. Nada foi restaurado.")
                            .arg(dbftext::printablePath(path), problem));
    return bytes;
}

}  // namespace

RestoreScript readRestoreScript(const QString& path)
{
    const QByteArray bytes = readFileBytes(path);
    const QString text = decodeWin1252(bytes);
    RestoreScript script = ScriptReader(text, bytes, path).read();
    script.identity = identityOf(text);
    script.provisional = path.endsWith(kPartialSuffix) || path.endsWith(kNotCommittedSuffix);
    return script;
}

RestoreIdentity readRestoreIdentity(const QString& path)
{
    QByteArray bytes;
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
    static const QStringView kLines[] = {u"-- Para devolvê-las: ", u"-- destino: ", u"-- servidor: ",
        u"-- banco criado em: ", u"-- origem: ", u"-- usuário: ", u"-- versão: "};
    const QStringList lines = text.left(64 * 1024).split(u'\n');
    if (lines.isEmpty() || lines.first() != kRestoreFileFirstLine)
        return std::nullopt;
    qsizetype at = 1;
    for (const QStringView line : kLines) {
        while (at < lines.size() && lines.at(at).startsWith(QLatin1String("-- "))
            && !lines.at(at).startsWith(line))
            ++at;  // a line of a later version
        if (at >= lines.size() || !lines.at(at).startsWith(line))
            return std::nullopt;
        ++at;
    }
    if (at >= lines.size() || !lines.at(at).startsWith(QLatin1String("SET NAMES WIN1252; ")))
        return std::nullopt;
    return identityOf(text);
}

RestoreOutcome checkRestoreScript(const RestoreScript& script, const QString& path, TIBDatabase& db)
{
    checkSameDatabase(script, path, db);
    return replay(script, path, db, /*simulate=*/true);
}

RestoreOutcome replayRestoreFile(const QString& path, TIBDatabase& db, const RestoreOptions& options)
{
    const RestoreScript script = readRestoreScript(path);
    TIBTransaction* transaction = db.DefaultTransaction();
    TransactionGuard guard(*transaction);
    if (!options.allowOtherDatabase)
        checkSameDatabase(script, path, db);
    const RestoreOutcome outcome = replay(script, path, db, options.simulate);
    if (!options.simulate && outcome.rows > 0)
        guard.commit();
    return outcome;
}
