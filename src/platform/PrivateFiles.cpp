#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray nativeName(const QString& path) { return QFile::encodeName(path); }

bool makeFolder(const QString& folder)
{
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent != folder && !QFileInfo::exists(parent) && !makeFolder(parent))
        return false;
    if (::mkdir(nativeName(folder).constData(), 0700) == 0)
        return ::chmod(nativeName(folder).constData(), 0700) == 0;
    return errno == EEXIST;
}

}  // namespace

QString systemErrorText(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("disco cheio");
    case EACCES:
    case EPERM:
        return QStringLiteral("sem permissão");
    case EROFS:
        return QStringLiteral("sistema de arquivos somente leitura");
    case ENOENT:
        return QStringLiteral("não existe");
    case EEXIST:
        return QStringLiteral("já existe um arquivo com esse nome");
    case ELOOP:
        return QStringLiteral("é um link simbólico");
    case EIO:
        return QStringLiteral("erro de entrada e saída do disco");
    case ENOTDIR:
        return QStringLiteral("parte do caminho não é uma pasta");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString lastSystemError() { return systemErrorText(errno); }

QString preparePrivateFolder(const QString& folder)
{
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    if (!makeFolder(absolute))
        return lastSystemError();
    struct stat info { };
    if (::stat(nativeName(absolute).constData(), &info) != 0)
        return lastSystemError();
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("não é uma pasta");
    if (info.st_uid != ::geteuid())
        return QStringLiteral("a pasta pertence a outro usuário");
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("outros usuários podem gravar na pasta (permissões %1; use chmod 700)")
            .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    if (::access(nativeName(absolute).constData(), W_OK | X_OK) != 0)
        return lastSystemError();
    return {};
}

int createPrivateFile(const QString& path, QString& error)
{
    const int fd
        = ::open(nativeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = lastSystemError();
        return -1;
    }
    if (::fchmod(fd, 0600) != 0) {
        error = lastSystemError();
        ::close(fd);
        ::unlink(nativeName(path).constData());
        return -1;
    }
    return fd;
}

bool tryLockFile(int descriptor) { return ::flock(descriptor, LOCK_EX | LOCK_NB) == 0; }

bool fileLockedByOther(const QString& path)
{
    const int fd = ::open(nativeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

QString renameWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = nativeName(from), target = nativeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return lastSystemError();
    // A file system without the flag: a new link never replaces a name either.
    if (::link(source.constData(), target.constData()) != 0)
        return lastSystemError();
    ::unlink(source.constData());
    return {};
}

QString readRegularFile(const QString& path, qint64 maxSize, QByteArray& contents)
{
    // Non-blocking: opening a FIFO must not wait for a writer.
    const int fd = ::open(nativeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return lastSystemError();
    struct stat info { };
    QString problem;
    if (::fstat(fd, &info) != 0)
        problem = lastSystemError();
    else if (S_ISFIFO(info.st_mode))
        problem = QStringLiteral("não é um arquivo comum: é um pipe (FIFO)");
    else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        problem = QStringLiteral("não é um arquivo comum: é um dispositivo");
    else if (!S_ISREG(info.st_mode))
        problem = QStringLiteral("não é um arquivo comum");
    else if (info.st_size > maxSize)
        problem = QStringLiteral("tem %1 bytes, mais do que um arquivo de restauração pode ter (%2)")
                      .arg(info.st_size)
                      .arg(maxSize);
    if (problem.isEmpty()) {
        QFile file;
        if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            problem = file.errorString();
        else
            contents = file.read(maxSize + 1);
        if (contents.size() > maxSize)
            problem = QStringLiteral("é maior do que um arquivo de restauração pode ser");
    }
    ::close(fd);
    return problem;
}

bool processExists(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }
