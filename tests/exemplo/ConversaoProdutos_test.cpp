// The conversion example end to end: the sample table and a fresh destination generated, the
// real program run on them, and run again; its command line.

#include "support/DestinationDatabase.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Exit code, plus the standard output and standard error of one run, both decoded as UTF-8.
struct Saida {
    int codigo;
    QString out;
    QString err;
};

// Waits up to 120000 ms for the program. Both streams are read after the wait.
Saida executar(const QString& programa, const QStringList& argumentos)
{
    QProcess processo;
    processo.start(programa, argumentos);
    processo.waitForFinished(120000);
    return {processo.exitCode(), QString::fromUtf8(processo.readAllStandardOutput()),
        QString::fromUtf8(processo.readAllStandardError())};
}

// Each test gets its own temporary folder. SetUp runs the generator, which writes the sample
// source folder and a fresh destination database there. If the generator exits non-zero, SetUp
// fails fatally and the test body is skipped.
class ExemploConversaoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Saida gerado
            = executar(QStringLiteral(GERAR_PRODUTOS_PATH), {"--pasta", origem(), "--destino", destino()});
        ASSERT_EQ(gerado.codigo, 0) << gerado.err.toStdString();
    }

    // Both paths are rebuilt from the same folder on every call, so the generator, the converter
    // and the queries all use the same places.
    QString origem() const { return pasta.filePath(QStringLiteral("origem")); }
    QString destino() const { return pasta.filePath(QStringLiteral("DESTINO.FB")); }

    // Converts for company 01 on those paths. Any extra options go after the fixed ones.
    Saida converter(const QStringList& mais = {}) const
    {
        return executar(QStringLiteral(CONVERSAO_PRODUTOS_PATH),
            QStringList {"--origem", origem(), "--destino", destino(), "--empresa", "01"} + mais);
    }

    // Committed rows, each row's columns joined by "|", the rows by " / ".
    std::string linhas(const QString& sql) const
    {
        // Opens its own connection on each call, so it reads what the converter process committed.
        // The commit ends the read transaction before the connection is destroyed.
        TIBDatabase banco;
        banco.DatabaseName = destino();
        banco.Open();
        const QStringList resultado = rowsOf(banco, sql);
        banco.DefaultTransaction()->Commit();
        return resultado.join(QStringLiteral(" / ")).toStdString();
    }

    // A single row of five counts. After the first conversion it reads 20|5|6|5|20.
    std::string contagens() const
    {
        return linhas(
            QStringLiteral("select (select count(*) from PRODUTO) as P, (select count(*) from GRUPROD) as G, "
                           "(select count(*) from CADFABR) as F, (select count(*) from UNIDADES) as U, "
                           "(select count(*) from MVGERAL) as M from RDB$DATABASE"));
    }

    // Changes the destination schema between generation and conversion. It commits so the
    // converter process sees the change.
    void executarSql(const QString& sql) const
    {
        TIBDatabase banco;
        banco.DatabaseName = destino();
        banco.Open();
        TIBQuery query(&banco);
        query.SQL = {sql};
        query.ExecSQL();
        banco.DefaultTransaction()->Commit();
    }

    // Removed together with its contents when the fixture is destroyed.
    QTemporaryDir pasta;
};

}  // namespace

// The first run converts 20 products with one movement each. A plain rerun exits with 1 and
// changes nothing. A rerun with --repetir-estoque adds 20 movements but no groups, manufacturers
// or units.
TEST_F(ExemploConversaoTest, ConvertsTheSampleAndASecondRunAddsNoReferenceRows)
{
    const Saida primeira = converter();
    ASSERT_EQ(primeira.codigo, 0) << primeira.err.toStdString();
    // products | groups | manufacturers | units | stock movements
    EXPECT_EQ(contagens(), "20|5|6|5|20");
    EXPECT_TRUE(primeira.out.contains(QStringLiteral("Registro 20 de 20 (100%)")))
        << primeira.out.toStdString();
    EXPECT_TRUE(
        primeira.out.contains(QStringLiteral("20 produtos (20 incluídos, 0 atualizados), 5 grupos novos, "
                                             "6 fabricantes novos, 5 unidades novas, 20 movimentos")))
        << primeira.out.toStdString();

    // Spellings that differ in case, accents and blanks meet in one row each.
    EXPECT_EQ(linhas(QStringLiteral("select CODGRUPO, DESCRICAO from GRUPROD order by CODGRUPO")),
        "001|ARMACOES / 002|LENTES / 003|LENTES DE CONTATO / 004|ACESSORIOS / 005|SOLUCOES");
    EXPECT_EQ(linhas(QStringLiteral("select DESCRICAO from CADFABR order by DESCRICAO")),
        "BAUSCH & LOMB / ESSILOR / HOYA / OPTICA D'OURO / SOLOTICA / ZEISS");
    EXPECT_EQ(linhas(QStringLiteral("select UNIDADE from UNIDADES order by UNIDADE")),
        "CX / FRASCO / PAR / PC / UN");
    // Descriptions containing apostrophes and quotes come through intact.
    EXPECT_EQ(
        linhas(QStringLiteral("select DESCRICAO from PRODUTO where CODPRODUTO in ('00001001', '00003001') "
                              "order by CODPRODUTO")),
        "ARMACAO D'OURO CLASSICA / LENTE DE CONTATO 'SOFT' MENSAL");
    // The integer casts make the decimal comparison exact: -2000 is a quantity of -2 times 1000,
    // 18000 a cost of 180.00, and 18230 an average price of 182.30, all for company 01.
    EXPECT_EQ(linhas(QStringLiteral(
                  "select CODEMPRESA, cast(QUANTIDADE * 1000 as integer) as Q, "
                  "cast(PRECOCUSTO * 100 as integer) as C, cast(PRECOMEDIO * 100 as integer) as M "
                  "from MVGERAL where CODPROD = '00002003'")),
        "01|-2000|18000|18230");

    // A rerun would post the stock again (PGravaEstoqueProduto never looks for an earlier
    // movement): it warns and writes nothing, not even a manufacturer, unless asked to.
    const Saida recusada = converter();
    EXPECT_EQ(recusada.codigo, 1);
    EXPECT_TRUE(recusada.err.contains(QStringLiteral("Aviso: 20 dos 20 produtos já têm o estoque lançado")))
        << recusada.err.toStdString();
    EXPECT_TRUE(recusada.err.contains(QStringLiteral("--repetir-estoque"))) << recusada.err.toStdString();
    EXPECT_EQ(contagens(), "20|5|6|5|20");

    // Asked to, the rerun finds every reference row and product and posts the stock again.
    const Saida segunda = converter({"--repetir-estoque"});
    ASSERT_EQ(segunda.codigo, 0) << segunda.err.toStdString();
    // The warning is still printed on a forced rerun; only the exit code and the writes differ.
    EXPECT_TRUE(segunda.err.contains(QStringLiteral("Aviso: 20 dos 20"))) << segunda.err.toStdString();
    EXPECT_EQ(contagens(), "20|5|6|5|40");
    EXPECT_TRUE(segunda.out.contains(QStringLiteral("(0 incluídos, 20 atualizados), 0 grupos novos, "
                                                    "0 fabricantes novos, 0 unidades novas")))
        << segunda.out.toStdString();
}

// Movements already posted for company 01 do not count against company 02. The second run reuses
// the 20 products and the reference rows, and adds 20 more movements, for 40.
TEST_F(ExemploConversaoTest, StockOfAnotherCompanyIsNoReasonToWarn)
{
    ASSERT_EQ(converter().codigo, 0);
    const Saida outraEmpresa = executar(QStringLiteral(CONVERSAO_PRODUTOS_PATH),
        {"--origem", origem(), "--destino", destino(), "--empresa", "02"});
    ASSERT_EQ(outraEmpresa.codigo, 0) << outraEmpresa.err.toStdString();
    EXPECT_FALSE(outraEmpresa.err.contains(QStringLiteral("Aviso"))) << outraEmpresa.err.toStdString();
    EXPECT_EQ(contagens(), "20|5|6|5|40");
}

