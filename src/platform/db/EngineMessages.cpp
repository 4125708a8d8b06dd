/*
 * Turns an engine failure into the operator's Portuguese message. engineFailureMessage picks
 * attachExplanation when an AttachTarget is given and statementExplanation otherwise. Each tests
 * the failure's codes in a fixed order and returns the first text that matches; attach texts are
 * built from a Place that placeOf derives from the target. A non-empty explanation is joined to
 * the engine's own text behind kEngineTextLabel, which engineTextOf splits off again; an empty one
 * leaves the engine's text on its own.
 */
#include "platform/db/EngineMessages.h"

#include "platform/EngineLockFolder.h"
#include "platform/db/DatabaseName.h"
#include "platform/db/ServerErrors.h"
#include "platform/dbf/DbfText.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace {

// The parts of a connection name: "host/port:path", "host:path" or a local path.
struct Place {
    QString host;
    // "3050" when a remote name gives no port; empty for a local file.
    QString port;
    QString path;
};

Place placeOf(const AttachTarget& target)
{
    // A local name is shown absolute and with the system's separators, however the operator typed
    // it.
    if (!target.remote)
        return {{}, {}, QDir::toNativeSeparators(QFileInfo(target.databaseName).absoluteFilePath())};
    const std::optional<ServerPath> server = serverPathOf(target.databaseName, nativePathSyntax());
    // A remote name that does not parse as host:path is shown whole as the path, with no host or
    // port.
    if (!server)
        return {{}, {}, target.databaseName};
    return {server->host, server->port.isEmpty() ? QStringLiteral("3050") : server->port, server->path};
}

// Every path quoted in a message goes through dbftext::printablePath.
QString shown(const QString& path) { return dbftext::printablePath(path); }

// " (dono root, grupo root, permissões rw-r--r--)": what ls -l tells of the file.
QString ownerAndMode(const QString& path)
{
    const QFileInfo info(path);
    // Empty for a missing file, so the messages that append it then say nothing of owner or mode.
    if (!info.exists())
        return {};
    const QFile::Permissions p = info.permissions();
    const auto bit
        = [&](QFile::Permission flag, char letter) { return QLatin1Char(p & flag ? letter : '-'); };
    // Nine letters in the order ls prints them; a file with mode 0644 gives "rw-r--r--".
    const QString mode = QString() + bit(QFile::ReadOwner, 'r') + bit(QFile::WriteOwner, 'w')
        + bit(QFile::ExeOwner, 'x') + bit(QFile::ReadGroup, 'r') + bit(QFile::WriteGroup, 'w')
        + bit(QFile::ExeGroup, 'x') + bit(QFile::ReadOther, 'r') + bit(QFile::WriteOther, 'w')
        + bit(QFile::ExeOther, 'x');
    return QStringLiteral(" (dono %1, grupo %2, permissões %3)").arg(info.owner(), info.group(), mode);
}

// The folder an "operating system directive" failure names: the engine gives it as the last
// line of its text.
QString folderNamed(const QString& engineText)
{
    const QStringList lines = engineText.split(QLatin1Char('\n'));
    // Scans from the last line backwards; the first line starting with "-/" gives the folder
    // without its dash, so "-/tmp/firebird/fb_init" yields "/tmp/firebird/fb_init".
    for (auto line = lines.crbegin(); line != lines.crend(); ++line)
        if (line->startsWith(QLatin1String("-/")))
            return line->mid(1);
    // Used when no line of the text names a folder.
    return QStringLiteral("/tmp/firebird");
}

// Through a server the system's error arrives as the server's own text, never its number: the
// texts of the systems a Firebird server runs on (glibc, Windows) tell the two cases the
// operator acts on apart; any other text gets the explanation that covers both.
enum class OpenFailure { Missing, NoAccess, Other };

