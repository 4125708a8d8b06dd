// Uses pure toolkit functions only: no database and no files are opened. Linking still pulls
// in the database layer, so the Firebird client library must come with the package.

#include "toolkit/TextCleanup.h"
#include "toolkit/classConversao.h"

#include <cstdio>

int main()
{
    const QString codigo = TConversao::StrZero(QStringLiteral("42"), 6);
    const QString descricao = conversao::retiraAcento(QStringLiteral("Lente Ótica São João"));
    std::printf("%s|%s\n", qPrintable(codigo), qPrintable(descricao));
    return codigo == QStringLiteral("000042") && descricao == QStringLiteral("LENTE OTICA SAO JOAO") ? 0 : 1;
}
