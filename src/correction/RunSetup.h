#pragma once

// What both front ends do before a run, written once: the run's options as the settings ask
// for them, and the destination opened with the program's login. Each front end then applies
// what is its own (the batch program's flags, the comparison knobs of the environment).

#include "correction/CorrectionRun.h"

#include <QByteArray>
#include <QString>

#include <optional>

class TIBDatabase;

// The settings key of the page of source tables without a mark ("850", "1252" or "auto").
inline constexpr char kUnmarkedCodePageKey[] = "origem/pagina_codigo";

// "850", "1252", "auto" or empty (any case, blanks around): the page of unmarked source tables,
// empty when it is to be chosen from each table's contents. Nothing for any other value.
std::optional<QByteArray> unmarkedCodePageFrom(const QString& value);

// The restore folder and its retention (RestoreFile.h, RestoreFolder.h) and the page of unmarked
// tables from the settings file shared by the window and the batch program. Throws Exception
// naming the key when a value there is not one of the accepted ones.
CorrectionOptions correctionOptionsFromSettings();

// Opens db on path (a file, or server:path) with the login of the settings and the credential
// store, read again at each call so that a password stored meanwhile counts. Expects db
// closed. Throws DatabaseError with the server's message.
void openDestination(TIBDatabase& db, const QString& path);
