#pragma once

#include <QString>

#include <optional>

// How a destination's name is read: the file of a Firebird server or a local file, which the
// embedded engine opens. The system the program runs on decides which syntax applies; both are
// pure functions of the text, so that each can be checked anywhere.
enum class PathSyntax { Posix, Windows };
PathSyntax nativePathSyntax();

struct ServerPath {
    QString host;
    QString port;  // empty: the server's default
    QString path;  // as the server names it ("C:\\dados\\LOJA.FB", "/bancos/LOJA.FB", an alias)
};

// "host:path" and "host/port:path", the host before the first colon; none for a local path.
// POSIX: a path that starts with '/' or '.' is local. Windows also: a drive ("C:\\x.fb",
// "C:x.fb", "C:/x.fb"), a share ("\\\\servidor\\loja\\x.fb") and a path from the drive's root
// ("\\x.fb"). Whether a local file of that name exists is the caller's to ask first.
std::optional<ServerPath> serverPathOf(const QString& name, PathSyntax syntax);

// Whether the engine takes this local path for "host:path": on POSIX any colon, on Windows a
// colon other than the drive's.
bool engineReadsAsServer(const QString& absolutePath, PathSyntax syntax);

// The database file's name without its last extension, however the destination names it:
// "LOJA" for "/lojas/LOJA.FB", "servidor:C:\\dados\\LOJA.FB" and "servidor/3051:LOJA.FB", on
// every system (a Windows server's path is read on Linux too).
QString databaseFileStem(const QString& name);
