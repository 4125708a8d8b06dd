/*
 * One lazily created text stream each for standard output and error, plus compact one-line JSON
 * written and flushed to output.
 */
#include "Console.h"

#include <QJsonDocument>

#include <cstdio>

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

void writeJson(const QJsonObject& object)
{
    out() << QJsonDocument(object).toJson(QJsonDocument::Compact) << "\n";
    out().flush();
}