// The system's error number, when present, decides first; otherwise the text's start is compared
// case-insensitively, so "Access is denied." counts as NoAccess, and any other text, or an empty
// one, is Other.
OpenFailure openFailureOf(const EngineFailure& failure)
{
    if (failure.systemError == ENOENT)
        return OpenFailure::Missing;
    if (failure.systemError == EACCES)
        return OpenFailure::NoAccess;
    const QString& text = failure.systemText;
    for (const char* missing : {"No such file or directory", "The system cannot find the file specified",
             "The system cannot find the path specified"})
        if (text.startsWith(QLatin1String(missing), Qt::CaseInsensitive))
            return OpenFailure::Missing;
    for (const char* refused : {"Permission denied", "Access is denied"})
        if (text.startsWith(QLatin1String(refused), Qt::CaseInsensitive))
            return OpenFailure::NoAccess;
    return OpenFailure::Other;
}

// Fragments spliced into the templates: " no servidor HOST" follows "não existe", and server()
// opens the server-side sentences.
QString onServer(const Place& place) { return QStringLiteral(" no servidor %1").arg(place.host); }
QString server(const Place& place) { return QStringLiteral("O servidor Firebird em %1").arg(place.host); }

// The server opens the file as the user its service runs as, never as the operator.
const QString kServerServiceUser = QStringLiteral("o usuário do serviço Firebird (no Linux, firebird)");

// The server-side messages point at the server's service user, never at the local operator, and
// quote the path as the server names it.
QString missingFileOnServer(const Place& place)
{
    return QStringLiteral(
        "O arquivo do banco de dados %1 não existe%2. Confira o caminho no destino "
        "(servidor:caminho): é o caminho do arquivo no próprio servidor, com a pasta e o nome do "
        "arquivo .FB.")
        .arg(shown(place.path), onServer(place));
}

QString noAccessOnServer(const Place& place)
{
    return QStringLiteral(
        "%1 não tem permissão para abrir o arquivo %2. Quem abre o arquivo é %3: ele precisa de "
        "leitura e gravação no arquivo e de acesso às pastas do caminho; peça ao administrador do "
        "servidor que ajuste o dono ou as permissões.")
        .arg(server(place), shown(place.path), kServerServiceUser);
}

QString cannotOpenOnServer(const Place& place)
{
    return QStringLiteral(
        "%1 não conseguiu abrir o arquivo %2. Confira o caminho no destino (é o caminho no próprio "
        "servidor) e se %3 tem leitura e gravação no arquivo e acesso às pastas.")
        .arg(server(place), shown(place.path), kServerServiceUser);
}

QString readOnlyOnServer(const Place& place)
{
    return QStringLiteral(
        "%1 só consegue abrir o arquivo %2 para leitura: %3 não tem permissão de gravação nele. A "
        "correção precisa gravar: peça ao administrador do servidor que dê a esse usuário gravação "
        "no arquivo (e na pasta).")
        .arg(server(place), shown(place.path), kServerServiceUser);
}

// The local messages name the process's user through currentUserName and append the file's owner
// and mode when the file exists.
QString missingFile(const Place& place)
{
    return QStringLiteral("O arquivo do banco de dados %1 não existe. Confira o caminho: a pasta e o nome do "
                          "arquivo .FB.")
        .arg(shown(place.path));
}

QString noAccessToFile(const Place& place)
{
    return QStringLiteral(
        "O usuário %1 não tem permissão para abrir o arquivo %2%3. Ele precisa de leitura e "
        "gravação no arquivo e de acesso à pasta; peça ao administrador que ajuste o dono ou "
        "as permissões.")
        .arg(currentUserName(), shown(place.path), ownerAndMode(place.path));
}

QString readOnlyFile(const Place& place)
{
    return QStringLiteral(
        "O arquivo %1 é somente leitura para o usuário %2%3. A correção precisa gravar nele: "
        "dê ao usuário permissão de gravação no arquivo (e na pasta) ou use uma cópia "
        "gravável.")
        .arg(shown(place.path), currentUserName(), ownerAndMode(place.path));
}

QString notADatabase(const Place& place)
{
    return QStringLiteral("O arquivo %1 não é um banco de dados Firebird (ou está incompleto ou danificado). "
                          "Confira se escolheu o arquivo .FB certo.")
        .arg(shown(place.path));
}

