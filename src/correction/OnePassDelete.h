#pragma once

#include "correction/PrescriptionKey.h"
#include "correction/PrescriptionTable.h"

#include <QByteArray>
#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class RestoreCapture;
class TIBDatabase;

// The run's deletes on a table whose delete search can use no index (deleteCanUseIndex): there
// each record's own delete reads the whole table, so a run would cost records x rows. Instead
// the table is read once, each row's row key (RDB$DB_KEY) with its compared columns, the rows
// are matched in memory against the records' keys, and each record's matches are deleted by
// their row keys, record after record in the records' order. Nothing is created in the
// database; memory holds the records' keys and the row keys that matched, never the table.
//
// A record deletes the rows its own delete would, in the order that delete would (the table's,
// as a full read goes; row keys hold for the whole transaction), and a row goes once, to the
// first record that matches it. Values compare as the engine's "=" does:
// - NUMRECEITA (INTEGER or BIGINT) and DATARECEITA (DATE) exactly; a NULL equals nothing;
// - texts of character set NONE or WIN1252 in their binary collation by their Windows-1252
//   bytes, trailing blanks aside (the engine pads the shorter text with blanks);
// - texts in any other character set or collation (a case- or accent-insensitive one, say) are
//   not compared here: every row that matches the rest is deleted by its row key AND the five
//   conditions, so the engine's own comparison decides, and a row it refuses stays for a later
//   record.
// A record that the memory cannot judge as the engine would (a text longer than its column, a
// date outside the engine's years) runs its own five-condition delete at its turn, and so meets
// whatever that delete meets. A row changed by a trigger of an earlier delete is deleted as it
// was read; a row a trigger removed counts as not found.
class OnePassDelete {
public:
    // Whether a run on db goes in one pass: no index serves its delete, and the compared columns
    // are of the kinds the pass compares (otherwise record by record: slow, but the engine's).
    static bool suits(TIBDatabase& db);

    // capture: the restore file's capture (null: none); every deleted row goes to its file.
    OnePassDelete(TIBDatabase* db, RestoreCapture* capture);
    ~OnePassDelete();
    OnePassDelete(const OnePassDelete&) = delete;
    OnePassDelete& operator=(const OnePassDelete&) = delete;

    // What a record does at its turn.
    enum class Turn : quint8 {
        Rows,  // deletes its matches (remove)
        Skipped,  // a text of it is outside Windows-1252: no stored row can equal it
        OwnDelete,  // runs its own five-condition delete with key()
    };

    // The next record, in the run's order.
    void add(const PrescriptionKey& key);
    std::size_t size() const { return records_.size(); }
    // Reads the table once and keeps each record's matching row keys; tick is called every few
    // thousand rows (the window's messages, an interruption).
    void scan(const std::function<void()>& tick);

    Turn turn(std::size_t record) const { return records_[record].turn; }
    // The record's key as added (a record's own delete).
    PrescriptionKey key(std::size_t record) const;
    // Deletes the record's matches that are still there; returns how many it deleted, and adds
    // the statements it executed to executions.
    qint64 remove(std::size_t record, qint64& executions);

private:
    class RowDelete;
    struct Record {
        qint32 number = 0;
        qint32 day = 0;  // the engine's day number
        quint32 text = 0;  // where its three texts begin in texts_
        std::array<quint16, kKeyTextCount> lengths {};
        Turn turn = Turn::Rows;
        qint32 sameHash = -1;  // the next record with the same hash
        quint32 firstMatch = 0, matchCount = 0;  // its row keys in matches_, after scan()
    };
    struct Match {
        quint32 record;
        quint64 rowKey;
    };

    // Over the number, the day and the texts compared in memory, trailing blanks aside.
    quint64 hashOf(qint64 number, qint32 day, const std::array<QByteArrayView, kKeyTextCount>& texts) const;
    QByteArrayView text(const Record& record, int which) const;

    TIBDatabase* db_;
    RestoreCapture* capture_;
    ComparedColumnTypes types_;
    // Per text field (kKeyTextFields): compared here, or left to the engine.
    std::array<bool, kKeyTextCount> inMemory_ {};
    bool engineDecides_ = false;
    std::vector<Record> records_;
    QByteArray texts_;
    // The keys of the records that run their own delete, which may not survive Windows-1252.
    std::unordered_map<std::size_t, PrescriptionKey> ownKeys_;
    // The first record of each hash.
    std::unordered_map<quint64, qint32> byHash_;
    std::vector<Match> matches_;
    // Row keys that several records matched, and those of them deleted already.
    std::unordered_set<quint64> shared_, deletedShared_;
    std::unique_ptr<RowDelete> rowDelete_;
    QByteArray scratch_;
};
