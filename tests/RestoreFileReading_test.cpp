#include "correction/RestoreReplay.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A restore file written by a real run on Linux (gerar-demo's store, four orphans removed),
// read wherever the program runs: a technician may replay on Windows what a Linux run wrote.
// Its header keeps the Linux paths; its values are Windows-1252 bytes.

namespace {

const QString kFixture = QStringLiteral(TEST_DATA_DIR "/restauracao/LOJA_loja12_2026-12-18_00-42-13.sql");

QByteArray fixtureBytes()
{
    QFile file(kFixture);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(RestoreFileReading, AFileWrittenOnLinuxGivesItsOriginAndEveryRow)
{
    const RestoreScript script = readRestoreScript(kFixture);
    EXPECT_EQ(script.identity.destination, QStringLiteral("/tmp/rf/lojas/loja12/LOJA.FB"));
    EXPECT_EQ(script.identity.server, QStringLiteral("(local)"));
    EXPECT_EQ(script.identity.databaseCreated, QStringLiteral("2026-12-18 00:42:12.3570"));
    EXPECT_EQ(script.identity.sourceFolder, QStringLiteral("/tmp/rf/lojas/loja12/origem"));
    EXPECT_EQ(script.identity.rows, 4);
    EXPECT_FALSE(script.provisional);
    EXPECT_EQ(
        script.columns, (QStringList {"NUMRECEITA", "CODCLIENTE", "CODMEDICO", "DATARECEITA", "TRATAMENTO"}));
    ASSERT_EQ(script.rows.size(), 4);
    EXPECT_EQ(script.lines, (QList<int> {11, 12, 13, 14}));
    using Form = ScriptValue::Form;
    EXPECT_EQ(script.rows[3],
        (QList<ScriptValue> {{Form::Number, QStringLiteral("11")}, {Form::String, QStringLiteral("00000005")},
            {Form::String, QStringLiteral("00000040")}, {Form::Date, QStringLiteral("2005-11-30")},
            {Form::String, QStringLiteral("Visão simples, antirreflexo e filtro azul")}}));
    EXPECT_EQ(script.rows[1][4].text, QStringLiteral("Hipermetropia; óculos de leitura"));
}

// A changed byte is found at its statement; a copy cut before its COMMIT is incomplete. Either
// way nothing is read.
TEST(RestoreFileReading, AChangedOrCutCopyIsRefusedAtTheLineThatShowsIt)
{
    const QByteArray original = fixtureBytes();
    ASSERT_FALSE(original.isEmpty());
    QByteArray changed = original;
    changed.replace("DATE '2005-09-03'", "DATE '2005-09-04'");
    ASSERT_NE(changed, original);
    const struct {
        const char* name;
        QByteArray bytes;
        const char* expected;
    } cases[] = {
        {"changed", changed, "linha 13: o conteúdo não confere com a soma de verificação"},
        {"cut", original.left(original.indexOf("COMMIT;")), "o arquivo termina sem COMMIT"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const QString path = QDir(dir.path()).filePath(QStringLiteral("LOJA_loja12_2026-12-18_00-42-13.sql"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        try {
            readRestoreScript(path);
            ADD_FAILURE() << c.name << ": read";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expected))
                && e.message().endsWith(QStringLiteral("Nada foi restaurado.")))
                << c.name << ": " << e.message().toStdString();
        }
    }
}

}  // namespace
