#include "platform/FileKind.h"

#include "platform/NativePath.h"
#include "platform/PrivateFiles.h"
#include "platform/SystemFiles.h"
#include "platform/SystemSession.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

os::FileType typeOf(const QString& path)
{
    std::error_code ignored;
    return path.isEmpty() ? os::FileType::Missing : os::fileStatus(nativePath(path), ignored).type;
}

}  // namespace

FileKind fileKind(const QString& path)
{
    switch (typeOf(path)) {
    case os::FileType::Missing:
        return FileKind::Missing;
    case os::FileType::Regular:
        return FileKind::Regular;
    case os::FileType::Directory:
        return FileKind::Directory;
    default:
        return FileKind::Other;
    }
}

QString describeNonRegular(const QString& path)
{
    switch (typeOf(path)) {
    case os::FileType::Missing:
        return QStringLiteral("inexistente");
    case os::FileType::Directory:
        return QStringLiteral("um diretório");
    case os::FileType::Fifo:
        return QStringLiteral("um pipe (FIFO)");
    case os::FileType::Device:
        return QStringLiteral("um dispositivo");
    case os::FileType::Socket:
        return QStringLiteral("um socket");
    default:
        return QStringLiteral("um arquivo especial");
    }
}

void TemporaryHardLink::removeStale(const QString& folder)
{
    static const QRegularExpression name(QStringLiteral("^\\.receitas-(\\d+)-\\d+\\.fdb$"));
    for (const QString& entry :
        QDir(folder).entryList({QStringLiteral(".receitas-*.fdb")}, QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = name.match(entry);
        std::error_code ignored;
        if (match.hasMatch() && !processExists(match.captured(1).toLongLong()))
            os::removeFile(nativePath(QDir(folder).filePath(entry)), ignored);
    }
}

std::unique_ptr<TemporaryHardLink> TemporaryHardLink::besides(const QString& target, QString& error)
{
    static int serial = 0;
    const QFileInfo info(target);
    // Left by runs killed while they attached.
    removeStale(info.absolutePath());
    const QString link = info.absolutePath()
        + QStringLiteral("/.receitas-%1-%2.fdb").arg(os::currentProcessId()).arg(++serial);
    std::error_code reason;
    if (!os::createHardLink(nativePath(info.absoluteFilePath()), nativePath(link), reason)) {
        error = QString::fromLocal8Bit(reason.message());
        return nullptr;
    }
    return std::unique_ptr<TemporaryHardLink>(new TemporaryHardLink(link));
}

TemporaryHardLink::~TemporaryHardLink()
{
    std::error_code ignored;
    os::removeFile(nativePath(path_), ignored);
}
