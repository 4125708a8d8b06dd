#pragma once

#include "support/DestinationDatabase.h"
#include "testing/RecordingMessageBoxes.h"
#include "toolkit/classConversao.h"

#include <gtest/gtest.h>

#include <memory>

// A toolkit object on a fresh destination database, with its boxes recorded: the frame of the
// tests of the toolkit's database operations.
class ToolkitDatabaseTest : public ::testing::Test {
protected:
    DestinationDatabase fixture;
    std::unique_ptr<TIBDatabase> db = fixture.connect();
    TIBTransaction* transacao = db->DefaultTransaction();
    RecordingMessageBoxes boxes;
    TConversao c {db.get()};

    // What the toolkit's own transaction sees, pending work included.
    QStringList pending(const QString& sql) { return rowsOf(*db, sql); }

    // Makes every insert into table fail on the server with the given message.
    void failInsertsInto(const QString& table, const QString& message = QString())
    {
        const QString text = message.isEmpty() ? QStringLiteral("Inclusao recusada em ") + table : message;
        fixture.exec(QStringLiteral("create exception EX_%1 '%2'").arg(table, text));
        fixture.exec(QStringLiteral("create trigger %1_BI_TESTE for %1 active before insert position 0 "
                                    "as begin exception EX_%1; end")
                         .arg(table));
    }
};
