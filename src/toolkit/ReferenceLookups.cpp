/*
 * Finds a reference row by its description, or adds one under the next free code. findOrCreate
 * serves the upper-cased lookups, whose inserts stay uncommitted and whose errors reach the
 * caller. findOrCreateCommitted serves fabricante and familia: it cuts the key without changing
 * its case, commits each insert and turns errors into a warning box. Both take new codes from
 * nextCode, which reads the column's maximum and adds one. Each lookup first closes the shared
 * query and replaces its SQL, so any result the caller had open on it is lost.
 */
#include "toolkit/ReferenceLookups.h"

#include "platform/ui/MessageBoxes.h"
#include "toolkit/TextCleanup.h"
#include "toolkit/classConversao.h"

#include <algorithm>

namespace conversao {

namespace {

    // A lookup whose key keeps its case and whose new rows are committed at once; its errors
    // go to a warning box.
    struct CommittedLookup {
        ReferenceTable table;
        // Parameter names may differ from the column names, as with PFABRIC for DESCRICAO in
        // CADFABR.
        QString descriptionParam;
        QString codeParam;
        // The number of leading characters of the description that form the key.
        int cut;
        QString errorText;
    };

    // The code of the row described by key, or of a new row left uncommitted; errors reach the
    // caller.
    QString findOrCreate(TIBQuery& query, const ReferenceTable& table, const QString& key)
    {
        query.Close();
        // Table and column names are formatted into the SQL, and the parameter is named after the
        // description column itself.
        query.SQL = {QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :%3")
                         .arg(table.codeColumn, table.name, table.descriptionColumn)};
        query.ParamByName(table.descriptionColumn).SetAsString(key);
        query.Open();
        if (!query.Eof())
            return query.FieldByName(table.codeColumn).AsString();

        // An empty key gets no special case here: it is looked up and, when missing, stored like
        // any other description.
        const QString code = nextCode(query, table, EmptyMaximum::EmptyText);
        query.Close();
        query.SQL = {QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (:%2, :%3)")
                         .arg(table.name, table.codeColumn, table.descriptionColumn)};
        query.ParamByName(table.codeColumn).SetAsString(code);
        query.ParamByName(table.descriptionColumn).SetAsString(key);
        query.ExecSQL();
        return code;
    }

    QString findOrCreateCommitted(TIBQuery& query, const CommittedLookup& lookup, const QString& description)
    {
        const ReferenceTable& table = lookup.table;
        QString code;
        try {
            const QString key = keyText(description, lookup.cut, false);
            query.Close();
            query.SQL
                = {QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :%4")
                        .arg(table.codeColumn, table.name, table.descriptionColumn, lookup.descriptionParam)};
            query.ParamByName(lookup.descriptionParam).SetAsString(key);
            query.Open();
            // A row with a null code counts as missing, so it leads to a new row with the same
            // description.
            const bool found = !query.Eof() && !query.FieldByName(table.codeColumn).IsNull();
            code = query.Eof() ? QString() : query.FieldByName(table.codeColumn).AsString();
            // An empty description is never stored; the code returned is then that of a matching
            // row, or empty.
            if (found || description.isEmpty())
                return code;

            code = nextCode(query, table, EmptyMaximum::Null);
            query.Close();
            query.SQL = {QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (:%4, :%5)")
                             .arg(table.name, table.codeColumn, table.descriptionColumn, lookup.codeParam,
                                 lookup.descriptionParam)};
            query.ParamByName(lookup.codeParam).SetAsString(code);
            query.ParamByName(lookup.descriptionParam).SetAsString(key);
            query.ExecSQL();
            query.SQL = {QStringLiteral("COMMIT")};
            query.ExecSQL();
        } catch (const std::exception& error) {
            // A refusal from nextCode also ends here; code then still holds what the lookup left,
            // so no new code is returned.
            showWarning(lookup.errorText + QChar(13) + errorMessage(error));
        }
        return code;
    }

    const ReferenceTable kGruprod {
        QStringLiteral("GRUPROD"), QStringLiteral("CODGRUPO"), QStringLiteral("DESCRICAO"), 3};
    const ReferenceTable kPaises {
        QStringLiteral("PAISES"), QStringLiteral("CODPAIS"), QStringLiteral("NOMEPAIS"), 4};
    const ReferenceTable kClascli {
        QStringLiteral("CLASCLI"), QStringLiteral("CODCLASCLI"), QStringLiteral("DESCRICAO"), 3};
    const ReferenceTable kLocalprod {
        QStringLiteral("LOCALPROD"), QStringLiteral("CODLOCAL"), QStringLiteral("DESCRICAO"), 8};
    const ReferenceTable kLocprod {
        QStringLiteral("LOCPROD"), QStringLiteral("CODLOCAL"), QStringLiteral("DESCRICAO"), 8};
    const ReferenceTable kCadsegm {
        QStringLiteral("CADSEGM"), QStringLiteral("CODSEGMENTO"), QStringLiteral("DESCRICAO"), 3};

