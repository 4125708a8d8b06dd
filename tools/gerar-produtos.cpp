// gerar-produtos: writes the sample PRODUTOS.DBF the conversion example reads and, on request,
// a fresh destination database. Demonstration data only: it uses the test-support dBase writer
// and the demo schema, which a conversion program never needs.

#include "CommandLine.h"

#include "platform/Error.h"
#include "testing/DbfWriter.h"
#include "tools/demo/DemoStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {

// As a legacy system leaves them: masked codes, accents in any case, doubled blanks, quotes,
// and the same group, manufacturer or unit written several ways. Cleaned, they come to 5
// groups, 6 manufacturers (one record has none) and 5 units.
const char* const kProdutos[][8] = {
    // CODIGO, DESCRICAO, GRUPO, FABRICANTE, UNIDADE, ESTOQUE, PRECOCUSTO, PRECOMEDIO
    {"1.001", "Armação  D'Ouro  clássica", "Armações", "Óptica D'Ouro", "un", "12", "85.50", "90.10"},
    {"1.002", "Armação titânio leve", "ARMAÇÕES", "óptica d'ouro", "UN", "4", "210.00", "205.75"},
    {"1.003", "Armação infantil   flexível", "armacoes", "Zeiss", "Un", "7.5", "60.00", "61.20"},
    {"1.004", "Armação acetato \"retrô\"", "Armações", "ZEISS", "un", "0", "75.00", "75.00"},
    {"2.001", "Lente 1.67 antirreflexo", "Lentes", "Hoya", "par", "20", "120.00", "118.40"},
    {"2.002", "Lente multifocal digital", " lentes ", "hoya ", "PAR", "15", "340.00", "335.00"},
    {"2.003", "Lente fotossensível cinza", "LENTES", "Essilor", "Par", "-2", "180.00", "182.30"},
    {"2.004", "Lente policarbonato", "Lentes", "ESSILOR", "par", "33", "95.00", "94.99"},
    {"3.001", "Lente de contato 'Soft' mensal", "Lentes de  Contato", "Bausch & Lomb", "cx", "40", "55.00",
        "54.10"},
    {"3.002", "Lente de contato diária", "LENTES DE CONTATO", "bausch & lomb", "CX", "25", "70.00", "70.00"},
    {"3.003", "Lente de contato tórica", "lentes de contato", "Solótica", "Cx", "8", "98.00", "97.00"},
    {"4.001", "Estojo rígido", "Acessórios", "Solótica", "pç", "50", "8.00", "8.10"},
    {"4.002", "Cordão para óculos", "ACESSÓRIOS", "", "PÇ", "120", "3.50", "3.45"},
    {"4.003", "Flanela de microfibra", "acessorios", "Zeiss", "pc", "300", "1.20", "1.18"},
    {"4.004", "Parafuso  de  reposição", "Acessórios", "Hoya", "PC", "1000", "0.05", "0.05"},
    {"5.001", "Solução multiuso 360 ml", "Soluções", "Bausch & Lomb", "frasco", "60", "22.00", "21.80"},
    {"5.002", "Solução salina 120 ml", "SOLUÇÕES", "Solótica", "Frasco", "45", "9.90", "9.95"},
    {"5.003", "Limpa-lentes spray", "soluções", "Essilor", "FRASCO", "80", "12.00", "12.40"},
    {"5.004", "Lágrima artificial", "Soluções", "óptica D'OURO", "frasco", "30", "15.00", "15.00"},
    {"1.005", "Armação esportiva", "Armações", "Hoya", "un", "3", "150.00", "149.90"},
};

// Creates the folder if needed and writes PRODUTOS.DBF with eight fields. Each row of kProdutos is
// converted from UTF-8 in field order. Its numbers go in as text into N fields of 3 decimals for
// stock and 2 for prices, and one deleted record is written last.
void escreverProdutos(const QString& pasta)
{
    QDir().mkpath(pasta);
    DbfWriteOptions formato;
    formato.codePageMark = 0x03;  // Windows ANSI
    // The declared widths must hold every kProdutos value, e.g. DESCRICAO 50 and UNIDADE 6 for
    // "frasco".
    DbfWriter tabela(QDir(pasta).filePath(QStringLiteral("PRODUTOS.DBF")),
        {{QStringLiteral("CODIGO"), 'C', 10}, {QStringLiteral("DESCRICAO"), 'C', 50},
            {QStringLiteral("GRUPO"), 'C', 30}, {QStringLiteral("FABRICANTE"), 'C', 30},
            {QStringLiteral("UNIDADE"), 'C', 6}, {QStringLiteral("ESTOQUE"), 'N', 10, 3},
            {QStringLiteral("PRECOCUSTO"), 'N', 12, 2}, {QStringLiteral("PRECOMEDIO"), 'N', 12, 2}},
        formato);
    for (const auto& produto : kProdutos) {
        QStringList valores;
        for (const char* valor : produto)
            valores.append(QString::fromUtf8(valor));
        tabela.addRow(valores);
    }
    // The deleted record carries only a code and a description; the true flag marks it deleted.
    tabela.addRow({QStringLiteral("9.999"), QStringLiteral("Produto excluído")}, true);  // not a row
    tabela.finish();
}

// Creates the database with character set WIN1252, whereas writeDemoStore takes its set from the
// options, NONE by default. createDestinationSchema commits each statement itself, so the database
// is simply closed.
void criarDestino(const QString& caminho)
{
    TIBDatabase banco;
    banco.DatabaseName = caminho;
    banco.CreateDatabase(QStringLiteral("WIN1252"));
    createDestinationSchema(banco);
    banco.Close();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QCommandLineParser parser;
    // The description counts the rows of kProdutos, so it reads 20 products.
    parser.setApplicationDescription(QStringLiteral("Gera a tabela de exemplo PRODUTOS.DBF (%1 produtos) e, "
                                                    "se pedido, um banco de destino novo.")
                                         .arg(std::size(kProdutos)));
    const QCommandLineOption ajuda = helpOption();
    const QCommandLineOption pasta(
        QStringLiteral("pasta"), QStringLiteral("Pasta onde gravar PRODUTOS.DBF."), QStringLiteral("PASTA"));
    const QCommandLineOption destino(
        QStringLiteral("destino"), QStringLiteral("Banco de destino a criar."), QStringLiteral("ARQUIVO.FB"));
    parser.addOptions({ajuda, pasta, destino});
    if (const std::optional<int> codigo = parseCommandLine(parser, ajuda))
        return *codigo;
    // --pasta is required and --destino is optional: without it, only PRODUTOS.DBF is written.
    if (!parser.isSet(pasta)) {
        err << "Informe --pasta.\n";
        return 2;
    }
    // The check comes before any writing, so an existing destination stops the run before
    // PRODUTOS.DBF is written too.
    if (parser.isSet(destino) && QFile::exists(parser.value(destino))) {
        err << "O destino já existe: " << parser.value(destino) << "\n";
        return 2;
    }
    try {
        // The products come first, so a failure while creating the destination still leaves
        // PRODUTOS.DBF written, and the run ends with 1.
        escreverProdutos(parser.value(pasta));
        if (parser.isSet(destino))
            criarDestino(parser.value(destino));
        return 0;
    } catch (const std::exception& error) {
        err << errorMessage(error) << "\n";
        return 1;
    }
}
