// corrigir-receitas' command line and exit statuses, in process.

#include "batch/CommandLine.h"
#include "batch/ExitStatus.h"
#include "batch/RunReport.h"

#include "platform/Error.h"
#include "platform/SystemSession.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Splits at spaces and drops empty pieces, so "--a  b" gives two words; there is no quoting, so no
// value here can hold a space.
QStringList words(const char* line) { return QString::fromUtf8(line).split(u' ', Qt::SkipEmptyParts); }

// Covers both "--option value" and "--option=value" forms; -h alone gives Help, and --version wins
// even after --origem.
TEST(BatchCommandLine, ChoosesTheCommandAndKeepsTheValues)
{
    const struct {
        const char* line;
        Command command;
    } cases[] = {
        {"--origem /o --destino /d.fb --simular --json", Command::Correct},
        {"--destino=/d.fb --origem=/o", Command::Correct},
        {"--restaurar /r.sql --destino /d.fb --json", Command::Restore},
        {"--listar-restauracoes --json", Command::ListRestores},
        {"--gravar-senha --json", Command::StorePassword},
        {"-h", Command::Help},
        {"--origem /o --version", Command::Version},
    };
    for (const auto& c : cases) {
        const auto parsed = parseCommandLine(words(c.line));
        const Request* request = std::get_if<Request>(&parsed);
        // The message after << is built only when the assertion fails, that is when parsed holds a
        // UsageError, so std::get cannot throw here.
        ASSERT_TRUE(request) << c.line << ": " << std::get<UsageError>(parsed).message.toStdString();
        EXPECT_EQ(commandOf(*request), c.command) << c.line;
    }
    // Options in any order and mixing both forms; flags not given stay false.
    const auto correct = std::get<CorrectRequest>(
        std::get<Request>(parseCommandLine(words("--destino=/d.fb --origem /o --json --pagina-codigo 850"))));
    EXPECT_EQ(correct.destination, QStringLiteral("/d.fb"));
    EXPECT_EQ(correct.sourceFolder, QStringLiteral("/o"));
    EXPECT_TRUE(correct.json);
    EXPECT_FALSE(correct.simulate);
    EXPECT_FALSE(correct.withoutRestoreFile);
    EXPECT_FALSE(correct.quiet);
    // The code page is kept as the text given, not turned into a number.
    EXPECT_EQ(correct.codePage, QStringLiteral("850"));
    // Without --pagina-codigo the code page stays unset.
    EXPECT_FALSE(
        std::get<CorrectRequest>(std::get<Request>(parseCommandLine(words("--origem /o --destino /d"))))
            .codePage);
    // --restaurar takes a file instead of a folder and has its own --permitir-outro-banco flag;
    // --json not given stays false.
    const auto restore = std::get<RestoreRequest>(std::get<Request>(
        parseCommandLine(words("--restaurar /r.sql --destino /d.fb --simular --permitir-outro-banco"))));
    EXPECT_EQ(restore.file, QStringLiteral("/r.sql"));
    EXPECT_EQ(restore.destination, QStringLiteral("/d.fb"));
    EXPECT_TRUE(restore.simulate);
    EXPECT_TRUE(restore.allowOtherDatabase);
    EXPECT_FALSE(restore.json);
}

// Messages are compared by prefix, so a case may list only the start of a longer message, as
// --silencioso's does. The English --quiet and -q are unknown options, and a missing --destino is
// reported before anything else when only --origem is given.
TEST(BatchCommandLine, RefusesWhatDoesNotFitInPortuguese)
{
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"--origem /o --destino /d.fb --quiet", "Opção desconhecida: --quiet"},
        {"--origem /o --destino /d.fb -q", "Opção desconhecida: -q"},
        {"--origem /o --destino /d.fb extra", "Argumento inesperado: extra"},
        {"--origem /o --destino", "A opção --destino precisa de um valor: ARQUIVO.FB."},
        {"--origem --destino /d.fb", "A opção --origem precisa de um valor: PASTA."},
        {"--origem /o --destino /d.fb --simular=sim", "A opção --simular não leva valor."},
        {"--origem /o --origem /p --destino /d.fb", "A opção --origem foi dada mais de uma vez."},
        {"--origem /o", "Informe --origem PASTA e --destino ARQUIVO.FB."},
        {"--restaurar /r.sql", "Informe --restaurar ARQUIVO e --destino ARQUIVO.FB."},
        {"--gravar-senha --simular",
            "A opção --simular não se aplica a --gravar-senha; vale só para a correção ou --restaurar."},
        {"--restaurar /r.sql --destino /d.fb --origem /o",
            "A opção --origem não se aplica a --restaurar; vale só para a correção."},
        {"--restaurar /r.sql --destino /d.fb --silencioso",
            "A opção --silencioso não se aplica a --restaurar"},
        {"--gravar-senha --destino /d.fb",
            "A opção --destino não se aplica a --gravar-senha; vale só para a correção ou --restaurar."},
        {"--restaurar /r.sql --gravar-senha",
            "As opções --restaurar e --gravar-senha não podem ser usadas juntas."},
    };
    for (const auto& c : cases) {
        const auto parsed = parseCommandLine(words(c.line));
        const UsageError* error = std::get_if<UsageError>(&parsed);
        ASSERT_TRUE(error) << c.line;
        EXPECT_TRUE(error->message.startsWith(QString::fromUtf8(c.message)))
            << c.line << ": " << error->message.toStdString();
    }
}

