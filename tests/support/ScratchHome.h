#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A home folder of a test's own. HOME and the XDG folders point into it, so that nothing a test
// runs reads the settings of whoever runs the suite or writes into that person's folders (their
// restore files above all). Removed with the object.
class ScratchHome {
public:
    ScratchHome();

    QString path() const { return dir_.path(); }
    QString filePath(const QString& relative) const { return dir_.filePath(relative); }
    // Where the programs read their settings and, by default, keep their restore files.
    QString settingsFile() const;
    QString restoreFolder() const;

    // base with HOME and the XDG folders at this home, and no session bus (the credential store
    // behind it is the user's too).
    QProcessEnvironment environment(
        QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;

private:
    QTemporaryDir dir_;
};

// For the main of a test program, before any test runs: this process and every program it
// starts get a scratch home, and Qt's settings and standard paths follow it.
void useScratchHomeForThisProcess();

// corrigir-receitas as the tests start it: always with a scratch home, given or its own.
struct BatchOptions {
    // Set after the home's folders; an empty value stays set as empty.
    QProcessEnvironment extra;
    // Then taken away.
    QStringList unset;
    // A program that starts the batch program with these arguments first (strace, setpriv).
    QStringList launcher;
    // Starts from an empty environment instead of this process's (a plain user's session).
    bool plainEnvironment = false;
    // Where it starts; this process's own folder when empty.
    QString workingDirectory;
};

struct BatchResult {
    int exitCode;
    QProcess::ExitStatus exitStatus;
    QString output;
    QString errors;
};

void startBatch(QProcess& process, const ScratchHome& home, const QStringList& arguments,
    const BatchOptions& options = {});
// Runs it to its end (at most two minutes).
BatchResult runBatch(const ScratchHome& home, const QStringList& arguments, const BatchOptions& options = {});
