#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

class TIBDatabase;

// A correction run held at a prescription of the test's choosing, so that the test acts (a kill,
// a signal, a server's end) at a known point of the run instead of racing it. isql-fb, in a
// process of its own, updates the prescription's row and does not commit: the run's delete of
// that row waits on it, for the run's lock time-out (10 s), or until the hold is released. A
// trigger counts on a sequence when a delete reaches the row; sequences are outside transactions,
// so the holder sees the count at once and the test knows the run waits.

// Embedded, a second process may open a database file only when both run the engine in
// SuperClassic mode (Super, the default, holds the file for one process). The holder and the
// program then get this private configuration root and lock folder, through FIREBIRD and
// FIREBIRD_LOCK; the file is the same to every mode once they have ended.
class SharedEngineRoot {
public:
    SharedEngineRoot();
    QProcessEnvironment variables() const;

private:
    QTemporaryDir dir_;
};

// The trigger and its sequence, made through db (open, its transaction committed here).
void countArrivalsAt(TIBDatabase& db, qint32 numReceita);

class RowHold {
public:
    // connection: the database as isql-fb opens it (a path, or host/port:path and a password);
    // environment: isql-fb's, the shared engine's variables when embedded.
    RowHold(const QString& connection, qint32 numReceita, const QProcessEnvironment& environment,
        const QString& password = {});
    ~RowHold();
    RowHold(const RowHold&) = delete;
    RowHold& operator=(const RowHold&) = delete;

    // The row is held: the update went through.
    bool holding() const { return holding_; }
    // Waits until a delete has reached the row since the hold began (and so waits on it), at
    // most timeoutMs;
    // false when it did not come, with what isql-fb said in reason.
    bool waitUntilReached(int timeoutMs = 120000);
    // Rolls the update back: a waiting run goes on.
    void release();
    QString reason() const { return said_; }

private:
    // The sequence's count, -1 when isql-fb did not answer.
    qint64 arrivals();
    // Sends statements and what isql-fb answers up to the word done, which the last one selects.
    bool ask(const QByteArray& statements, const QByteArray& done, int timeoutMs);

    QProcess isql_;
    QString said_;
    bool holding_ = false;
    qint64 arrivalsBefore_ = 0;
};
