/*
 * Matches a batch of prescription keys against the prescription table in one full read, then
 * deletes each record's matched rows by row key. add() stores each key compactly, with its number,
 * engine day and Windows-1252 texts packed into texts_, and chains records of equal hash through
 * byHash_ and sameHash. scan() reads every row once, hashes its compared columns, walks that chain
 * to confirm equality, and keeps (record, row key) matches grouped by record. remove() deletes
 * those matches through a RowDelete built on first use, and skips a row that another record
 * sharing it already took. The calls go add for every record, then scan once, then turn, key or
 * remove per record.
 */
#include "correction/OnePassDelete.h"

#include "correction/RestoreCapture.h"
#include "platform/Error.h"
#include "platform/SingleByteCodePage.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"

#include <algorithm>
#include <cstring>

namespace {

// RDB$FIELDS.RDB$FIELD_TYPE and RDB$CHARACTER_SETS.RDB$CHARACTER_SET_ID of the kinds compared here.
constexpr int kInteger = 8, kBigint = 16, kDate = 12, kChar = 14, kVarchar = 37;
constexpr int kCharsetNone = 0, kCharsetWin1252 = 53;

// A record's texts, and the table's text columns, go by their place in kKeyTextFields.
const ComparedColumnType& textColumnType(const ComparedColumnTypes& types, std::size_t text)
{
    // Maps a text's place in kKeyTextFields to its column's place in key order: text 2, the
    // treatment, reads types[4].
    return types[indexOf(kKeyTextFields[text])];
}

// The engine's days: 1858-11-17 is day 0; it holds the years 1 to 9999.
constexpr qint64 kEngineDayZero = 2400001;
constexpr qint64 kFirstEngineDay = 1721426, kLastEngineDay = 5373484;

QByteArrayView withoutTrailingBlanks(QByteArrayView text)
{
    qsizetype size = text.size();
    // Only spaces are stripped, since those are the blanks the engine's "=" pads with; "AB  " and
    // "AB" then hash and compare alike, and an all-blank text becomes empty.
    while (size > 0 && text[size - 1] == ' ')
        --size;
    return text.first(size);
}

// FNV-1a, 64 bits.
void mix(quint64& hash, const void* bytes, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ p[i]) * 0x100000001b3ULL;
}

// The characters a row key's bytes bind as: the destination's Windows-1252 gives each byte back.
const QString& rowKeyCharacters()
{
    // Built once: byte b sits at position b before decoding, so characters[b] is the character for
    // byte b, and run() can turn raw row-key bytes into text one byte at a time.
    static const QString characters = [] {
        QByteArray bytes(256, '\0');
        for (int b = 0; b < 256; ++b)
            bytes[b] = char(b);
        return SingleByteCodePage::windows1252().decode(bytes);
    }();
    return characters;
}

}  // namespace

// The delete of one row by its row key, returning the row: a row already gone comes back all
// NULL, which tells it without a request for the rows affected.
class OnePassDelete::RowDelete {
public:
    // Builds the statement once for the whole run; the same prepared query is executed for every
    // row key.
    RowDelete(TIBDatabase* db, RestoreCapture* capture, bool withConditions)
        : query_(db), rowKey_(&query_.ParamByName(QStringLiteral("ROW_KEY"))),
          file_(capture ? &capture->file() : nullptr)
    {
        QStringList text
            = {QStringLiteral("DELETE FROM %1 WHERE RDB$DB_KEY = :ROW_KEY").arg(kPrescriptionTable)};
        // With the conditions appended, the engine also judges the texts that are not compared in
        // memory, using the key that bindKey() set.
        if (withConditions)
            text.append(QStringLiteral("AND ") + deleteConditions());
        QStringList returned;
        if (file_) {
            // The returned columns are the captured ones, so the restore file gets each deleted
            // row exactly as the delete returned it; present_ becomes the number's position among
            // them.
            for (qsizetype i = 0; i < file_->columns().size(); ++i) {
                returned.append(capturedExpression(file_->columns().at(i)));
                if (file_->columns().at(i).name == keyColumn(KeyField::Number).name())
                    present_ = int(i);
            }
        } else {
            returned.append(keyColumn(KeyField::Number).name());
        }
        text.append(QStringLiteral("RETURNING ") + returned.join(QStringLiteral(", ")));
        query_.SQL = text;
        query_.setRawRows(true);
        // KeyBinding exists only with conditions, so bindKey() is valid only then; remove() calls
        // it only when engineDecides_ is set.
        if (withConditions)
            key_ = std::make_unique<KeyBinding>(query_);
    }