QString otherVersion(const Place& place)
{
    return QStringLiteral(
        "O banco %1 foi gravado por outra versão do Firebird, que esta não abre. Converta-o "
        "antes (cópia de segurança com o gbak da versão antiga, restauração com o desta).")
        .arg(shown(place.path));
}

// The first %2 quotes the path through shown; the second gives it unchanged after "localhost:", as
// a destination to type.
QString heldByAnother(const Place& place)
{
    return QStringLiteral("O banco %1 já está aberto por outro programa ou por um servidor Firebird, que o "
                          "mantém só para si. Feche o outro programa; se é um servidor Firebird que mantém o "
                          "arquivo aberto, informe o destino através dele: localhost:%2")
        .arg(shown(place.path), place.path);
}

// folder comes from folderNamed; the adduser command names the user the process runs as.
QString lockFolderRefused(const QString& folder)
{
    return QStringLiteral(
        "O Firebird não pôde usar a pasta de travas %1: permissão negada (a do servidor "
        "Firebird é do grupo firebird). Adicione o usuário ao grupo firebird: sudo adduser %2 "
        "firebird (e entre de novo na sessão), ou defina FIREBIRD_LOCK com uma pasta do usuário.")
        .arg(folder, currentUserName());
}

QString unknownHost(const Place& place)
{
    return QStringLiteral(
        "O servidor %1 não foi encontrado: o nome não é conhecido na rede. Confira o nome do "
        "servidor no destino (servidor:caminho).")
        .arg(place.host);
}

QString serverSilent(const Place& place)
{
    // The port is the one placeOf filled in, "3050" when the name gave none.
    return QStringLiteral(
        "O servidor Firebird em %1, porta %2, não responde. Confira se o servidor está ligado "
        "e aceita conexões, o nome e a porta no destino (servidor/porta:caminho) e se um "
        "firewall não bloqueia a porta.")
        .arg(place.host, place.port);
}

// loginRefused and noPasswordGiven are told apart only by passwordGiven, since the server answers
// both with the same codes.
QString loginRefused(const AttachTarget& target)
{
    return QStringLiteral(
        "O servidor Firebird recusou o usuário %1 com a senha informada. Confira a senha (a "
        "variável ISC_PASSWORD ou a senha gravada no cofre de credenciais) e o usuário.")
        .arg(target.user);
}

QString noPasswordGiven(const AttachTarget& target)
{
    return QStringLiteral(
        "Nenhuma senha foi encontrada para o usuário %1, e o servidor Firebird exige uma. A senha "
        "vem da variável ISC_PASSWORD ou do cofre de credenciais do sistema, onde "
        "corrigir-receitas --gravar-senha a grava.")
        .arg(target.user);
}

QString heldRow()
{
    return QStringLiteral(
        "Uma linha que a operação precisa alterar está presa por outro programa: outra conexão ao "
        "banco a alterou ou apagou e ainda não gravou nem desfez a sua transação. Espere o outro "
        "programa terminar (ou feche-o) e tente de novo.");
}

QString connectionLost()
{
    return QStringLiteral("A conexão com o servidor Firebird caiu. Confira a rede e se o servidor continua "
                          "ligado, e rode de novo.");
}

// arguments are the access, the object kind and its name: ["SELECT", "TABLE", "PRODUTOS"] gives "
// à tabela PRODUTOS (SELECT)"; a kind other than table stays in lower case, and with fewer than
// three entries the object part is left out.
QString noRightsOn(const QStringList& arguments)
{
    const QString object = arguments.size() >= 3
        ? QStringLiteral(" %1 %2").arg(arguments.at(1).toLower() == QLatin1String("table")
                ? QStringLiteral("à tabela")
                : arguments.at(1).toLower(),
            arguments.at(2))
        : QString();
    const QString access = arguments.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(arguments.at(0));
    return QStringLiteral(
        "O usuário do banco não tem direito de acesso%1%2. Peça ao administrador do banco que "
        "conceda os direitos (GRANT) a esse usuário, ou use o SYSDBA ou o dono do banco.")
        .arg(object, access);
}

