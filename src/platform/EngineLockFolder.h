#pragma once

#include <QString>

// The embedded engine keeps its lock and monitor files in a lock folder, /tmp/firebird unless
// FIREBIRD_LOCK names another. Where the server package is installed that folder belongs to
// group firebird (mode 0770), and a plain user outside the group cannot open any database.
//
// A private folder is safe for such a user: the engine in Super mode (the default) holds the
// database file itself under an exclusive system lock, so a second process or a server still
// finds the file taken whatever lock folder each of them uses. Processes in Classic or
// SuperClassic mode share the file and coordinate only through the lock folder; with another
// mode configured, the folder is left as it is.
//
// On Windows the engine's installer makes its lock folder one every user may write to, and
// nothing is chosen (SystemSession.h).

// Points FIREBIRD_LOCK at a folder of the user's own when the default one is not usable and
// the engine runs in Super mode: $XDG_RUNTIME_DIR/firebird or /tmp/firebird-<uid>, made with
// mode 0700 and used only when it is a folder of this user that nobody else may enter. Must
// run before the client library initialises (it reads the variable once). Leaves a
// FIREBIRD_LOCK already set alone. Returns the folder chosen, empty when none was.
QString prepareEngineLockFolder();

// The system's name of the user the process runs as.
QString currentUserName();