    void bindKey(const PrescriptionKey& key) { key_->bind(key); }

    // Whether the row was there and is now deleted (and in the restore file).
    bool run(quint64 rowKey)
    {
        const QString& characters = rowKeyCharacters();
        // Characters in memory order, the same order in which scan() copied the bytes out of
        // RDB$DB_KEY, so the eight-character parameter becomes the row's own eight key bytes
        // again.
        char16_t bound[sizeof rowKey];
        const auto* bytes = reinterpret_cast<const unsigned char*>(&rowKey);
        for (std::size_t i = 0; i < sizeof rowKey; ++i)
            bound[i] = characters[bytes[i]].unicode();
        rowKey_->copyString(QStringView(bound, qsizetype(sizeof rowKey)));
        query_.ExecSQL();
        // NUMRECEITA is never NULL in a row that matched.
        const TIBRawRow row = query_.rawRow();
        // A row that is already gone, removed by a trigger, or refused by the conditions comes
        // back as all NULLs, so a NULL at present_ means nothing was deleted.
        if (row.isNull(present_))
            return false;
        // Only rows actually deleted reach the restore file.
        if (file_)
            file_->write(row);
        return true;
    }

private:
    TIBQuery query_;
    TIBParam* rowKey_;
    RestoreFile* file_;
    std::unique_ptr<KeyBinding> key_;
    // The returned column that tells a deleted row from one already gone: the number.
    int present_ = 0;
};

bool OnePassDelete::suits(TIBDatabase& db)
{
    // When an index serves the delete, each record's own delete is not a full read, so the one
    // pass is not used.
    if (deleteCanUseIndex(db))
        return false;
    const auto types = comparedColumnTypes(db);
    if (!types)
        return false;
    const ComparedColumnType& number = (*types)[indexOf(KeyField::Number)];
    // A nonzero scale (NUMERIC or DECIMAL kept as an integer) would not compare as a plain
    // integer, so the run goes record by record.
    if ((number.fieldType != kInteger && number.fieldType != kBigint) || number.scale != 0)
        return false;
    if ((*types)[indexOf(KeyField::Date)].fieldType != kDate)
        return false;
    // Only the field type is checked here; character set and collation decide later, in the
    // constructor, whether a text is compared in memory or by the engine.
    return std::all_of(kKeyTextFields.begin(), kKeyTextFields.end(), [&](KeyField field) {
        return (*types)[indexOf(field)].fieldType == kChar || (*types)[indexOf(field)].fieldType == kVarchar;
    });
}

// The types are read again and must be present, which suits() requires before a run builds this
// object.
OnePassDelete::OnePassDelete(TIBDatabase* db, RestoreCapture* capture)
    : db_(db), capture_(capture), types_(comparedColumnTypes(*db).value())
{
    for (std::size_t i = 0; i < kKeyTextFields.size(); ++i) {
        const ComparedColumnType& type = textColumnType(types_, i);
        // Only NONE or WIN1252 in collation 0 compare by their bytes; any other text is left to
        // the engine.
        inMemory_[i] = (type.characterSet == kCharsetNone || type.characterSet == kCharsetWin1252)
            && type.collation == 0;
        // A single text left to the engine makes every row delete carry the five conditions.
        engineDecides_ = engineDecides_ || !inMemory_[i];
    }
}

OnePassDelete::~OnePassDelete() = default;

