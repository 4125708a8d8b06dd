/*
 * Sets up real attach failures for tests in a temporary folder: a missing file, a tiny text file,
 * a large junk file, a database held open by isql-fb, and a loopback port with no listener. The
 * constructor builds each scene, then lists for every case the target to give, the Portuguese
 * explanation expected and the engine text expected. The holder process stays alive as long as the
 * object, because the "held" case only fails while isql-fb keeps the file open; the destructor
 * ends it.
 */
#include "support/EngineFailures.h"

#include "platform/db/IBDatabase.h"

#include <QDir>
#include <QFile>

#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

void createEmptyDatabase(const QString& path)
{
    TIBDatabase db;
    db.DatabaseName = path;
    db.CreateDatabase();
    db.Close();
}

// Waits up to 10 s for the start, then sends a select and reads until PRONTO appears or 10 s pass
// with no new output. It succeeds only when PRONTO was seen, and the process is left running with
// the file open.
bool holdInAnotherProcess(QProcess& holder, const QString& path)
{
    holder.setProcessChannelMode(QProcess::MergedChannels);
    // isql-fb buffers what it writes to a pipe: unbuffered, its answer shows that it holds the file.
    holder.start(QStringLiteral("stdbuf"),
        {QStringLiteral("-o0"), QStringLiteral("isql-fb"), QStringLiteral("-q"), QStringLiteral("-user"),
            QStringLiteral("SYSDBA"), path});
    if (!holder.waitForStarted(10000))
        return false;
    holder.write("select 'PRONTO' from rdb$database;\n");
    QByteArray seen;
    while (!seen.contains("PRONTO") && holder.waitForReadyRead(10000))
        seen += holder.readAll();
    return seen.contains("PRONTO");
}

// Binding to port 0 lets the system choose a free port, which getsockname then reports; the socket
// never listens. Returns 0 if bind or getsockname fails.
int closedLoopbackPort()
{
    // A port the system hands out and that is closed again at once: nothing listens there.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(socket);
    return port;
}

EngineFailureScenes::EngineFailureScenes()
{
    const QDir dir(dir_.path());
    const QString missing = dir.filePath(QStringLiteral("NAO_EXISTE.FB"));

    const QString tiny = dir.filePath(QStringLiteral("TEXTO.FB"));
    QFile text(tiny);
    if (!text.open(QIODevice::WriteOnly) || text.write("isto não é um banco\n") < 0)
        throw std::runtime_error("cannot write a scene");
    text.close();

    const QString junk = dir.filePath(QStringLiteral("LIXO.FB"));
    QFile large(junk);
    // At 1,572,864 bytes the junk is large enough to pass the engine's size check, so it is
    // expected to report an invalid database rather than the small-file error TEXTO.FB gets.
    if (!large.open(QIODevice::WriteOnly) || large.write(QByteArray(1536 * 1024, 'x')) < 0)
        throw std::runtime_error("cannot write a scene");
    large.close();

    const QString held = dir.filePath(QStringLiteral("ABERTO.FB"));
    createEmptyDatabase(held);
    if (!holdInAnotherProcess(holder_, held))
        throw std::runtime_error("isql-fb could not hold the database");

    // The noServer target takes the form "localhost/PORT:path", so the attach goes to a port where
    // nothing answers.
    const QString port = QString::number(closedLoopbackPort());
    cases_ = {
        {"missing", missing, QStringLiteral("O arquivo do banco de dados %1 não existe").arg(missing),
            QStringLiteral("No such file or directory")},
        {"smallFile", tiny, QStringLiteral("O arquivo %1 não é um banco de dados Firebird").arg(tiny),
            QStringLiteral("File size is less than expected")},
        {"notADatabase", junk, QStringLiteral("O arquivo %1 não é um banco de dados Firebird").arg(junk),
            QStringLiteral("is not a valid database")},
        {"held", held, QStringLiteral("informe o destino através dele: localhost:%1").arg(held),
            QStringLiteral("Database already opened with engine instance")},
        {"noServer", QStringLiteral("localhost/%1:%2").arg(port, missing),
            QStringLiteral("O servidor Firebird em localhost, porta %1, não responde").arg(port),
            QStringLiteral("Failed to establish a connection")},
    };
}

// Closing isql-fb's input lets it end by itself and release the file; it is killed only after 5 s
// without exit.
EngineFailureScenes::~EngineFailureScenes()
{
    holder_.closeWriteChannel();
    if (!holder_.waitForFinished(5000))
        holder_.kill();
    holder_.waitForFinished(5000);
}
