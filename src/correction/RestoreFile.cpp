#include "correction/RestoreFile.h"

#include "platform/Credentials.h"
#include "platform/Error.h"
#include "platform/FileSync.h"
#include "platform/SingleByteCodePage.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

namespace {

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

}  // namespace

QString restoreFolder()
{
    const QSettings settings(
        QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kSettingsApplication));
    if (!settings.value(QStringLiteral("restauracao/ativa"), true).toBool())
        return {};
    const QString configured = settings.value(QStringLiteral("restauracao/pasta")).toString();
    if (!configured.isEmpty())
        return configured;
    // The same folder for the window and the batch program, named as their settings file is.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(
            QStringLiteral("%1/%2/restauracao")
                .arg(QString::fromLatin1(kSettingsOrganization), QString::fromLatin1(kSettingsApplication)));
}

QString restoreFilePath(const QString& folder, const QString& destination, const QDateTime& when)
{
    QString base = QFileInfo(destination).completeBaseName();
    base.replace(QRegularExpression(QStringLiteral("[^\\w.-]")), QStringLiteral("_"));
    if (base.isEmpty())
        base = QStringLiteral("banco");
    const QString stem = base + when.toString(QStringLiteral("_yyyy-MM-dd_HH-mm-ss"));
    const QDir dir(folder);
    QString path = dir.filePath(stem + QStringLiteral(".sql"));
    for (int n = 2; QFileInfo::exists(path) || QFileInfo::exists(path + kPartialSuffix); ++n)
        path = dir.filePath(stem + QStringLiteral("_%1.sql").arg(n));
    return path;
}

RestoreFile::RestoreFile(const QString& finalPath, QList<TableColumn> columns)
    : finalPath_(finalPath), columns_(std::move(columns))
{
    QStringList names;
    for (const TableColumn& column : columns_)
        names.append(sqlIdentifier(column.name));
    insertHead_ = QStringLiteral("INSERT INTO %1 (%2) VALUES (")
                      .arg(kPrescriptionTable, names.join(QStringLiteral(", ")));
    if (!QDir().mkpath(QFileInfo(finalPath_).absolutePath()))
        fail(QStringLiteral("não foi possível criar a pasta"));
    file_.setFileName(partialPath());
    if (!file_.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        fail(file_.errorString());
    // Flushed once past kFlushSize: room for that and one more row, allocated once.
    buffer_.reserve(2 * kFlushSize);
    append(QStringLiteral("-- Linhas removidas de %1 pela correção de receitas.\n"
                          "-- Para devolvê-las: corrigir-receitas --restaurar ARQUIVO --destino BANCO.FB\n"
                          "SET NAMES WIN1252;\n")
               .arg(kPrescriptionTable));
}

RestoreFile::~RestoreFile()
{
    if (!published_ && file_.fileName().size()) {
        file_.close();
        QFile::remove(partialPath());
    }
}

void RestoreFile::write(const QVariantList& row)
{
    // One text for every row: cleared, it keeps its room.
    line_.resize(0);
    line_ += insertHead_;
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        if (i)
            line_ += QLatin1String(", ");
        appendSqlLiteral(line_, columns_.at(i).kind, row.value(i));
    }
    line_ += QLatin1String(");\n");
    append(line_);
    ++rows_;
}

void RestoreFile::append(const QString& text)
{
    // Encoded straight into the buffer.
    const qsizetype start = buffer_.size();
    buffer_.resize(start + text.size());
    const qsizetype bad = SingleByteCodePage::windows1252().encode(text, buffer_.data() + start);
    if (bad >= 0) {
        buffer_.truncate(start);
        unstorableText(text, bad);
    }
    if (buffer_.size() >= kFlushSize) {
        if (file_.write(buffer_) != buffer_.size())
            fail(file_.errorString());
        buffer_.clear();
    }
}

void RestoreFile::prepare()
{
    buffer_ += "COMMIT;\n";
    if (file_.write(buffer_) != buffer_.size())
        fail(file_.errorString());
    buffer_.clear();
    if (!syncToDisk(file_))
        fail(systemError());
    file_.close();
}

void RestoreFile::publish()
{
    if (QFileInfo::exists(finalPath_) || !QFile::rename(partialPath(), finalPath_))
        fail(QStringLiteral("não foi possível dar ao arquivo o nome final %1").arg(finalPath_));
    published_ = true;
    syncFolder(QFileInfo(finalPath_).absolutePath());
}

void RestoreFile::discard()
{
    file_.close();
    QFile::remove(partialPath());
    published_ = true;  // nothing left to remove
}

void RestoreFile::fail(const QString& what) const
{
    throw Exception(QStringLiteral("Arquivo de restauração %1: %2").arg(partialPath(), what));
}