void OnePassDelete::add(const PrescriptionKey& key)
{
    Record record;
    record.number = key.vNumReceita;
    // An invalid date becomes day 0, which lies below kFirstEngineDay, so the record runs its own
    // delete; 2000-01-01 (Julian 2451545) stores day 51544.
    const qint64 julianDay = key.vDataReceita.isValid() ? key.vDataReceita.toJulianDay() : 0;
    bool own = julianDay < kFirstEngineDay || julianDay > kLastEngineDay;
    record.day = qint32(julianDay - kEngineDayZero);
    bool unstorable = false;
    // The record's texts begin where texts_ ends now; they are appended one after another below.
    record.text = quint32(texts_.size());
    for (int i = 0; i < int(kKeyTextCount); ++i) {
        const QString& text = key.text(kKeyTextFields[std::size_t(i)]);
        // The engine refuses such a text ("string right truncation"), or cuts it if only blanks
        // would go: its own delete meets what the engine does.
        if (text.size() > textColumnType(types_, std::size_t(i)).characterLength)
            own = true;
        // A non-negative result is taken as a text Windows-1252 cannot hold; its length stays 0
        // and nothing is appended for it.
        if (SingleByteCodePage::windows1252().encode(text, scratch_) >= 0) {
            unstorable = true;
            continue;
        }
        texts_.append(scratch_);
        record.lengths[std::size_t(i)] = quint16(scratch_.size());
    }
    const std::size_t index = records_.size();
    // OwnDelete wins over Skipped, so a record that is both runs its own delete, as the engine
    // would judge it.
    record.turn = own ? Turn::OwnDelete : unstorable ? Turn::Skipped : Turn::Rows;
    if (record.turn == Turn::OwnDelete)
        ownKeys_.emplace(index, key);
    // Only Rows records enter the hash table, so Skipped and OwnDelete records never receive
    // matches in scan().
    if (record.turn == Turn::Rows) {
        std::array<QByteArrayView, kKeyTextCount> texts;
        for (std::size_t i = 0; i < kKeyTextCount; ++i)
            texts[i] = text(record, int(i));
        // The newest record heads its hash's chain and points back to the previous one: if records
        // 3 and 7 collide, byHash_ holds 7, records 7 links to 3, and 3 ends at -1.
        auto [at, added] = byHash_.try_emplace(hashOf(record.number, record.day, texts), qint32(index));
        if (!added) {
            record.sameHash = at->second;
            at->second = qint32(index);
        }
    }
    records_.push_back(record);
}

QByteArrayView OnePassDelete::text(const Record& record, int which) const
{
    // Texts are packed back to back, so an offset is the start plus the lengths before it: with
    // start 100 and lengths 8, 8 and 5, the treatment is bytes 116 to 120.
    qsizetype at = record.text;
    for (int i = 0; i < which; ++i)
        at += record.lengths[std::size_t(i)];
    return QByteArrayView(texts_).sliced(at, record.lengths[std::size_t(which)]);
}

quint64 OnePassDelete::hashOf(
    qint64 number, qint32 day, const std::array<QByteArrayView, kKeyTextCount>& texts) const
{
    quint64 hash = 0xcbf29ce484222325ULL;
    // The record's qint32 number is widened to qint64 as scan's row.integer is, so both sides hash
    // the same eight bytes.
    mix(hash, &number, sizeof number);
    mix(hash, &day, sizeof day);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Texts left to the engine are not hashed, so rows that differ only in them share a chain
        // and are all kept for the engine to judge.
        if (!inMemory_[i])
            continue;
        const QByteArrayView compared = withoutTrailingBlanks(texts[i]);
        const qsizetype size = compared.size();
        // Mixing the length before the bytes keeps ("AB", "C") and ("A", "BC") from hashing alike.
        mix(hash, &size, sizeof size);
        mix(hash, compared.data(), std::size_t(size));
    }
    return hash;
}

