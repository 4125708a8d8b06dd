#pragma once

// Paths across the seam between Qt and the operating system's interfaces (SystemFiles.h): the
// bytes Qt would use on POSIX, the UTF-16 text on Windows.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <filesystem>
#include <type_traits>

inline std::filesystem::path nativePath(const QString& path)
{
    if constexpr (std::is_same_v<std::filesystem::path::value_type, wchar_t>)
        return std::filesystem::path(path.toStdWString());
    else
        return std::filesystem::path(QFile::encodeName(path).toStdString());
}

inline QString fromNativePath(const std::filesystem::path& path)
{
    if constexpr (std::is_same_v<std::filesystem::path::value_type, wchar_t>)
        return QString::fromStdWString(path.wstring());
    else
        return QFile::decodeName(QByteArray::fromStdString(path.string()));
}
