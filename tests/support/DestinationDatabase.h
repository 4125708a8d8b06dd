#pragma once

#include "platform/db/IBDatabase.h"

#include <QDate>
#include <QTemporaryDir>
#include <memory>

// A fresh destination database file (extension .FB) in a temporary folder, with a schema of
// its own making: the prescription headers, the tables behind the nine toolkit triggers
// and those triggers. Removed with the fixture.
class DestinationDatabase {
public:
    // defaultCharset: "NONE" or "WIN1252", the two kinds the retail system's databases come in.
    explicit DestinationDatabase(const QString& defaultCharset = QStringLiteral("NONE"));
    ~DestinationDatabase();

    QString path() const { return path_; }
    QString folder() const { return dir_.path(); }

    // A new connection to the file, open.
    std::unique_ptr<TIBDatabase> connect() const;

    // Runs one statement on the fixture's own connection and commits it.
    void exec(const QString& sql);
    // The first column of the first row of a select, as an integer, read in a new transaction.
    qint64 scalar(const QString& sql);

    void insertPrescription(qint32 numReceita, const QString& codCliente, const QString& codMedico,
        const QDate& dataReceita, const QString& tratamento);
    qint64 prescriptionCount()
    {
        return scalar(QStringLiteral("select count(*) from CAB_RECEITAOFTALMOLOGICA"));
    }

    // Makes every delete of the prescription numReceita fail with a server exception.
    void failDeletesOf(qint32 numReceita);

    // Makes the first delete of the prescription numReceita in each transaction fail with a
    // server exception; a later one, in the same transaction, goes through (a transient failure).
    void failFirstDeleteOf(qint32 numReceita);

    // The active flag of a trigger (true: active).
    bool triggerActive(const QString& name);

    // The rows of a select as other connections see them (committed data only), in the form
    // of rowsOf.
    QStringList rows(const QString& sql);

private:
    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<TIBDatabase> db_;
};

// The rows of a select run on db (in its default transaction, so uncommitted work of that
// transaction shows): each row's columns as text joined by "|", NULL written as "<null>".
QStringList rowsOf(TIBDatabase& db, const QString& sql);

// The prescription headers in the database at path (a file, or "host/port:path" with a login),
// counted on a connection of its own: what a finished run left committed.
qint64 prescriptionHeaderCount(
    const QString& path, const QString& user = QString(), const QString& password = QString());

// The prescription number of the run's record-th orphan (1 first) in the source folder origem.
qint32 orphanPrescriptionNumber(const QString& origem, int record);