void OnePassDelete::scan(const std::function<void()>& tick)
{
    // The row key, the number, the date, then the texts compared here in key order.
    enum ScanColumn : int { kRowKey, kNumber, kDay, kFirstText };
    // The selected order must follow ScanColumn; only the texts compared in memory are selected,
    // and column advances only for those.
    QStringList selected = {
        QStringLiteral("RDB$DB_KEY"), keyColumn(KeyField::Number).name(), keyColumn(KeyField::Date).name()};
    for (std::size_t i = 0; i < kKeyTextFields.size(); ++i)
        if (inMemory_[i])
            selected.append(keyColumn(kKeyTextFields[i]).name());
    TIBQuery query(db_);
    query.SQL
        = {QStringLiteral("SELECT %1 FROM %2").arg(selected.join(QStringLiteral(", ")), kPrescriptionTable)};
    query.setRawRows(true);
    std::vector<Match> found;
    // Row keys that more than one record matched: the first to delete such a row takes it.
    std::unordered_set<quint64> shared;
    quint64 rows = 0;
    for (query.Open(); !query.Eof(); query.Next()) {
        // The mask calls tick once every 4096 rows.
        if ((++rows & 0xfff) == 0)
            tick();
        const TIBRawRow row = query.rawRow();
        // A NULL equals nothing, so such a row can match no record.
        if (row.isNull(kNumber) || row.isNull(kDay))
            continue;
        std::array<QByteArrayView, kKeyTextCount> texts;
        bool nullText = false;
        for (int i = 0, column = kFirstText; i < int(kKeyTextCount); ++i) {
            if (!inMemory_[std::size_t(i)])
                continue;
            nullText = nullText || row.isNull(column);
            if (!nullText)
                texts[std::size_t(i)] = withoutTrailingBlanks(row.text(column));
            ++column;
        }
        if (nullText)
            continue;
        const qint64 number = row.integer(kNumber);
        const qint32 day = row.date(kDay);
        // Texts not compared in memory stay empty views, and hashOf() skips them.
        const auto first = byHash_.find(hashOf(number, day, texts));
        if (first == byHash_.end())
            continue;
        const QByteArrayView key = row.text(kRowKey);
        // The row key is copied as a quint64, so any other size cannot be rebuilt by run() and
        // stops the scan.
        if (key.size() != sizeof(quint64))
            throw DatabaseError(
                QStringLiteral("Chave de linha de %1 com %2 bytes").arg(kPrescriptionTable).arg(key.size()));
        quint64 rowKey = 0;
        std::memcpy(&rowKey, key.data(), sizeof rowKey);
        int matched = 0;
        // A hash match proves nothing on its own, so each record in the chain is compared field by
        // field.
        for (qint32 r = first->second; r >= 0; r = records_[std::size_t(r)].sameHash) {
            const Record& record = records_[std::size_t(r)];
            bool equal = record.number == number && record.day == day;
            for (int i = 0; equal && i < int(kKeyTextCount); ++i)
                equal = !inMemory_[std::size_t(i)]
                    || withoutTrailingBlanks(text(record, i)) == texts[std::size_t(i)];
            if (equal) {
                // Every matching record keeps the row; shared then lets only the first record that
                // deletes it take it.
                found.push_back({quint32(r), rowKey});
                ++matched;
            }
        }
        if (matched > 1)
            shared.insert(rowKey);
    }
    query.Close();
    // The hash table is released once matching is done, so records added after scan() would never
    // match.
    byHash_ = {};
    // By record; each record's rows stay in the table's order.
    std::stable_sort(
        found.begin(), found.end(), [](const Match& a, const Match& b) { return a.record < b.record; });
    for (std::size_t i = 0; i < found.size(); ++i) {
        Record& record = records_[found[i].record];
        // After sorting, each record's matches are contiguous: with found records 0, 0 and 2,
        // record 0 gets first 0 and count 2, and record 2 gets first 2 and count 1.
        if (record.matchCount++ == 0)
            record.firstMatch = quint32(i);
    }
    matches_ = std::move(found);
    shared_ = std::move(shared);
}

PrescriptionKey OnePassDelete::key(std::size_t index) const
{
    // Own-delete keys come back exactly as added, because their texts may not survive
    // Windows-1252.
    if (const auto own = ownKeys_.find(index); own != ownKeys_.end())
        return own->second;
    const Record& record = records_[index];
    const SingleByteCodePage& page = SingleByteCodePage::windows1252();
    PrescriptionKey key;
    key.vNumReceita = record.number;
    // Inverse of add(): the engine day plus kEngineDayZero gives the Julian day, and the stored
    // bytes are decoded back from Windows-1252.
    key.vDataReceita = QDate::fromJulianDay(record.day + kEngineDayZero);
    for (std::size_t i = 0; i < kKeyTextCount; ++i)
        key.text(kKeyTextFields[i]) = page.decode(text(record, int(i)));
    return key;
}

qint64 OnePassDelete::remove(std::size_t index, qint64& executions)
{
    const Record& record = records_[index];
    // A record without matches executes no statement.
    if (record.matchCount == 0)
        return 0;
    if (!rowDelete_)
        rowDelete_ = std::make_unique<RowDelete>(db_, capture_, engineDecides_);
    // The record's own values go into the conditions, so the engine compares the texts that are
    // not checked in memory.
    if (engineDecides_)
        rowDelete_->bindKey(key(index));
    qint64 deleted = 0;
    for (quint32 m = record.firstMatch; m < record.firstMatch + record.matchCount; ++m) {
        const quint64 rowKey = matches_[m].rowKey;
        const auto shared = shared_.find(rowKey);
        // A shared row that an earlier record deleted is skipped without a statement, so
        // executions does not count it.
        if (shared != shared_.end() && deletedShared_.count(rowKey))
            continue;
        ++executions;
        // A delete that found nothing leaves a shared row unmarked, so a later record that matches
        // it can still try it.
        if (!rowDelete_->run(rowKey))
            continue;
        ++deleted;
        if (shared != shared_.end())
            deletedShared_.insert(rowKey);
    }
    return deleted;
}