// Each line is measured by QString length, so accented letters count as one column each.
TEST(BatchCommandLine, HelpFitsEightyColumnsAndListsStatusesAndTheRestoreFolder)
{
    const QString help = helpText();
    for (const QString& line : help.split(u'\n'))
        EXPECT_LE(line.size(), 80) << line.toStdString();
    for (const char* expected : {"Uso: corrigir-receitas", "Opções:", "--json", "--silencioso",
             "--pagina-codigo PAGINA", "-h, --help", "Status de saída:", "ISC_PASSWORD"})
        EXPECT_TRUE(help.contains(QString::fromUtf8(expected))) << expected;
    // As the system names the user's data folder (~/.local/share, %LOCALAPPDATA%).
    EXPECT_TRUE(help.contains(QString::fromStdString(os::displayedDataFolder())
        + QDir::toNativeSeparators(QStringLiteral("/Otica/CorrecaoReceitas/restauracao/"))));
    // Each status's code must begin a line indented by two spaces and be followed by three, as in
    // the help's status table.
    for (const ExitStatusText& status : exitStatusTexts())
        EXPECT_TRUE(help.contains(QStringLiteral("\n  %1   ").arg(code(status.status))))
            << code(status.status);
    // Fixes the count at seven, so a new status fails here until this test and the help change
    // with it.
    EXPECT_EQ(exitStatusTexts().size(), 7);
}

// A null exception_ptr means Success; each SourceErrorKind maps to one of three source statuses,
// and database or plain exceptions to Failure.
TEST(BatchExitStatus, SourceErrorsByKindEverythingElseAFailure)
{
    const struct {
        std::exception_ptr failure;
        ExitStatus status;
    } cases[] = {
        {nullptr, ExitStatus::Success},
        {std::make_exception_ptr(SourceError(QStringLiteral("x"), SourceErrorKind::MissingFolder)),
            ExitStatus::SourceMissing},
        {std::make_exception_ptr(SourceError(QStringLiteral("x"), SourceErrorKind::MissingTable)),
            ExitStatus::SourceMissing},
        {std::make_exception_ptr(SourceError(QStringLiteral("x"), SourceErrorKind::DamagedTable)),
            ExitStatus::SourceDamaged},
        {std::make_exception_ptr(SourceError(QStringLiteral("x"), SourceErrorKind::UnsupportedFormat)),
            ExitStatus::SourceDamaged},
        {std::make_exception_ptr(SourceError(QStringLiteral("x"), SourceErrorKind::ReadError)),
            ExitStatus::SourceUnreadable},
        {std::make_exception_ptr(SourceError(QStringLiteral("x"), SourceErrorKind::ChangedTable)),
            ExitStatus::SourceUnreadable},
        {std::make_exception_ptr(DatabaseError(QStringLiteral("x"), 335544344)), ExitStatus::Failure},
        {std::make_exception_ptr(Exception(QStringLiteral("x"))), ExitStatus::Failure},
    };
    // A failing case is named by the expected status's code.
    for (const auto& c : cases)
        EXPECT_EQ(exitStatusOf(c.failure), c.status) << code(c.status);
}

}  // namespace

// Through a server each delete execution is a round trip: the report says how many per thousand
// orphans, so that a store behind a slow link can be judged; embedded it says nothing of them.
TEST(BatchRunReport, RoundTripsPerThousandOrphansThroughAServerOnly)
{
    // 7 executions over 2000 orphans give 7 × 1000 / 2000 = 3.5 per thousand, printed with a
    // decimal comma and 1.000 as the thousand.
    RunReport report;
    report.statistics.orphanRecords = 2000;
    report.statistics.deleteExecutions = 7;
    report.finished = true;
    // The same finished report is written twice; the round-trip line must appear exactly when
    // throughServer is true.
    for (const bool throughServer : {true, false}) {
        report.statistics.throughServer = throughServer;
        QString text;
        QTextStream stream(&text);
        writeTextReport(stream, report);
        EXPECT_EQ(
            text.contains(QStringLiteral(
                "Idas e voltas ao servidor para as exclusões: 7 (3,5 a cada 1.000 registros órfãos)\n")),
            throughServer)
            << text.toStdString();
    }
}
