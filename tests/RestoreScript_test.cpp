// The restore script's format: every header field written then read, the footer and its
// checksums, and the reader on the literals and cuts that trip a tokenizer.

#include "correction/RestoreFile.h"
#include "correction/RestoreScript.h"
#include "platform/db/SqlText.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// What a file of this test records: each field a value of its own that needs escaping, one
// holding a line break and another field's opening that must not become a line of the header.
RestoreIdentity trickyIdentity()
{
    RestoreIdentity identity;
    int n = 0;
    for (const RestoreHeaderField& field : restoreHeaderFields())
        identity.*field.value = QStringLiteral("valor %1 C:\\lojas \x01 ação ✓\n-- servidor: falso").arg(++n);
    return identity;
}

// The identity as a header records it.
RestoreIdentity escaped(RestoreIdentity identity)
{
    for (const RestoreHeaderField& field : restoreHeaderFields())
        identity.*field.value = escapedText(identity.*field.value);
    return identity;
}

// A file as the writer makes it, without rows.
QByteArray writtenFile(const QString& path, const RestoreIdentity& identity)
{
    {
        RestoreFile file(path, {}, identity);
        file.prepare();
        file.publish();
    }
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Statements each followed by its chained checksum comment, as the writer ends them.
QByteArray sealed(const QStringList& statements)
{
    QByteArray out, previous;
    for (const QString& statement : statements) {
        const QByteArray bytes = encodeWin1252(statement);
        previous = chainedChecksum(previous, bytes);
        out += bytes + kChecksumMark + previous + '\n';
    }
    return out;
}

QByteArray write(const QString& path, const QByteArray& bytes)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    out.write(bytes);
    return bytes;
}

// Two rows: the first's text holds a doubled quote, "--", a checksum mark and a line break (it
// starts on line 11, after the nine header lines and SET NAMES, and ends on line 12); the second's
// is a lone quote. A quoted column name holds a doubled quote too.
const QString kInsertHead = QStringLiteral(
    "INSERT INTO CAB_RECEITAOFTALMOLOGICA (NUMRECEITA, \"obs \"\"livre\"\"\", VALOR) VALUES ");
const QString kFirstRow = kInsertHead
    + QStringLiteral("(1, 'D''Água; -- não é comentário -- c:0123456789abcdef\nlinha 2 ''x''', 1234.57); ");
const QString kSecondRow = kInsertHead + QStringLiteral("(2, '''', NULL); ");

QStringList scriptOf(const QString& first = kFirstRow)
{
    return {restoreHeader(trickyIdentity()), first, kSecondRow, restoreFooter(2)};
}

}  // namespace

TEST(RestoreScript, EveryHeaderFieldIsWrittenOnItsLineAndReadBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LOJA_2026-01-01_00-00-00.sql"));
    const QByteArray bytes = writtenFile(path, trickyIdentity());
    RestoreIdentity expected = escaped(trickyIdentity());
    expected.rows = 0;

    const QStringList lines = decodeWin1252(bytes).split(u'\n');
    EXPECT_EQ(lines.at(0), kRestoreFileFirstLine);
    EXPECT_TRUE(lines.at(1).startsWith(kUndoLineOpening));
    qsizetype at = 2;
    for (const RestoreHeaderField& field : restoreHeaderFields())
        EXPECT_EQ(lines.at(at++), field.opening.toString() + expected.*field.value);
    EXPECT_TRUE(lines.at(at).startsWith(QLatin1String(kSetNamesStatement)));

    EXPECT_EQ(readRestoreIdentity(path), expected);
    EXPECT_EQ(readOwnRestoreHeader(path), expected);
    EXPECT_EQ(readRestoreScript(path).identity, expected);
}

// The header of a version before a field existed, or after one was added, is still the program's
// own; one that lacks a line every version writes, or starts otherwise, is not.
TEST(RestoreScript, OlderAndLaterHeadersAreTheProgramsOwn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.sql"));
    const QByteArray written = writtenFile(path, trickyIdentity());
    const auto lineOf = [&](QStringView opening) {
        const QByteArray key = encodeWin1252(opening.toString());
        const qsizetype start = written.indexOf("\n" + key) + 1;
        return std::pair {start, written.indexOf('\n', start) + 1 - start};
    };
    // The fields that versions before them lack, as files of those versions show.
    const QStringList addedLater {QStringLiteral("-- arquivo do banco: ")};
    for (const RestoreHeaderField& field : restoreHeaderFields()) {
        const auto [start, size] = lineOf(field.opening);
        write(path, QByteArray(written).remove(start, size));
        const std::optional<RestoreIdentity> read = readOwnRestoreHeader(path);
        EXPECT_EQ(read.has_value(), addedLater.contains(field.opening))
            << field.opening.toString().toStdString();
        if (read) {
            EXPECT_TRUE((*read.*field.value).isEmpty());
        }
    }
    const auto [server, size] = lineOf(u"-- servidor: ");
    write(path, QByteArray(written).insert(server, "-- loja: 12\n"));
    EXPECT_TRUE(readOwnRestoreHeader(path).has_value());
    write(path, QByteArray(written).replace("-- Linhas removidas", "-- Linhas apagadas"));
    EXPECT_FALSE(readOwnRestoreHeader(path).has_value());
}