// The explanation of an attach failure; empty when the codes are none explained here.
QString attachExplanation(const EngineFailure& failure, const AttachTarget& target)
{
    // The tests run in this order and the first match wins, so a failure carrying several known
    // codes gets the earliest explanation below.
    const Place place = placeOf(target);
    const QList<qint64>& codes = failure.codes;
    const auto has = [&](qint64 code) { return codes.contains(code); };
    if (has(ServerError::alreadyOpened))
        return heldByAnother(place);
    // A failed system call is told as the lock folder only with EACCES; any other errno falls
    // through to the later tests.
    if (has(ServerError::systemCallFailed) && failure.systemError == EACCES)
        return lockFolderRefused(folderNamed(failure.engineText));
    if (has(ServerError::ioOpenError)) {
        switch (openFailureOf(failure)) {
        case OpenFailure::Missing:
            return target.remote ? missingFileOnServer(place) : missingFile(place);
        case OpenFailure::NoAccess:
            return target.remote ? noAccessOnServer(place) : noAccessToFile(place);
        case OpenFailure::Other:
            if (target.remote)
                return cannotOpenOnServer(place);
            // A local open failure of another kind gets no text here and falls through, where a
            // bad format or version may still explain it.
            break;
        }
    }
    // At attach, noPrivilege whose object kind is "database" is told as the file being open only
    // for reading.
    if (has(ServerError::noPrivilege)
        && failure.argumentsOf(ServerError::noPrivilege)
                .value(1)
                .compare(QLatin1String("database"), Qt::CaseInsensitive)
            == 0)
        return target.remote ? readOnlyOnServer(place) : readOnlyFile(place);
    // A plain I/O error counts as not a database only together with plainText.
    if (has(ServerError::badDatabaseFormat) || (has(ServerError::ioError) && has(ServerError::plainText)))
        return notADatabase(place);
    if (has(ServerError::wrongOds))
        return otherVersion(place);
    if (has(ServerError::hostUnknown) || has(ServerError::hostLookupFailed))
        return unknownHost(place);
    if (has(ServerError::networkError))
        return serverSilent(place);
    if (has(ServerError::login))
        return target.passwordGiven ? loginRefused(target) : noPasswordGiven(target);
    return {};
}

// A statement has no place to name: rights first, then a lost connection, then a held row; empty
// for anything else.
QString statementExplanation(const EngineFailure& failure)
{
    const auto has = [&](qint64 code) { return failure.codes.contains(code); };
    if (has(ServerError::noPrivilege))
        return noRightsOn(failure.argumentsOf(ServerError::noPrivilege));
    if (has(ServerError::networkReadError) || has(ServerError::networkWriteError))
        return connectionLost();
    if (isHeldRow(failure.codes))
        return heldRow();
    return {};
}

}  // namespace

// True when any of the four codes appears anywhere in the list, at whatever depth.
bool isHeldRow(const QList<qint64>& codes)
{
    for (const qint64 code : {ServerError::deadlock, ServerError::lockConflict, ServerError::updateConflict,
             ServerError::lockTimeout})
        if (codes.contains(code))
            return true;
    return false;
}

QString engineTextOf(const QString& message)
{
    // Splits at the first occurrence of the label: "X\nMensagem do Firebird: T" gives "T".
    const qsizetype label = message.indexOf(kEngineTextLabel);
    return label < 0 ? message : message.mid(label + kEngineTextLabel.size());
}

QString engineFailureMessage(const EngineFailure& failure, const AttachTarget* target)
{
    // A non-null target selects the attach explanations; null selects those of statements.
    const QString explanation = target ? attachExplanation(failure, *target) : statementExplanation(failure);
    if (explanation.isEmpty())
        return failure.engineText;
    // The form engineTextOf undoes: explanation, a newline, the label, then the engine's text.
    return explanation + QLatin1Char('\n') + kEngineTextLabel + failure.engineText;
}
