/*
 * Finds or adds the reference rows a conversion needs, all through the one TIBQuery handed in:
 * each function closes it, gives it new SQL and parameters, then opens or executes it. Lookups
 * match a normalised key, such as an upper-cased name, cut text, a trimmed NCM or a numeric cast.
 * A missed city, application or classification gets the next code from nextCode in
 * ReferenceLookups and is inserted. Only aplicacao commits; the other inserts stay in the caller's
 * transaction. retornaMaquina alone builds its own query on the connection.
 */
#include "toolkit/CompositeLookups.h"

#include "platform/db/IBDatabase.h"
#include "platform/ui/MessageBoxes.h"
#include "toolkit/ReferenceLookups.h"
#include "toolkit/TextCleanup.h"
#include "toolkit/classConversao.h"

namespace conversao {

namespace {

    // The table, its code column, its description column and the width nextCode zero-fills new
    // codes to; an empty CIDADES starts at 00001.
    const ReferenceTable kCidades {
        QStringLiteral("CIDADES"), QStringLiteral("CODCIDADE"), QStringLiteral("CIDADE"), 5};
    const ReferenceTable kAplicacoes {
        QStringLiteral("APLICACOES"), QStringLiteral("CODAPLIC"), QStringLiteral("APLICACAO"), 4};
    const ReferenceTable kClasfisc {
        QStringLiteral("CLASFISC"), QStringLiteral("CODCLASFIS"), QStringLiteral("CODIGONCM"), 4};

    // The numeric value of a code the caller hands in, zero-filled to 3 first; the lookups
    // compare codes as numbers. The error names the code as the caller wrote it.
    qint32 numericCode(const QString& code)
    {
        bool ok = false;
        // Padding does not change the number: "7" becomes "007" and reads as 7, so the INTEGER
        // casts below let "7" and "007" meet.
        const qint32 value = TConversao::StrZero(code, 3).toInt(&ok);
        if (!ok)
            throw Exception(QStringLiteral("O código \"%1\" não é um número.").arg(code));
        return value;
    }

    // Reads the code of the lookup's first row into `code`; false when there is no row.
    bool firstCode(TIBQuery& query, const QString& codeColumn, QString& code)
    {
        if (query.Eof())
            return false;
        code = query.FieldByName(codeColumn).AsString();
        return true;
    }

