/*
 * Reads destination names as text alone: serverPathOf splits "host/port:path" unless the syntax
 * marks the name local, engineReadsAsServer finds a colon the engine would misread, and
 * databaseFileStem takes the last name part under either system's separators.
 */
#include "platform/db/DatabaseName.h"

#include <algorithm>

namespace {

bool isDriveAt(const QString& name, qsizetype colon)
{
    // A drive is one ASCII letter just before the colon: "C:x.fb" qualifies, "ab:x" and "é:x" do
    // not.
    return colon == 1 && name.at(0).isLetter() && name.at(0).unicode() < 0x80;
}

}  // namespace

PathSyntax nativePathSyntax()
{
#ifdef _WIN32
    return PathSyntax::Windows;
#else
    return PathSyntax::Posix;
#endif
}

std::optional<ServerPath> serverPathOf(const QString& name, PathSyntax syntax)
{
    const qsizetype colon = name.indexOf(u':');
    if (colon <= 0 || name.startsWith(u'/') || name.startsWith(u'.'))
        return std::nullopt;
    if (syntax == PathSyntax::Windows && (name.startsWith(u'\\') || isDriveAt(name, colon)))
        return std::nullopt;
    ServerPath server {name.left(colon), {}, name.mid(colon + 1)};
    // For "srv/3051:LOJA.FB" the part before the colon, "srv/3051", splits into host "srv" and
    // port "3051"; the path keeps any later colons.
    if (const qsizetype slash = server.host.indexOf(u'/'); slash >= 0) {
        server.port = server.host.mid(slash + 1);
        server.host.truncate(slash);
    }
    return server;
}

bool engineReadsAsServer(const QString& absolutePath, PathSyntax syntax)
{
    qsizetype from = 0;
    if (syntax == PathSyntax::Windows && isDriveAt(absolutePath, absolutePath.indexOf(u':')))
        from = 2;
    return absolutePath.indexOf(u':', from) >= 0;
}

QString databaseFileStem(const QString& name)
{
    const qsizetype start
        = std::max({name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'), name.lastIndexOf(u':')}) + 1;
    QString file = name.mid(start);
    // Requiring dot > 0 keeps a name such as ".fb" whole.
    if (const qsizetype dot = file.lastIndexOf(u'.'); dot > 0)
        file.truncate(dot);
    return file;
}
