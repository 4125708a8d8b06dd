#pragma once

#include "platform/SettingsKeys.h"
#include "platform/SystemSession.h"

#include <QString>

// The destination login. The user name comes from the program's settings file (key
// "login/user_name", default "SYSDBA"), overridden by the environment variable ISC_USER. The
// password is never kept in the settings file: it comes from ISC_PASSWORD or, failing that,
// from the system's credential store (libsecret's secret-tool, attributes
// service=correcao-receitas and user=<user name>; on Windows the Credential Manager, generic
// credential "correcao-receitas:<user name>"). Embedded access to a local file needs no
// password, so a missing store is no error.
struct Credentials {
    QString user;
    QString password;
    bool operator==(const Credentials&) const = default;
};

// Reads the settings and the store; never writes. The password is empty when none is found.
Credentials loadCredentials();

// Keeps the password of user in the system's credential store, replacing an earlier one. The
// password never travels on a command line. False when the store cannot be reached or refuses.
bool storePassword(const QString& user, const QString& password);

// What stands in the way of the credential store, as far as can be told without using it.
using os::CredentialStoreAccess;
using os::credentialStoreAccess;
