#include "platform/EngineLockFolder.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kDefaultLockFolder[] = "/tmp/firebird";

bool usable(const QByteArray& folder) { return ::access(folder.constData(), R_OK | W_OK | X_OK) == 0; }

// A folder of this user's own that no one else may enter; made when missing.
bool privateFolder(const QByteArray& folder)
{
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat status { };
    if (::lstat(folder.constData(), &status) != 0)
        return false;
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

// The engine's ServerMode from the configuration file the client library reads: the one in
// $FIREBIRD, else the system's. Super when nothing says otherwise.
bool engineRunsSuper()
{
    const QByteArray root = qgetenv("FIREBIRD");
    QFile file(root.isEmpty() ? QStringLiteral("/etc/firebird/3.0/firebird.conf")
                              : QFile::decodeName(root) + QStringLiteral("/firebird.conf"));
    if (!file.open(QIODevice::ReadOnly))
        return true;
    static const QRegularExpression setting(
        QStringLiteral("^\\s*ServerMode\\s*=\\s*(\\w+)"), QRegularExpression::CaseInsensitiveOption);
    QString mode = QStringLiteral("Super");
    while (!file.atEnd()) {
        const QRegularExpressionMatch match = setting.match(QString::fromLatin1(file.readLine()));
        if (match.hasMatch())
            mode = match.captured(1);
    }
    return mode.compare(QLatin1String("Super"), Qt::CaseInsensitive) == 0
        || mode.compare(QLatin1String("ThreadedDedicated"), Qt::CaseInsensitive) == 0;
}

QByteArray chooseOwnFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // A runtime folder inherited from another user's session (su, runuser) is not ours.
    struct stat status { };
    if (!runtime.isEmpty() && ::stat(runtime.constData(), &status) == 0 && status.st_uid == ::geteuid()
        && (status.st_mode & 077) == 0) {
        const QByteArray folder = runtime + "/firebird";
        if (privateFolder(folder))
            return folder;
    }
    const QByteArray folder = QByteArray(kDefaultLockFolder) + '-' + QByteArray::number(::geteuid());
    return privateFolder(folder) ? folder : QByteArray();
}

}  // namespace

QString prepareEngineLockFolder()
{
    if (qEnvironmentVariableIsSet("FIREBIRD_LOCK"))
        return {};
    struct stat status { };
    const bool exists = ::stat(kDefaultLockFolder, &status) == 0;
    if (!exists || usable(kDefaultLockFolder) || !engineRunsSuper())
        return {};
    const QByteArray folder = chooseOwnFolder();
    if (folder.isEmpty())
        return {};
    ::setenv("FIREBIRD_LOCK", folder.constData(), 1);
    return QFile::decodeName(folder);
}

QString currentUserName()
{
    if (const passwd* user = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(user->pw_name);
    return QString::number(::geteuid());
}