    // NCM and NBM are stored trimmed and cut to 8; the lookup compares in that same form, so
    // that a padded or longer NCM finds the row it was stored as.
    QString storedNcm(const QString& text) { return trimBlanks(text).left(8); }

}  // namespace

QString cidade(TIBQuery& query, const QString& Cidade, const QString& Estado, const QString& CodMunicipio)
{
    // Upper-casing comes before both the lookup and the insert, so "Sao Paulo" and "SAO PAULO"
    // share one row.
    const QString nome = upperAscii(Cidade);
    const QString estado = upperAscii(Estado);
    query.Close();
    query.SQL = {QStringLiteral("SELECT CODCIDADE FROM CIDADES WHERE CIDADE = :CIDADE AND ESTADO = :ESTADO")};
    query.ParamByName(QStringLiteral("CIDADE")).SetAsString(nome);
    query.ParamByName(QStringLiteral("ESTADO")).SetAsString(estado);
    query.Open();
    QString code;
    if (firstCode(query, QStringLiteral("CODCIDADE"), code))
        return code;

    // The legacy data abbreviates one city; it stands for the city whatever the state.
    if (Cidade == QLatin1String("BHTE")) {
        query.Close();
        // The fixed name goes into the SQL as a quoted literal, so no parameter is needed; with
        // several such rows, the first one returned answers.
        query.SQL = {QStringLiteral("SELECT CODCIDADE FROM CIDADES WHERE CIDADE = ")
            + quotedSqlString(QStringLiteral("BELO HORIZONTE"))};
        query.Open();
        if (firstCode(query, QStringLiteral("CODCIDADE"), code))
            return code;
    }

    // BHTE also reaches this point when no BELO HORIZONTE exists, and is then stored under the
    // name BHTE. With codes up to 00041 stored, the new one is 00042.
    code = nextCode(query, kCidades, EmptyMaximum::EmptyText);
    query.Close();
    query.SQL = {QStringLiteral("INSERT INTO CIDADES (CODCIDADE, CIDADE, CODMUNICIPIO, ESTADO) "
                                "VALUES (:CODCIDADE, :CIDADE, :CODMUNICIPIO, :ESTADO)")};
    query.ParamByName(QStringLiteral("CODCIDADE")).SetAsString(code);
    query.ParamByName(QStringLiteral("CIDADE")).SetAsString(nome);
    query.ParamByName(QStringLiteral("CODMUNICIPIO")).SetAsString(CodMunicipio);
    query.ParamByName(QStringLiteral("ESTADO")).SetAsString(estado);
    query.ExecSQL();
    return code;
}

QString aplicacao(TIBQuery& query, const QString& Aplicacao, const QString& CodProd)
{
    QString CodAplic;
    try {
        // Matching and storage both use the cut text, so two applications that differ only after
        // character 15 share one code.
        const QString texto = Aplicacao.left(15);
        query.Close();
        query.SQL = {QStringLiteral("SELECT CODAPLIC FROM APLICACOES WHERE APLICACAO = :PAPLICACAO")};
        query.ParamByName(QStringLiteral("PAPLICACAO")).SetAsString(texto);
        query.Open();
        // A matching row whose CODAPLIC is null counts as a miss and leads on to the insert below.
        const bool found = !query.Eof() && !query.FieldByName(QStringLiteral("CODAPLIC")).IsNull();
        firstCode(query, QStringLiteral("CODAPLIC"), CodAplic);
        // An empty text is never stored. Without a match, what is returned is whatever firstCode
        // left, which is empty when no row came back.
        if (found || texto.isEmpty())
            return CodAplic;

        CodAplic = nextCode(query, kAplicacoes, EmptyMaximum::Null);
        query.Close();
        query.SQL = {
            QStringLiteral("INSERT INTO APLICACOES (CODAPLIC, APLICACAO) VALUES (:PCODAPLIC, :PAPLICACAO)")};
        query.ParamByName(QStringLiteral("PCODAPLIC")).SetAsString(CodAplic);
        query.ParamByName(QStringLiteral("PAPLICACAO")).SetAsString(texto);
        query.ExecSQL();
        // The application is committed before the link is written, so a failed PRODAPLIC insert
        // still leaves it stored.
        query.SQL = {QStringLiteral("COMMIT")};
        query.ExecSQL();
        // The link is written only for an application created here; a found one returns above
        // without touching PRODAPLIC.
        query.SQL
            = {QStringLiteral("INSERT INTO PRODAPLIC (CODAPLIC, CODPROD) VALUES (:PCODAPLIC, :PCODPROD)")};
        query.ParamByName(QStringLiteral("PCODPROD")).SetAsString(CodProd);
        query.ExecSQL();
        query.SQL = {QStringLiteral("COMMIT")};
        query.ExecSQL();
    } catch (const std::exception& error) {
        showWarning(
            QStringLiteral("Erro ao converter Aplicações. Motivo: ") + QChar(13) + errorMessage(error));
    }
    return CodAplic;
}

QString classificacaoFiscal(TIBQuery& query, const QString& NCM, const QString& NBM)
{
    // Example: " 1234567890 " trims to "1234567890" and is cut to "12345678".
    const QString ncm = storedNcm(NCM);
    if (ncm.isEmpty())
        return {};
    query.Close();
    query.SQL = {QStringLiteral("SELECT CODCLASFIS FROM CLASFISC WHERE CODIGONCM = :CODIGONCM")};
    query.ParamByName(QStringLiteral("CODIGONCM")).SetAsString(ncm);
    query.Open();
    QString code;
    if (firstCode(query, QStringLiteral("CODCLASFIS"), code))
        return code;

    // Never cut to the width: a cut fifth digit would repeat an existing code. nextCode
    // refuses a code longer than the width and every stored code instead.
    code = nextCode(query, kClasfisc, EmptyMaximum::EmptyText);
    query.Close();
    query.SQL = {QStringLiteral("INSERT INTO CLASFISC (CODCLASFIS, CODIGONCM, CODNBM, CODNATRECEITA) "
                                "VALUES (:CODCLASFIS, :CODIGONCM, :CODNBM, :CODNATRECEITA)")};
    query.ParamByName(QStringLiteral("CODCLASFIS")).SetAsString(code);
    query.ParamByName(QStringLiteral("CODIGONCM")).SetAsString(ncm);
    // The NBM gets the same trim and cut but is not required; a blank NBM is stored as an empty
    // text.
    query.ParamByName(QStringLiteral("CODNBM")).SetAsString(storedNcm(NBM));
    query.ParamByName(QStringLiteral("CODNATRECEITA")).SetAsString(QStringLiteral("999"));
    query.ExecSQL();
    return code;
}

QString grupoComCodigoPredefinido(TIBQuery& query, const QString& CodGrupo, const QString& Descricao)
{
    // codigo is what gets inserted and numericCode's value is what gets compared; numericCode
    // throws before the query is touched.
    const QString codigo = TConversao::StrZero(CodGrupo, 3);
    const qint32 numero = numericCode(CodGrupo);
    query.Close();
    query.SQL
        = {QStringLiteral("SELECT DESCRICAO FROM GRUPROD WHERE CAST(CODGRUPO AS INTEGER) = :PCODGRUPO")};
    query.ParamByName(QStringLiteral("PCODGRUPO")).SetAsInteger(numero);
    query.Open();
    if (query.Eof()) {
        query.Close();
        query.SQL
            = {QStringLiteral("INSERT INTO GRUPROD (CODGRUPO, DESCRICAO) VALUES (:CODGRUPO, :DESCRICAO)")};
        query.ParamByName(QStringLiteral("CODGRUPO")).SetAsString(codigo);
        // The description is cut and upper-cased only for a new group; an existing group's
        // description is neither compared nor updated.
        query.ParamByName(QStringLiteral("DESCRICAO")).SetAsString(keyText(Descricao, 30, true));
        query.ExecSQL();
    }
    // The caller's code comes back as written, not zero-filled: "7" returns "7" though "007" was
    // stored.
    return CodGrupo;
}

QString subGrupoComCodigoPredefinido(
    TIBQuery& query, const QString& CodGrupo, const QString& CodSubgrupo, const QString& Descricao)
{
    const qint32 grupo = numericCode(CodGrupo);
    // Both codes are checked before any statement runs, so a non-numeric subgroup code leaves the
    // query as it was.
    const qint32 subgrupo = numericCode(CodSubgrupo);
    query.Close();
    query.SQL = {QStringLiteral("SELECT DESCRICAO FROM SUBGRUP WHERE CAST(CODGRUPO AS INTEGER) = :PCODGRUPO "
                                "AND CAST(CODSUBGRUPO AS INTEGER) = :PCODSUBGRUPO")};
    query.ParamByName(QStringLiteral("PCODGRUPO")).SetAsInteger(grupo);
    query.ParamByName(QStringLiteral("PCODSUBGRUPO")).SetAsInteger(subgrupo);
    query.Open();
    if (query.Eof()) {
        query.Close();
        query.SQL = {QStringLiteral("INSERT INTO SUBGRUP (CODGRUPO, CODSUBGRUPO, DESCRICAO) "
                                    "VALUES (:CODGRUPO, :CODSUBGRUPO, :DESCRICAO)")};
        // right(3) keeps the last three characters before zero-filling: "12" becomes "012", and
        // "0045" becomes "045".
        query.ParamByName(QStringLiteral("CODGRUPO")).SetAsString(TConversao::StrZero(CodGrupo.right(3), 3));
        query.ParamByName(QStringLiteral("CODSUBGRUPO"))
            .SetAsString(TConversao::StrZero(CodSubgrupo.right(3), 3));
        query.ParamByName(QStringLiteral("DESCRICAO")).SetAsString(keyText(Descricao, 30, true));
        query.ExecSQL();
    }
    return CodSubgrupo;
}

QString unidade(TIBQuery& query, const QString& VFUNID)
{
    // Built outside the try, so the return value does not depend on the database: "caixa12" gives
    // "CAIXA1" whether or not the insert succeeds.
    const QString key = keyText(VFUNID, 6, true);
    try {
        query.Close();
        query.SQL = {QStringLiteral("SELECT UNIDADE FROM UNIDADES WHERE UNIDADE = :PUNIDADE")};
        query.ParamByName(QStringLiteral("PUNIDADE")).SetAsString(key);
        query.Open();
        if (query.Eof()) {
            query.Close();
            query.SQL = {QStringLiteral("INSERT INTO UNIDADES (UNIDADE) VALUES (:PUNIDADE)")};
            query.ParamByName(QStringLiteral("PUNIDADE")).SetAsString(key);
            query.ExecSQL();
        }
    } catch (const std::exception&) {
        // The exception's reason is dropped here; only the fixed text is shown.
        showWarning(QStringLiteral("Erro ao converter Unidade."));
    }
    return key;
}

QString retornaMaquina(TIBDatabase* banco, const QString& pNumSerie)
{
    // A query of its own, built on banco and destroyed on return, after the result has been read
    // into a QString.
    TIBQuery query(banco);
    query.SQL = {
        QStringLiteral("SELECT"),
        QStringLiteral("  MAQUINA"),
        QStringLiteral("FROM"),
        QStringLiteral("  PDVFISC"),
        QStringLiteral("WHERE"),
        QStringLiteral("  NUMSERIE = :PNUMSERIE"),
    };
    query.ParamByName(QStringLiteral("PNUMSERIE")).SetAsString(pNumSerie);
    query.Open();
    // With several registrations under one serial number, the first row returned wins, since no
    // order is requested.
    return query.Eof() ? QString() : query.FieldByName(QStringLiteral("MAQUINA")).AsString();
}

}  // namespace conversao
