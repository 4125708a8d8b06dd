#include "StorePasswordCommand.h"

#include "Console.h"
#include "ExitStatus.h"

#include "platform/Credentials.h"
#include "platform/Terminal.h"

namespace {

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

int refuse(CredentialStoreAccess access)
{
    err() << "Não foi possível gravar a senha: " << whyTheStoreFails(access) << "\n"
          << "Em vez disso, passe a senha na variável ISC_PASSWORD, por exemplo:\n"
          << "  ISC_PASSWORD='...' corrigir-receitas --origem PASTA --destino ARQUIVO.FB\n";
    err().flush();
    return code(ExitStatus::Failure);
}

}  // namespace

int storePasswordCommand()
{
    // Known to fail: say so before asking for a password that cannot be kept.
    if (const CredentialStoreAccess access = credentialStoreAccess(); access != CredentialStoreAccess::Likely)
        return refuse(access);
    const QString user = loadCredentials().user;
    err() << "Senha do usuário " << user << " no banco de destino: ";
    err().flush();
    const QString password = readLineWithoutEcho();
    if (!storePassword(user, password))
        return refuse(CredentialStoreAccess::Likely);
    out() << "Senha gravada no cofre de credenciais do sistema.\n";
    out().flush();
    return code(ExitStatus::Success);
}
