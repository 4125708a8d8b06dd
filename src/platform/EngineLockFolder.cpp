/*
 * Wraps the platform's lock-folder setup and user name in Qt strings; no folder becomes an empty
 * string.
 */
#include "platform/EngineLockFolder.h"

#include "platform/NativePath.h"
#include "platform/SystemSession.h"

QString prepareEngineLockFolder()
{
    const std::optional<std::filesystem::path> folder = os::prepareEngineLockFolder();
    return folder ? fromNativePath(*folder) : QString();
}

QString currentUserName() { return QString::fromStdString(os::currentUserName()); }
