#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Real failures of the attach, made for a test: a file that is not there, two that are no
// database, one held by another process, a server port where nothing listens. Each comes with
// a phrase its Portuguese explanation must hold and one of the engine's own text, which must
// follow it.
struct EngineFailureCase {
    const char* name;
    QString target;  // what the operator gives as the destination
    QString explanation;
    QString engineText;
};

class EngineFailureScenes {
public:
    EngineFailureScenes();
    ~EngineFailureScenes();
    EngineFailureScenes(const EngineFailureScenes&) = delete;
    EngineFailureScenes& operator=(const EngineFailureScenes&) = delete;

    const QList<EngineFailureCase>& cases() const { return cases_; }

private:
    QTemporaryDir dir_;
    QProcess holder_;
    QList<EngineFailureCase> cases_;
};

// Keeps a database file open in another process (isql-fb), as another program or a server
// would: the engine then refuses it to everyone else. Returns once the file is held.
bool holdInAnotherProcess(QProcess& holder, const QString& path);

// A new, empty database file at path, closed again.
void createEmptyDatabase(const QString& path);

// A TCP port of the loopback address where nothing listens.
int closedLoopbackPort();
