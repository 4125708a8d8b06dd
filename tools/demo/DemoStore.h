#pragma once

// Demonstration data: a source folder of dBase tables as the legacy system leaves them and a
// matching destination database. Used by gerar-demo, the benchmarks and the tests.

#include "platform/db/IBDatabase.h"

#include <QString>

// Creates the destination tables the run and the toolkit touch: the prescription headers
// (keyed on NUMRECEITA, as the retail database keys them) and the tables of the nine toolkit
// triggers with those triggers, the movement table MVGERAL and the reference tables of the
// lookups. The connection must be open; commits.
void createDestinationSchema(TIBDatabase& database);

struct DemoStoreOptions {
    int prescriptions = 2000;  // live records of FTMOD01; the deleted ones come on top
    int orphanPercent = 25;  // share of prescriptions whose client is gone
    int clients = 0;  // live clients; 0: a quarter of the prescriptions
    int extraDestinationRows = 0;  // destination rows with no source record at all
    quint32 seed = 2026;
    QString destinationCharset = QStringLiteral("NONE");
};

struct DemoStoreSummary {
    int prescriptions = 0;  // live records of FTMOD01
    int orphans = 0;  // of which without a client
    int deletedRecords = 0;  // records of FTMOD01 marked deleted, besides the live ones
    int clients = 0;  // live records of FTCLI01
    qint64 destinationRows = 0;
};

// Writes FTMOD01.DBF and FTCLI01.DBF into sourceFolder (created if needed) and a new database
// at destinationPath holding one header per prescription plus the extra rows. Throws Exception.
DemoStoreSummary writeDemoStore(
    const QString& sourceFolder, const QString& destinationPath, const DemoStoreOptions& options = {});