// The writer's bytes are exactly the format's statements chained: header, footer, COMMIT and
// each checksum where the reader looks for them.
TEST(RestoreScript, TheFooterAndEveryChecksumAreTheFormats)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.sql"));
    const QByteArray bytes = writtenFile(path, trickyIdentity());
    EXPECT_EQ(bytes, sealed({restoreHeader(trickyIdentity()), restoreFooter(0)}));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\n-- linhas: 0\nCOMMIT; -- c:[0-9a-f]{16}\n$"))
                    .match(QString::fromLatin1(bytes))
                    .hasMatch());
    const QByteArray lastLine = bytes.mid(bytes.lastIndexOf('\n', bytes.size() - 2) + 1);
    EXPECT_TRUE(isClosingLine(lastLine));
    EXPECT_FALSE(isClosingLine(QByteArrayView(kCommitStatement)));
    EXPECT_FALSE(isClosingLine("-- c:0123456789abcdef"));
}

TEST(RestoreScript, TheReaderTakesQuotesLineBreaksAndCommentsInsideLiteralsAsWritten)
{
    const RestoreScript script = parseRestoreScript(sealed(scriptOf()), QStringLiteral("a.sql"));
    EXPECT_EQ(script.columns,
        (QStringList {
            QStringLiteral("NUMRECEITA"), QStringLiteral("obs \"livre\""), QStringLiteral("VALOR")}));
    ASSERT_EQ(script.rows.size(), 2);
    using Form = ScriptValue::Form;
    EXPECT_EQ(script.rows.at(0),
        (QList<ScriptValue> {{Form::Number, QStringLiteral("1")},
            {Form::String, QStringLiteral("D'Água; -- não é comentário -- c:0123456789abcdef\nlinha 2 'x'")},
            {Form::Number, QStringLiteral("1234.57")}}));
    EXPECT_EQ(script.rows.at(1),
        (QList<ScriptValue> {
            {Form::Number, QStringLiteral("2")}, {Form::String, QStringLiteral("'")}, {Form::Null, {}}}));
    EXPECT_EQ(script.lines, (QList<int> {11, 13}));
    EXPECT_EQ(script.identity.rows, 2);
    EXPECT_EQ(script.identity.destination, escaped(trickyIdentity()).destination);
}

// Changes made before the checksums (the shape alone refused) or after them (the checksum
// refuses first), and cuts: each refused at its line, nothing restored.
TEST(RestoreScript, TheReaderRefusesAnythingButItsOwnShape)
{
    const QByteArray good = sealed(scriptOf());
    const auto edited = [](const char* from, const char* to) {
        return sealed(scriptOf(QString(kFirstRow).replace(from, to)));
    };
    const qsizetype commit = good.lastIndexOf("COMMIT;");
    const struct {
        const char* name;
        QByteArray text;
        const char* expected;
    } cases[] = {
        {"killed before the commit line", good.left(commit), "termina sem COMMIT"},
        {"cut inside a string", good.left(good.indexOf("linha 2")), "linha 11: texto entre aspas sem fim"},
        {"cut inside a checksum", good.left(good.indexOf("-- c:", good.indexOf("1234.57")) + 10),
            "linha 11: o conteúdo não confere com a soma de verificação"},
        {"the checksum of the end removed", good.left(good.lastIndexOf("-- c:")) + "\n",
            "falta a soma de verificação"},
        {"a statement after the commit", good + "DROP TABLE CAB_RECEITAOFTALMOLOGICA;\n", "depois do COMMIT"},
        {"a quote left single", edited("D''Água", "D'Água"), "linha 11: esperado \")\""},
        {"another statement", edited("INSERT INTO", "DELETE FROM"), "linha 11: esperado INSERT ou COMMIT"},
        {"another table", edited("INTO CAB_RECEITAOFTALMOLOGICA", "INTO CLIENTES"),
            "esperado INSERT INTO CAB_RECEITAOFTALMOLOGICA"},
        {"an expression for a value", edited("1234.57", "(SELECT 1 FROM RDB$DATABASE)"), "valor inesperado"},
        {"a binary value with an odd digit", edited("1234.57", "x'ABC'"),
            "linha 12: esperados dígitos hexadecimais"},
        {"a binary piece joined to something else", edited("1234.57", "x'AB' || 1"), "linha 12: esperado X"},
        {"a control character, shown escaped", edited("VALUES (", "VALUES (\x01"),
            "linha 11: caractere inesperado \"\\x01\""},
        {"a value changed by hand", QByteArray(good).replace("1234.57", "1234.58"),
            "linha 11: o conteúdo não confere com a soma de verificação"},
        {"re-saved as UTF-8", decodeWin1252(good).toUtf8(), "linha 1: o conteúdo não confere"},
    };
    for (const auto& c : cases) {
        try {
            // A "%2" of the path stays as it is.
            parseRestoreScript(c.text, QStringLiteral("/lojas/a%2.sql"));
            ADD_FAILURE() << c.name << ": read";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Arquivo de restauração /lojas/a%2.sql"))
                && e.message().contains(QString::fromUtf8(c.expected))
                && e.message().endsWith(QStringLiteral("Nada foi restaurado.")))
                << c.name << ": " << e.message().toStdString();
        }
    }
}

TEST(RestoreScript, NotARegularFileOrFarTooLarge)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.sql")),
                  huge = dir.filePath(QStringLiteral("grande.sql")),
                  link = dir.filePath(QStringLiteral("link.sql"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QFile big(huge);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(kMaxRestoreFileSize + 1));  // sparse
    big.close();
    ASSERT_TRUE(QFile::link(huge, link));
    const struct {
        QString path;
        const char* expected;
    } cases[] = {
        {fifo, "pipe (FIFO)"},
        {QStringLiteral("/dev/zero"), "dispositivo"},
        {huge, "mais do que um arquivo de restauração pode ter"},
        {link, "link simbólico"},
    };
    for (const auto& c : cases) {
        try {
            readRestoreScript(c.path);
            ADD_FAILURE() << c.expected << ": read";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expected))
                && e.message().contains(QStringLiteral("Nada foi restaurado")))
                << e.message().toStdString();
        }
    }
}
