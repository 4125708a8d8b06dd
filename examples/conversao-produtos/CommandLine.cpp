#include "CommandLine.h"

#include <QCoreApplication>
#include <QTextStream>

QCommandLineOption helpOption()
{
    return QCommandLineOption(
        {QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Mostra esta ajuda."));
}

namespace {

QString portugueseHelp(const QCommandLineParser& parser)
{
    return parser.helpText()
        .replace(QStringLiteral("Usage:"), QStringLiteral("Uso:"))
        .replace(QStringLiteral("[options]"), QStringLiteral("[opções]"))
        .replace(QStringLiteral("Options:"), QStringLiteral("Opções:"));
}

// Qt names the offending word only inside its English sentence.
QString badArgument(const QCommandLineParser& parser)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        const QString name = unknown.first();
        return QStringLiteral("Opção desconhecida: ")
            + (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    }
    return QStringLiteral("Falta o valor da opção ") + parser.errorText().section(QLatin1Char('\''), 1, 1);
}

}  // namespace

std::optional<int> parseCommandLine(QCommandLineParser& parser, const QCommandLineOption& help)
{
    QTextStream err(stderr);
    if (!parser.parse(QCoreApplication::arguments())) {
        err << badArgument(parser) << "\nUse --help para ver as opções.\n";
        return 2;
    }
    if (parser.isSet(help)) {
        QTextStream(stdout) << portugueseHelp(parser);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        err << "Argumento inesperado: " << parser.positionalArguments().first()
            << "\nUse --help para ver as opções.\n";
        return 2;
    }
    return std::nullopt;
}
