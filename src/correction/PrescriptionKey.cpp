#include "correction/PrescriptionKey.h"

#include "platform/FormatSettings.h"
#include "platform/dbf/TQuery.h"
#include "toolkit/classConversao.h"

namespace {

// "DD/MM/YYYY" with the parts in the order of the short date format; "DD/MM/YYYY" itself for
// day-month-year settings.
QString datePatternFor(const QString& shortDateFormat)
{
    QString pattern;
    for (QChar c : shortDateFormat.toLower()) {
        const QString part = c == u'd' ? QStringLiteral("DD")
            : c == u'm'                ? QStringLiteral("MM")
            : c == u'y'                ? QStringLiteral("YYYY")
                                       : QString();
        if (!part.isEmpty() && !pattern.contains(part))
            pattern += (pattern.isEmpty() ? QString() : QStringLiteral("/")) + part;
    }
    return pattern.size() == 10 ? pattern : QStringLiteral("DD/MM/YYYY");
}

}  // namespace

RegistroReceita registroAtual(const TQuery& query)
{
    return {query.FieldByName(QStringLiteral("COD_GER")).AsString(),
        query.FieldByName(QStringLiteral("FT01CLI")).AsString(),
        query.FieldByName(QStringLiteral("COD_VEN")).AsString(),
        query.FieldByName(QStringLiteral("FT01ULTBA")).AsDateTime(),
        query.FieldByName(QStringLiteral("FT01LEN")).AsString()};
}

PrescriptionKey valoresDoRegistro(const RegistroReceita& registro)
{
    return {numeroReceitaDe(registro.codGer), TConversao::StrZero(registro.cliente.left(8), 8),
        TConversao::StrZero(registro.medico.left(8), 8), registro.data, registro.tratamento.left(60)};
}

QString PrescriptionKey::vDataReceitaTexto() const { return textoDataReceita(vDataReceita); }

qint32 numeroReceitaDe(const QString& codGer)
{
    bool ok = false;
    const qint32 value = codGer.toInt(&ok, 10);
    return ok ? value : 0;
}

// On purpose in the order of the regional short date format, not always day first, so it reads back.
QString textoDataReceita(const QDate& data)
{
    // Worked out once per short date format, not once per record.
    static QString format, pattern;
    if (format != formatSettings().shortDateFormat || pattern.isEmpty()) {
        format = formatSettings().shortDateFormat;
        pattern = datePatternFor(format);
    }
    return formatDate(data, pattern);
}
