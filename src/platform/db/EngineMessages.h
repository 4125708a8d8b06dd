#pragma once

// The engine's failures told in Portuguese: what happened and what to do, followed by the
// engine's own text for support. Chosen by the server's error codes, never by its wording; the
// one exception is the system's error behind a file the server could not open, which a server
// sends only as the text of its system (see systemText).

#include <QList>
#include <QString>
#include <QStringList>

// What the client library reported: its error codes (outermost first), the texts given with
// each (for "no permission for %s access to %s %s": the access, the kind of object, its name),
// the system's error number when one came with them, and the engine's formatted text. A server
// sends the system's error as its own text instead of the number (systemText).
struct EngineFailure {
    QList<qint64> codes;
    QList<QStringList> arguments;  // one list per code
    int systemError = 0;
    QString engineText;
    QString systemText;

    QStringList argumentsOf(qint64 code) const { return arguments.value(codes.indexOf(code)); }
};

// The attach a failure belongs to; failures of statements have none.
struct AttachTarget {
    QString databaseName;  // as the operator gave it: a path, "host:path" or "host/port:path"
    QString user;
    bool remote = false;
    // A server refuses a login without a password just as one with a wrong password.
    bool passwordGiven = true;
};

// The operator's message for a failure: a Portuguese explanation and the engine's text, or the
// engine's text alone when its codes are none the program explains.
QString engineFailureMessage(const EngineFailure& failure, const AttachTarget* target = nullptr);

// The label before the engine's own text in an explained failure.
inline const QString kEngineTextLabel = QStringLiteral("Mensagem do Firebird: ");

// Whether a statement failed on a row that another connection holds (lock conflict, update
// conflict, the lock wait's end).
bool isHeldRow(const QList<qint64>& codes);

// The engine's own text of an explained message (what follows kEngineTextLabel), or the whole
// message when it holds no explanation.
QString engineTextOf(const QString& message);
