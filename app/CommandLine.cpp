#include "CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

std::optional<int> answerCommandLine(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    // Long-option reading of single-dash words keeps "-reverse" from being taken for -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Lines of at most 80 columns: Qt wraps the options, not the description.
    parser.setApplicationDescription(
        QStringLiteral("Remove do banco de destino (.FB) os cabeçalhos das receitas oftalmológicas\n"
                       "cujo cliente não existe mais nas tabelas dBase de origem. Na janela, escolha\n"
                       "a pasta das tabelas, \"Abrir\" o banco e \"Corrigir\".\n"
                       "Para uso em scripts, veja corrigir-receitas."));
    const QCommandLineOption help(
        {QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Mostra esta ajuda."));
    const QCommandLineOption version(
        {QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Mostra a versão do programa."));
    parser.addOption(help);
    parser.addOption(version);
    parser.parse(arguments);  // unknown options are Qt's own or ignored, as the window always did

    QTextStream out(stdout);
    if (parser.isSet(help)) {
        // Without an application object the parser cannot name the program itself; its name
        // alone, as a path may be of any length. The parser's own words are English.
        out << parser.helpText()
                   .replace(QStringLiteral("<executable_name>"), QFileInfo(arguments.value(0)).fileName())
                   .replace(QStringLiteral("Usage:"), QStringLiteral("Uso:"))
                   .replace(QStringLiteral("[options]"), QStringLiteral("[opções]"))
                   .replace(QStringLiteral("Options:"), QStringLiteral("Opções:"));
        return 0;
    }
    if (parser.isSet(version)) {
        out << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion() << '\n';
        return 0;
    }
    return std::nullopt;
}
