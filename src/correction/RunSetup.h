#pragma once

// What both front ends do before a run, written once: the run's options as the settings ask
// for them, and the destination opened with the program's login. Each front end then applies
// what is its own (the batch program's flags, the comparison knobs of the environment).

#include "correction/CorrectionRun.h"
#include "platform/SettingsKeys.h"

#include <QByteArray>
#include <QString>

#include <optional>

class TIBDatabase;

// "850", "1252", "auto" or empty (any case, blanks around): the page of unmarked source tables,
// empty when it is to be chosen from each table's contents. Nothing for any other value.
std::optional<QByteArray> unmarkedCodePageFrom(const QString& value);

// The run's settings, read at once from the settings file shared by the window and the batch
// program (SettingsKeys.h): the restore folder (restoreFolder()), the restore files' retention
// and the page of unmarked tables. The run itself never opens the settings. Throws Exception
// naming the key when a value there is not one of the accepted ones: a retention that is not a
// whole number of days from 0 to kMaxRestoreRetentionDays, a page not accepted by
// unmarkedCodePageFrom.
CorrectionOptions correctionOptionsFromSettings();

// The folder restore files go to: restauracao/pasta, by default
// <user's data folder>/Otica/CorrecaoReceitas/restauracao (displayedDataFolder() names it); empty
// when the settings turn the file off (restauracao/ativa=false).
QString restoreFolder();

// Opens the run's two source tables in folder as the run will (the folder, each file, its header
// and size) without reading a record, so that a missing or damaged source is told before the
// destination is opened. Throws SourceError as the run would.
void checkSourceTables(const QString& folder);

// Opens db on path (a file, or server:path) with the login of the settings and the credential
// store, read again at each call so that a password stored meanwhile counts. Expects db
// closed. Throws DatabaseError with the server's message.
void openDestination(TIBDatabase& db, const QString& path);