// Both programs run each case under the C locale. The expected texts are looked for on standard
// output when the exit code is 0 and on standard error otherwise. No output may contain any of the
// listed English words.
TEST(ExemploConversaoLinhaDeComando, HelpAndArgumentErrorsArePortugueseWhateverTheLocale)
{
    struct Caso {
        QStringList argumentos;
        int codigo;
        QStringList esperados;  // in standard output for 0, standard error otherwise
    };
    // Exit code 2 marks an argument error: an unknown long option, an unknown short option, an
    // unknown option given with a value (reported without the value), an option missing its value,
    // and a stray positional argument.
    const Caso casos[] = {
        {{"--help"}, 0, {"Uso: ", "[opções]", "Opções:", "-h, --help", "Mostra esta ajuda."}},
        {{"--quiet"}, 2, {"Opção desconhecida: --quiet", "Use --help"}},
        {{"-q"}, 2, {"Opção desconhecida: -q"}},
        {{"--q=1"}, 2, {"Opção desconhecida: --q"}},
        {{"--destino"}, 2, {"Falta o valor da opção --destino"}},
        {{"sobra"}, 2, {"Argumento inesperado: sobra"}},
    };
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    ambiente.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    for (const char* programa : {CONVERSAO_PRODUTOS_PATH, GERAR_PRODUTOS_PATH}) {
        for (const Caso& caso : casos) {
            QProcess processo;
            processo.setProcessEnvironment(ambiente);
            processo.start(QString::fromUtf8(programa), caso.argumentos);
            processo.waitForFinished(60000);
            const QString texto = QString::fromUtf8(
                caso.codigo == 0 ? processo.readAllStandardOutput() : processo.readAllStandardError());
            // programa is a const char*, so the QString part is built and converted first. The
            // std::string operator+ then prepends the program path to it.
            const std::string contexto
                = programa + (" " + caso.argumentos.join(' ') + ": " + texto).toStdString();
            EXPECT_EQ(processo.exitCode(), caso.codigo) << contexto;
            for (const QString& esperado : caso.esperados)
                EXPECT_TRUE(texto.contains(esperado)) << esperado.toStdString() << " in " << contexto;
            for (const char* ingles : {"Usage", "Options", "Displays", "Unknown", "Missing"})
                EXPECT_FALSE(texto.contains(QLatin1String(ingles))) << contexto;
        }
    }
}

// The converter fills code and price columns added to PRODUTO. The join shows each product's group
// and unit, its manufacturer where one is given ('-' through the left join otherwise), and its
// cost times 100, e.g. 350 for 3.50.
TEST_F(ExemploConversaoTest, FillsTheCodeColumnsAStoresProductTableHas)
{
    executarSql(QStringLiteral("alter table PRODUTO add CODGRUPO varchar(3), add CODFABRIC varchar(5), "
                               "add UNIDADE varchar(6), add PRECOCUSTO double precision"));
    const Saida saida = converter();
    ASSERT_EQ(saida.codigo, 0) << saida.err.toStdString();
    EXPECT_EQ(
        linhas(QStringLiteral(
            "select p.CODPRODUTO, g.DESCRICAO as GRUPO, coalesce(f.DESCRICAO, '-') as FABRICANTE, p.UNIDADE, "
            "cast(p.PRECOCUSTO * 100 as integer) as CUSTO from PRODUTO p join GRUPROD g on g.CODGRUPO = "
            "p.CODGRUPO "
            "left join CADFABR f on f.CODFABRIC = p.CODFABRIC "
            "where p.CODPRODUTO in ('00004002', '00005004') order by 1")),
        "00004002|ACESSORIOS|-|PC|350 / 00005004|SOLUCOES|OPTICA D'OURO|FRASCO|1500");
}

// With PRECOMEDIO dropped, the first movement insert fails. The converter reports the reason on
// standard error and exits with 1.
TEST_F(ExemploConversaoTest, AFailureRollsTheProductsBackAndExitsWithOne)
{
    // The first stock movement fails, in the middle of the products' transaction.
    executarSql(QStringLiteral("alter table MVGERAL drop PRECOMEDIO"));
    const Saida saida = converter();
    EXPECT_EQ(saida.codigo, 1);
    EXPECT_TRUE(saida.err.contains(QStringLiteral("Ocorreu um erro durante a conversão! Motivo: ")))
        << saida.err.toStdString();
    EXPECT_TRUE(saida.err.contains(QStringLiteral("PRECOMEDIO"))) << saida.err.toStdString();
    // Products, groups and units went with the rollback; FFabricante had committed each new
    // manufacturer as it made it, before the products' transaction began.
    EXPECT_EQ(linhas(QStringLiteral(
                  "select (select count(*) from PRODUTO) as P, (select count(*) from GRUPROD) as G, "
                  "(select count(*) from CADFABR) as F, (select count(*) from UNIDADES) as U "
                  "from RDB$DATABASE")),
        "0|0|6|0");
}
