/*
 * Answers what a path names, through the platform's file status, in three views. FileKind follows
 * links, FileStatus looks at the name itself, and FileChangeIdentity tells which file it is and
 * whether it changed. An empty path counts as missing without asking the system, and status errors
 * are discarded. TemporaryHardLink makes hidden per-process links beside a file and removes them,
 * and removeStale clears the links of processes that are gone.
 */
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
    // Passes no links mode, unlike fileStatus below, which asks DoNotFollow.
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
    // FIFOs, devices, sockets and every other type fall to Other.
    default:
        return FileKind::Other;
    }
}

FileChangeIdentity fileChangeIdentity(const QString& path)
{
    FileChangeIdentity identity;
    std::error_code ignored;
    const os::FileStatus status
        = path.isEmpty() ? os::FileStatus {} : os::fileStatus(nativePath(path), ignored);
    // For a missing file every field keeps its default, so two lookups of missing paths compare
    // equal.
    if (status.type == os::FileType::Missing)
        return identity;
    identity.exists = true;
    identity.volume = status.identity.volume;
    // The low part goes first, so the inode sits in the first element as the header describes.
    identity.fileId = {status.identity.fileIdLow, status.identity.fileIdHigh};
    identity.size = qint64(status.size);
    identity.changeTime = status.identity.changeTime;
    return identity;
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

FileStatus fileStatus(const QString& path)
{
    FileStatus status;
    std::error_code ignored;
    const os::FileStatus found = path.isEmpty()
        ? os::FileStatus {}
        : os::fileStatus(nativePath(path), ignored, os::Links::DoNotFollow);
    switch (found.type) {
    case os::FileType::Missing:
        return status;
    case os::FileType::Regular:
        status.kind = FileStatus::Kind::Regular;
        break;
    case os::FileType::Directory:
        status.kind = FileStatus::Kind::Directory;
        break;
    case os::FileType::SymLink:
        status.kind = FileStatus::Kind::SymLink;
        break;
    default:
        status.kind = FileStatus::Kind::Other;
    }
    status.ownedByUser = found.ownedByCurrentUser;
    status.links = qint64(found.linkCount);
    // The division shows modifiedTime is in nanoseconds: 1,700,000,000,123,456,789 ns becomes
    // 1,700,000,000,123 ms.
    status.modified = QDateTime::fromMSecsSinceEpoch(found.modifiedTime / 1000000);
    return status;
}

void TemporaryHardLink::removeStale(const QString& folder)
{
    // The first capture is the creating process's id; the serial after it only keeps names apart.
    static const QRegularExpression name(QStringLiteral("^\\.receitas-(\\d+)-\\d+\\.fdb$"));
    for (const QString& entry :
        QDir(folder).entryList({QStringLiteral(".receitas-*.fdb")}, QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = name.match(entry);
        const QString path = QDir(folder).filePath(entry);
        // Only while the database keeps another name: a link whose original was since removed
        // is the database's last name.
        const FileStatus status = fileStatus(path);
        std::error_code ignored;
        // The wildcard can return names the expression rejects, such as ".receitas-x.fdb". Such
        // names are left alone, as are links of live processes and files whose only name this is.
        if (match.hasMatch() && !processExists(match.captured(1).toLongLong())
            && status.kind == FileStatus::Kind::Regular && status.links > 1)
            os::removeFile(nativePath(path), ignored);
    }
}

std::unique_ptr<TemporaryHardLink> TemporaryHardLink::besides(const QString& target, QString& error)
{
    static int serial = 0;
    const QFileInfo info(target);
    // Putting the link in the target's own folder keeps it on the same volume, which a hard link
    // needs. The never-reset serial gives each link of one process a new name.
    const QString link = info.absolutePath()
        + QStringLiteral("/.receitas-%1-%2.fdb").arg(os::currentProcessId()).arg(++serial);
    std::error_code reason;
    // On failure the system's reason becomes error and no link exists.
    if (!os::createHardLink(nativePath(info.absoluteFilePath()), nativePath(link), reason)) {
        error = QString::fromLocal8Bit(reason.message());
        return nullptr;
    }
    return std::unique_ptr<TemporaryHardLink>(new TemporaryHardLink(link));
}

TemporaryHardLink::~TemporaryHardLink()
{
    std::error_code ignored;
    // Only this name is removed; the file keeps its other name.
    os::removeFile(nativePath(path_), ignored);
}
