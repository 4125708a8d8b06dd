// gerar-demo: writes a demonstration store, a source folder of dBase tables and a matching
// destination .FB, for trying the correction and for measuring it.

#include "CommandLine.h"

#include "platform/Error.h"
#include "tools/demo/DemoStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <optional>

namespace {

// The option's value as a whole number within [least, most], or nothing after saying why.
std::optional<int> number(
    const QCommandLineParser& parser, const QCommandLineOption& option, int least, int most, QTextStream& err)
{
    // toInt reports failure both for text that is not a number and for values beyond int. Either
    // case, like a value out of range, gets the message below.
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (ok && value >= least && value <= most)
        return value;
    // For example, --orfas 120 prints: Valor inválido para --orfas: "120" (um número inteiro de 0
    // a 100).
    err << "Valor inválido para --" << option.names().constFirst() << ": \"" << parser.value(option)
        << "\" (um número inteiro de " << least << " a " << most << ").\n";
    return std::nullopt;
}

}  // namespace

// Exits with 0 on success and 2 on a bad command line or an existing destination. It exits with 1
// when writing fails, and with parseCommandLine's own status when that function returns one.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Gera uma loja de demonstração: tabelas dBase de origem (FTMOD01, FTCLI01) e o banco de destino "
        "(.FB) com um cabeçalho por receita.\n"
        "FTMOD01 também traz, além das receitas pedidas, alguns registros marcados como excluídos, como o "
        "sistema antigo os deixa; a correção não os lê."));
    const QCommandLineOption ajuda = helpOption();
    const QCommandLineOption pasta(
        QStringLiteral("pasta"), QStringLiteral("Pasta de origem a criar."), QStringLiteral("PASTA"));
    const QCommandLineOption destino(QStringLiteral("destino"),
        QStringLiteral("Banco de destino a criar (não pode existir)."), QStringLiteral("ARQUIVO.FB"));
    const QCommandLineOption receitas(QStringLiteral("receitas"),
        QStringLiteral("Receitas em FTMOD01 (padrão 2000)."), QStringLiteral("N"), QStringLiteral("2000"));
    const QCommandLineOption orfas(QStringLiteral("orfas"),
        QStringLiteral("Percentual aproximado de receitas sem cliente (padrão 25)."), QStringLiteral("PCT"),
        QStringLiteral("25"));
    const QCommandLineOption extras(QStringLiteral("extras"),
        QStringLiteral("Cabeçalhos no destino sem receita na origem (padrão 0)."), QStringLiteral("N"),
        QStringLiteral("0"));
    parser.addOptions({ajuda, pasta, destino, receitas, orfas, extras});
    // When parseCommandLine returns a status, the program ends with it; otherwise it goes on to
    // the options.
    if (const std::optional<int> status = parseCommandLine(parser, ajuda))
        return *status;
    if (!parser.isSet(pasta) || !parser.isSet(destino)) {
        err << "Informe --pasta PASTA e --destino ARQUIVO.FB.\n";
        return 2;
    }
    // All three values are parsed before any is checked, so one run reports every invalid number
    // at once.
    const std::optional<int> prescriptions = number(parser, receitas, 1, 10'000'000, err);
    const std::optional<int> orphanPercent = number(parser, orfas, 0, 100, err);
    const std::optional<int> extraRows = number(parser, extras, 0, 10'000'000, err);
    if (!prescriptions || !orphanPercent || !extraRows)
        return 2;
    DemoStoreOptions options;
    options.prescriptions = *prescriptions;
    options.orphanPercent = *orphanPercent;
    options.extraDestinationRows = *extraRows;
    // The check comes before anything is written, so an existing destination leaves both the
    // database and the source folder untouched.
    if (QFile::exists(parser.value(destino))) {
        err << "O destino já existe: " << parser.value(destino) << "\n";
        return 2;
    }
    try {
        // Clients, seed and character set keep DemoStoreOptions' defaults: a quarter of the
        // prescriptions, seed 2026 and NONE.
        const DemoStoreSummary s = writeDemoStore(parser.value(pasta), parser.value(destino), options);
        out << "FTMOD01: " << s.prescriptions << " receitas, " << s.orphans << " sem cliente (e "
            << s.deletedRecords << " registros excluídos); FTCLI01: " << s.clients
            << " clientes; destino: " << s.destinationRows << " cabeçalhos.\n";
        return 0;
    } catch (const std::exception& error) {
        err << errorMessage(error) << "\n";
        return 1;
    }
}