    // Fabricante keys are the first 30 characters with their case kept, and an empty table starts
    // at 00001.
    const CommittedLookup kCadfabr {
        {QStringLiteral("CADFABR"), QStringLiteral("CODFABRIC"), QStringLiteral("DESCRICAO"), 5},
        QStringLiteral("PFABRIC"), QStringLiteral("PCODFABRIC"), 30,
        QStringLiteral("Erro ao converter Fabricante. Motivo: ")};
    const CommittedLookup kFamilia {
        {QStringLiteral("FAMILIA"), QStringLiteral("CODIGO"), QStringLiteral("DESCRICAO"), 2},
        QStringLiteral("DESCRICAO"), QStringLiteral("CODIGO"), 30,
        QStringLiteral("Erro ao converter Família. Motivo: ")};

}  // namespace

QString nextCode(TIBQuery& query, const ReferenceTable& table, EmptyMaximum emptyTest)
{
    query.Close();
    query.SQL = {QStringLiteral("SELECT MAX(%1) AS %1 FROM %2").arg(table.codeColumn, table.name)};
    query.Open();
    const TIBField maximum = query.FieldByName(table.codeColumn);
    // Null suits a column whose MAX is NULL on an empty table; EmptyText treats an empty maximum
    // text as no codes yet.
    const bool empty = emptyTest == EmptyMaximum::Null ? maximum.IsNull() : maximum.AsString().isEmpty();
    if (empty)
        return TConversao::StrZero(QStringLiteral("1"), table.codeWidth);

    // Counting is numeric: a stored maximum of "041" at width 3 gives 42, zero-filled to "042".
    const QString code
        = TConversao::StrZero(QString::number(qint64(maximum.AsInteger()) + 1), table.codeWidth);
    // Text codes order as text: a code longer than every stored one would sort below the
    // all-nines code, which stays the maximum and hands out this code again. A store whose codes
    // already outgrew the nominal width keeps counting at its own width.
    const bool textCodes = maximum.Value().typeId() == QMetaType::QString;
    const qsizetype storedWidth = maximum.AsString().trimmed().size();
    // Example at width 3: "999" leads to "1000", four characters against a limit of 3, and throws.
    // A store whose maximum is "1234" has a limit of 4 and counts on to "1235". Code columns that
    // do not read as text skip the check.
    if (textCodes && code.size() > std::max<qsizetype>(table.codeWidth, storedWidth))
        throw Exception(
            QStringLiteral("Não há mais códigos livres na tabela %1: o próximo código, %2, passa da largura "
                           "de %3 caracteres.")
                .arg(table.name, code)
                .arg(std::max<qsizetype>(table.codeWidth, storedWidth)));
    return code;
}

QString keyText(const QString& text, int cut, bool upperCase)
{
    // Example: ("Ferro", 3, true) gives "FER", while a cut of -1 keeps the whole text.
    const QString key = cut < 0 ? text : text.left(cut);
    return upperCase ? upperAscii(key) : key;
}

QString grupo(TIBQuery& query, const QString& Grupo)
{
    // Groups and segments take no cut; countries take 60 characters and the others 20, all
    // upper-cased before the lookup.
    return findOrCreate(query, kGruprod, keyText(Grupo, -1, true));
}
QString pais(TIBQuery& query, const QString& Pais)
{
    return findOrCreate(query, kPaises, keyText(Pais, 60, true));
}
QString clasCli(TIBQuery& query, const QString& ClasCli)
{
    return findOrCreate(query, kClascli, keyText(ClasCli, 20, true));
}
QString localProd(TIBQuery& query, const QString& LocalProd)
{
    return findOrCreate(query, kLocalprod, keyText(LocalProd, 20, true));
}
QString locProd(TIBQuery& query, const QString& LocProd)
{
    return findOrCreate(query, kLocprod, keyText(LocProd, 20, true));
}
QString segmento(TIBQuery& query, const QString& Segmento)
{
    return findOrCreate(query, kCadsegm, keyText(Segmento, -1, true));
}
QString fabricante(TIBQuery& query, const QString& Fabricante)
{
    return findOrCreateCommitted(query, kCadfabr, Fabricante);
}
QString familia(TIBQuery& query, const QString& Familia)
{
    return findOrCreateCommitted(query, kFamilia, Familia);
}

}  // namespace conversao
