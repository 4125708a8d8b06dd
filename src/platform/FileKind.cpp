#include "platform/FileKind.h"

#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool statOf(const QString& path, struct stat& info)
{
    const QByteArray name = QFile::encodeName(path);
    return ::stat(name.constData(), &info) == 0;
}

}  // namespace

FileKind fileKind(const QString& path)
{
    struct stat info { };
    if (path.isEmpty() || !statOf(path, info))
        return FileKind::Missing;
    if (S_ISREG(info.st_mode))
        return FileKind::Regular;
    if (S_ISDIR(info.st_mode))
        return FileKind::Directory;
    return FileKind::Other;
}

FileChangeIdentity fileChangeIdentity(const QString& path)
{
    FileChangeIdentity identity;
    struct stat info { };
    if (path.isEmpty() || !statOf(path, info))
        return identity;
    identity.exists = true;
    identity.volume = quint64(info.st_dev);
    identity.fileId = {quint64(info.st_ino), 0};
    identity.size = qint64(info.st_size);
    identity.changeTime = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return identity;
}

QString describeNonRegular(const QString& path)
{
    struct stat info { };
    if (!statOf(path, info))
        return QStringLiteral("inexistente");
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("um diretório");
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("um pipe (FIFO)");
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return QStringLiteral("um dispositivo");
    if (S_ISSOCK(info.st_mode))
        return QStringLiteral("um socket");
    return QStringLiteral("um arquivo especial");
}

FileStatus fileStatus(const QString& path)
{
    struct stat info { };
    FileStatus status;
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return status;
    status.kind = S_ISREG(info.st_mode) ? FileStatus::Kind::Regular
        : S_ISDIR(info.st_mode)         ? FileStatus::Kind::Directory
        : S_ISLNK(info.st_mode)         ? FileStatus::Kind::SymLink
                                        : FileStatus::Kind::Other;
    status.ownedByUser = info.st_uid == ::geteuid();
    status.links = qint64(info.st_nlink);
    status.modified = QDateTime::fromSecsSinceEpoch(qint64(info.st_mtim.tv_sec))
                          .addMSecs(qint64(info.st_mtim.tv_nsec / 1000000));
    return status;
}

void TemporaryHardLink::removeStale(const QString& folder)
{
    static const QRegularExpression name(QStringLiteral("^\\.receitas-(\\d+)-\\d+\\.fdb$"));
    for (const QString& entry :
        QDir(folder).entryList({QStringLiteral(".receitas-*.fdb")}, QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = name.match(entry);
        const QString path = QDir(folder).filePath(entry);
        // Only while the database keeps another name: a link whose original was since removed
        // is the database's last name.
        const FileStatus status = fileStatus(path);
        if (match.hasMatch() && !processExists(match.captured(1).toLongLong())
            && status.kind == FileStatus::Kind::Regular && status.links > 1)
            ::unlink(QFile::encodeName(path).constData());
    }
}

std::unique_ptr<TemporaryHardLink> TemporaryHardLink::besides(const QString& target, QString& error)
{
    static int serial = 0;
    const QFileInfo info(target);
    const QString link
        = info.absolutePath() + QStringLiteral("/.receitas-%1-%2.fdb").arg(::getpid()).arg(++serial);
    if (::link(QFile::encodeName(info.absoluteFilePath()).constData(), QFile::encodeName(link).constData())
        != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    return std::unique_ptr<TemporaryHardLink>(new TemporaryHardLink(link));
}

TemporaryHardLink::~TemporaryHardLink() { ::unlink(QFile::encodeName(path_).constData()); }
