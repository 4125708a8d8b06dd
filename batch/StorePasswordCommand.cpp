/*
 * Handles --gravar-senha. It checks whether the system credential store can be reached, asks for
 * the password without echo, and hands it to storePassword for the user that loadCredentials
 * names. Each failure goes through refuse, which prints the reason on standard error and suggests
 * ISC_PASSWORD instead. answer then writes the JSON object when asked and returns the status.
 */
#include "StorePasswordCommand.h"

#include "CommandLine.h"
#include "Console.h"
#include "ExitStatus.h"

#include "platform/Credentials.h"
#include "platform/Terminal.h"

namespace {

// Likely is the case where the store was expected to work but refused the password afterwards, so
// its text blames the store itself.
QString whyTheStoreFails(CredentialStoreAccess access)
{
    switch (access) {
    case CredentialStoreAccess::ToolMissing:
        return QStringLiteral("o secret-tool não está instalado (pacote libsecret-tools).");
    case CredentialStoreAccess::NoSession:
        return QStringLiteral(
            "não há cofre de credenciais nesta sessão: o secret-tool não alcança o D-Bus, que só existe "
            "numa sessão de desktop (não por ssh, cron ou num console de texto).");
    case CredentialStoreAccess::Likely:
        break;
    }
    return QStringLiteral("o cofre de credenciais recusou a senha ou não respondeu (está bloqueado?).");
}

// The command's result: the line for people (on standard error with --json) and the object.
int answer(bool json, const QString& user, ExitStatus status, const QString& error)
{
    // Without --json, the lines already written are the whole result, and only the status is
    // returned.
    if (!json)
        return code(status);
    writeJson(
        {{QStringLiteral("usuario"), user}, {QStringLiteral("senha_gravada"), status == ExitStatus::Success},
            {QStringLiteral("status_saida"), code(status)},
            {QStringLiteral("erro"), error.isEmpty() ? QJsonValue() : QJsonValue(error)}});
    return code(status);
}

int refuse(bool json, const QString& user, CredentialStoreAccess access)
{
    // The same sentence is printed for people and, with --json, becomes the object's erro.
    const QString reason = QStringLiteral("Não foi possível gravar a senha: ") + whyTheStoreFails(access);
    err() << reason << "\n"
          << "Em vez disso, passe a senha na variável ISC_PASSWORD, por exemplo:\n"
          << "  ISC_PASSWORD='...' corrigir-receitas --origem PASTA --destino ARQUIVO.FB\n";
    err().flush();
    return answer(json, user, ExitStatus::Failure, reason);
}

}  // namespace

int storePasswordCommand(const StorePasswordRequest& request)
{
    const bool json = request.json;
    const QString user = loadCredentials().user;
    // Known to fail: say so before asking for a password that cannot be kept.
    if (const CredentialStoreAccess access = credentialStoreAccess(); access != CredentialStoreAccess::Likely)
        return refuse(json, user, access);
    err() << "Senha do usuário " << user << " no banco de destino: ";
    err().flush();
    const QString password = readLineWithoutEcho();
    // A refusal from storePassword itself is reported with the Likely text, as the access check
    // had passed.
    if (!storePassword(user, password))
        return refuse(json, user, CredentialStoreAccess::Likely);
    (json ? err() : out()) << "Senha gravada no cofre de credenciais do sistema.\n";
    (json ? err() : out()).flush();
    // Success passes an empty error, which answer writes as null.
    return answer(json, user, ExitStatus::Success, {});
}
