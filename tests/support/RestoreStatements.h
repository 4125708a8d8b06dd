#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

// A restore file's statements alone: its comment lines (the header names the file, the database
// and the run) and each statement's checksum, which follows from them, left out. Two runs that
// deleted the same rows in the same order give the same statements.
inline QString restoreStatements(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes)
        .remove(QRegularExpression(QStringLiteral("^-- .*\n"), QRegularExpression::MultilineOption))
        .remove(
            QRegularExpression(QStringLiteral(" -- c:[0-9a-f]{16}$"), QRegularExpression::MultilineOption));
}

// A restore file's name without the destination's folder in it ("DESTINO_pasta_2026-..." gives
// "DESTINO_2026-..."): runs on databases in different scratch folders compare alike.
inline QString restoreFileNameWithoutFolder(const QString& name)
{
    static const QRegularExpression folder(QStringLiteral("^([^_]+)_.*_(\\d{4}-\\d\\d-\\d\\d_)"));
    return QString(name).replace(folder, QStringLiteral("\\1_\\2"));
}
