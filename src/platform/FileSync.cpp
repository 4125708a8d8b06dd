/*
 * Makes written data and folder entries durable with POSIX fsync, flushing Qt's buffer before
 * syncing the descriptor.
 */
#include "platform/FileSync.h"

#include <QFile>
#include <fcntl.h>
#include <unistd.h>

bool syncToDisk(QFile& file)
{
    if (!file.flush())
        return false;
    return ::fsync(file.handle()) == 0;
}

bool syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    // The descriptor is closed whatever fsync returned.
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}
