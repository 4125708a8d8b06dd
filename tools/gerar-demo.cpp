// gerar-demo: writes a demonstration store, a source folder of dBase tables and a matching
// destination .FB, for trying the correction and for measuring it.

#include "platform/Error.h"
#include "tools/demo/DemoStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Gera uma loja de demonstração: tabelas dBase de origem "
                                                    "(FTMOD01, FTCLI01) e o banco de destino (.FB)."));
    parser.addHelpOption();
    const QCommandLineOption pasta(
        QStringLiteral("pasta"), QStringLiteral("Pasta de origem a criar."), QStringLiteral("PASTA"));
    const QCommandLineOption destino(
        QStringLiteral("destino"), QStringLiteral("Banco de destino a criar."), QStringLiteral("ARQUIVO.FB"));
    const QCommandLineOption receitas(QStringLiteral("receitas"), QStringLiteral("Receitas em FTMOD01."),
        QStringLiteral("N"), QStringLiteral("2000"));
    const QCommandLineOption orfas(QStringLiteral("orfas"),
        QStringLiteral("Percentual de receitas sem cliente."), QStringLiteral("PCT"), QStringLiteral("25"));
    const QCommandLineOption extras(QStringLiteral("extras"), QStringLiteral("Linhas de destino sem origem."),
        QStringLiteral("N"), QStringLiteral("0"));
    parser.addOptions({pasta, destino, receitas, orfas, extras});
    parser.process(app);
    if (!parser.isSet(pasta) || !parser.isSet(destino)) {
        err << "Informe --pasta e --destino.\n";
        return 2;
    }
    DemoStoreOptions options;
    options.prescriptions = parser.value(receitas).toInt();
    options.orphanPercent = parser.value(orfas).toInt();
    options.extraDestinationRows = parser.value(extras).toInt();
    if (QFile::exists(parser.value(destino))) {
        err << "O destino já existe: " << parser.value(destino) << "\n";
        return 2;
    }
    try {
        const DemoStoreSummary s = writeDemoStore(parser.value(pasta), parser.value(destino), options);
        out << "FTMOD01: " << s.prescriptions << " receitas, " << s.orphans
            << " sem cliente; FTCLI01: " << s.clients << " clientes; destino: " << s.destinationRows
            << " cabeçalhos.\n";
        return 0;
    } catch (const std::exception& error) {
        err << errorMessage(error) << "\n";
        return 1;
    }
}
