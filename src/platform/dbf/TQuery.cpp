#include "platform/dbf/TQuery.h"

#include <QFileInfo>

#include "platform/Error.h"
#include "platform/FormatSettings.h"
#include "platform/dbf/DbfTable.h"
#include "platform/dbf/DbfText.h"
#include "platform/dbf/detail/KeySet.h"
#include "platform/dbf/detail/RecordStore.h"
#include "platform/dbf/detail/SourceStatement.h"

#include <QDir>
#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using namespace dbftext;
using namespace dbf_detail;

namespace {

enum class KeyKind { None, Text, Number, Date, Logical, DateTime };

KeyKind keyKind(const DbfField& field)
{
    switch (field.type) {
    case 'C':
    case 'V':
        return KeyKind::Text;
    case 'N':
    case 'F':
    case 'I':
    case 'Y':
        return KeyKind::Number;
    case 'B':
        return field.length == 8 ? KeyKind::Number : KeyKind::None;
    case 'D':
        return KeyKind::Date;
    case 'L':
        return KeyKind::Logical;
    case 'T':
        return KeyKind::DateTime;
    default:
        return KeyKind::None;
    }
}

// suffix scales the value: "e-4" for currency, which is stored in ten-thousandths.
template <typename T> void appendNumber(T value, std::string& out, const char* suffix = "")
{
    char buffer[64];
    char* end = std::to_chars(buffer, buffer + sizeof buffer - 8, value).ptr;
    end = std::copy(suffix, suffix + std::strlen(suffix), end);
    appendCanonicalDecimal(QByteArrayView(buffer, end - buffer), out);
}

// The key of a record's column as compared under kind, in out: "" for a blank value.
// False when the value cannot take part (characters that are no number).
bool keyOf(const DbfTable& table, const char* record, int field, KeyKind kind, std::string& out)
{
    out.clear();
    if (table.isNull(record, field))
        return true;
    const DbfField& f = table.fields()[field];
    const QByteArrayView bytes = table.fieldBytes(record, field);
    switch (f.type) {
    case 'C':
    case 'V':
        if (kind == KeyKind::Text) {
            const QByteArrayView used = trimmedRight(bytes);
            if (f.binary)
                out.append(used.data(), size_t(used.size()));
            else
                table.codePage().appendUtf8(used, out);
            return true;
        }
        [[fallthrough]];
    case 'N':
    case 'F': {
        const QByteArrayView core = trimmed(bytes);
        if (core.isEmpty())
            return true;
        if (!isNumericField(core))
            return false;
        appendCanonicalDecimal(core, out);
        return true;
    }
    case 'I': {
        qint32 value;
        std::memcpy(&value, bytes.data(), 4);
        appendNumber(qFromLittleEndian(value), out);
        return true;
    }
    case 'Y': {
        qint64 value;
        std::memcpy(&value, bytes.data(), 8);
        appendNumber(qFromLittleEndian(value), out, "e-4");
        return true;
    }
    case 'B': {
        double value;
        std::memcpy(&value, bytes.data(), 8);
        if (!std::isfinite(value))
            return false;
        appendNumber(value, out);
        return true;
    }
    default:
        break;
    }
    return false;
}

}  // namespace

struct TQuery::State {
    struct Column {
        QString name;
        QString table;
        bool right = false;
        int index = 0;
        // What Fields needs of it, found once: the left table's field, or -1 for a right-table
        // column (NULL in every row), and whether the field can be NULL at all.
        int leftField = -1;
        bool nullable = false;
    };

    std::unique_ptr<DbfTable> left;
    std::unique_ptr<DbfTable> right;
    QList<Column> columns;
    QHash<QString, int> columnByName;  // upper-case names, plain and qualified; the left table's first
    // The rows as Open checked and chose them; the files are not read again.
    std::unique_ptr<RecordStore> rows;
    qint64 current = -1;
    bool eof = true;

    void addColumns(const DbfTable& table, const QString& tableName, bool right)
    {
        for (int i = 0; i < table.fields().size(); ++i) {
            const QString& name = table.fields()[i].name;
            columns.append({name, tableName, right, i, right ? -1 : i, table.fields()[i].nullBit >= 0});
            columnByName.insert(
                tableName.toUpper() + QLatin1Char('.') + name.toUpper(), int(columns.size() - 1));
            if (!columnByName.contains(name.toUpper()))
                columnByName.insert(name.toUpper(), int(columns.size() - 1));
        }
    }

    void advance()
    {
        if (current + 1 >= rows->size()) {
            eof = true;  // stays on the last row, as a dataset does
            return;
        }
        ++current;
        eof = false;
    }
};

TQuery::TQuery() = default;
TQuery::~TQuery() = default;

namespace {

std::unique_ptr<DbfTable> openTable(const QString& folder, const QString& name, const DbfReadOptions& options)
{
    const QString path = DbfTable::findTableFile(folder, name);
    if (path.isEmpty())
        throw SourceError(
            QStringLiteral("Tabela %1 não encontrada na pasta %2").arg(name, printablePath(folder)),
            SourceErrorKind::MissingTable);
    return std::make_unique<DbfTable>(path, options);
}

int columnIndex(const DbfTable& table, const QString& tableName, const QString& column)
{
    const int index = table.fieldIndex(column);
    if (index < 0)
        throw SourceError(QStringLiteral("Campo %1 não encontrado na tabela %2 (%3)")
                              .arg(column, tableName, printablePath(table.path())),
            SourceErrorKind::MissingTable);
    return index;
}

QString describe(const DbfTable& table, const QString& tableName, int field)
{
    const DbfField& f = table.fields()[field];
    return QStringLiteral("%1.%2 (tipo %3)")
        .arg(tableName, printableText(f.name), QString(QLatin1Char(f.type)));
}

// How the two join columns compare: as their own kind, or a text and a number both as numbers.
// Dates, logicals and date-times compare by their text, blank when empty.
class JoinKey {
public:
    // The join column of one table.
    struct Side {
        const DbfTable* table;
        int field;
        int offset = 0;
        int length = 0;
        bool asStored = false;  // the key is the field's bytes without their trailing blanks
    };

    JoinKey(const DbfTable& leftTable, const SourceStatement& statement, const DbfTable& rightTable)
        : left {&leftTable, columnIndex(leftTable, statement.left, statement.leftKey)},
          right {&rightTable, columnIndex(rightTable, statement.right, statement.rightKey)}
    {
        const KeyKind leftKind = keyKind(leftTable.fields()[left.field]);
        const KeyKind rightKind = keyKind(rightTable.fields()[right.field]);
        kind_ = leftKind;
        if (leftKind != rightKind) {
            const bool textAndNumber = (leftKind == KeyKind::Text && rightKind == KeyKind::Number)
                || (leftKind == KeyKind::Number && rightKind == KeyKind::Text);
            kind_ = textAndNumber ? KeyKind::Number : KeyKind::None;
        }
        if (kind_ == KeyKind::None)
            throw SourceError(QStringLiteral("%1 não pode ser comparado com %2")
                                  .arg(describe(leftTable, statement.left, left.field),
                                      describe(rightTable, statement.right, right.field)),
                SourceErrorKind::UnsupportedFormat);
        // Two texts in one page that gives each byte a character of its own are equal exactly
        // when their bytes are: no need to decode them.
        const DbfField& l = leftTable.fields()[left.field];
        const DbfField& r = rightTable.fields()[right.field];
        rawText_ = kind_ == KeyKind::Text && leftKind == KeyKind::Text && !l.binary && !r.binary
            && leftTable.codePage().name() == rightTable.codePage().name()
            && leftTable.codePage().bytesIdentifyText();
        for (Side* side : {&left, &right}) {
            const DbfField& f = side->table->fields()[side->field];
            side->offset = f.offset;
            side->length = f.length;
            side->asStored = rawText_ && f.nullBit < 0 && f.varLengthBit < 0;
        }
    }

    // The key of a record's column: a view of the record's own bytes when they compare as they
    // are, else of out, where it is made; nullopt when the value cannot take part.
    std::optional<std::string_view> operator()(const Side& side, const char* record, std::string& out) const
    {
        if (side.asStored)
            return stored(side, record);
        return made(*side.table, record, side.field, out);
    }
    // The key of a side whose keys are its bytes as stored.
    static std::string_view stored(const Side& side, const char* record)
    {
        const QByteArrayView used = trimmedRight(QByteArrayView(record + side.offset, side.length));
        return std::string_view(used.data(), std::size_t(used.size()));
    }

    Side left;
    Side right;

private:
    Q_NEVER_INLINE std::optional<std::string_view> made(
        const DbfTable& table, const char* record, int field, std::string& out) const
    {
        if (rawText_) {
            if (table.isNull(record, field))
                return std::string_view();
            const QByteArrayView used = trimmedRight(table.fieldBytes(record, field));
            return std::string_view(used.data(), std::size_t(used.size()));
        }
        if (kind_ == KeyKind::Text || kind_ == KeyKind::Number) {
            if (!keyOf(table, record, field, kind_, out))
                return std::nullopt;
            return std::string_view(out);
        }
        out.clear();
        if (!table.isNull(record, field)) {
            const QString text = table.text(field, table.fieldBytes(record, field));
            if (!text.isEmpty())
                out = text.toStdString();
        }
        return std::string_view(out);
    }

    KeyKind kind_;
    bool rawText_ = false;
};

// Every record that is not deleted, each checked.
void keepAllRecords(DbfTable& table, RecordStore& rows)
{
    for (qint64 i = 0; i < table.recordCount(); ++i) {
        const char* record = table.record(i);
        table.checkRecord(record, i);
        if (!DbfTable::isDeleted(record))
            rows.append(record);
    }
}

// The join keys of every record of the right table that is not deleted, each checked.
KeySet loadKeys(DbfTable& right, const JoinKey& key)
{
    KeySet keys;
    keys.reserve(right.recordCount());
    std::string buffer;
    for (qint64 first = 0; first < right.recordCount();) {
        qint64 inMemory = 0;
        const char* record = right.records(first, inMemory);
        for (const qint64 end = first + inMemory; first < end; ++first, record += right.recordLength()) {
            right.checkRecord(record, first);
            if (DbfTable::isDeleted(record))
                continue;
            if (const std::optional<std::string_view> value = key(key.right, record, buffer))
                keys.insert(*value);
        }
    }
    return keys;
}

// The records of the left table whose key is not among keys, each checked. Keys are taken a
// batch at a time and their slots fetched ahead, so that the cache misses of the probes overlap
// instead of following one another. A batch stays within one read block, so its records, and
// the keys that are views of them, are still in memory when the orphans are kept.
// stored: the left keys are the records' own bytes (JoinKey::Side::asStored), which always take
// part; the loop then keeps no made keys and asks nothing per record.
template <bool stored>
void keepOrphans(DbfTable& left, const JoinKey& key, const KeySet& keys, RecordStore& rows)
{
    constexpr qint64 kBatch = 16;
    std::array<std::string, kBatch> madeKeys;
    std::array<std::string_view, kBatch> batchKeys;
    std::array<bool, kBatch> takesPart {};
    std::array<quint64, kBatch> hashes {};
    std::array<const char*, kBatch> batchRecords {};
    for (qint64 first = 0; first < left.recordCount();) {
        qint64 inMemory = 0;
        const char* block = left.records(first, inMemory);
        const qint64 end = first + std::min(kBatch, inMemory);
        int taken = 0;
        for (qint64 i = first; i < end; ++i) {
            const char* record = block + (i - first) * left.recordLength();
            left.checkRecord(record, i);
            if (DbfTable::isDeleted(record))
                continue;
            batchRecords[taken] = record;
            if constexpr (stored) {
                batchKeys[taken] = key.stored(key.left, record);
            } else {
                const std::optional<std::string_view> value = key(key.left, record, madeKeys[taken]);
                takesPart[taken] = value.has_value();
                if (!value) {
                    ++taken;
                    continue;
                }
                batchKeys[taken] = *value;
            }
            hashes[taken] = KeySet::hashOf(batchKeys[taken]);
            keys.prefetch(hashes[taken]);
            ++taken;
        }
        for (int j = 0; j < taken; ++j) {
            if ((!stored && !takesPart[j]) || !keys.contains(batchKeys[j], hashes[j]))
                rows.append(batchRecords[j]);
        }
        first = end;
    }
}

}  // namespace

void TQuery::checkTables() const
{
    const SourceStatement statement = parseSourceStatement(SQL.join(QLatin1Char('\n')));
    // A page given: choosing one from the contents would read records.
    const DbfReadOptions options {
        unmarkedCodePage.isEmpty() ? QByteArray(kUnmarkedTableCodePage) : unmarkedCodePage};
    openTable(DatabaseName, statement.left, options);
    if (!statement.right.isEmpty())
        openTable(DatabaseName, statement.right, options);
}

void TQuery::Open()
{
    Close();
    const SourceStatement statement = parseSourceStatement(SQL.join(QLatin1Char('\n')));
    auto state = std::make_unique<State>();
    const DbfReadOptions options {unmarkedCodePage};
    state->left = openTable(DatabaseName, statement.left, options);
    DbfTable& left = *state->left;
    state->addColumns(left, statement.left, false);
    state->rows = std::make_unique<RecordStore>(left.recordLength());

    if (statement.right.isEmpty()) {
        keepAllRecords(left, *state->rows);
    } else {
        state->right = openTable(DatabaseName, statement.right, options);
        DbfTable& right = *state->right;
        state->addColumns(right, statement.right, true);
        const JoinKey key(left, statement, right);
        const KeySet keys = loadKeys(right, key);
        if (key.left.asStored)
            keepOrphans<true>(left, key, keys, *state->rows);
        else
            keepOrphans<false>(left, key, keys, *state->rows);
        right.finishReading();
    }
    left.finishReading();

    state->advance();
    state_ = std::move(state);
}

void TQuery::Close() { state_.reset(); }

QList<TableCodePage> TQuery::codePages() const
{
    QList<TableCodePage> pages;
    if (!state_)
        return pages;
    for (const DbfTable* table : {state_->left.get(), state_->right.get()})
        if (table)
            pages.append({printablePath(QFileInfo(table->path()).fileName()),
                QString::fromLatin1(table->codePage().name()), table->codePageOrigin()});
    return pages;
}

TableFiles TQuery::files() const
{
    TableFiles files;
    if (!state_)
        return files;
    for (const DbfTable* table : {state_->left.get(), state_->right.get()})
        if (table)
            files.files_.append({table->path(), table->identityAtOpen()});
    return files;
}

void TableFiles::checkUnchanged() const
{
    for (const File& file : files_)
        DbfTable::checkUnchanged(file.path, file.identity);
}

bool TQuery::Active() const { return state_ != nullptr; }

int TQuery::RecordCount() const { return state_ ? int(state_->rows->size()) : 0; }

bool TQuery::Eof() const { return !state_ || state_->eof; }

void TQuery::Next()
{
    if (state_ && !state_->eof)
        state_->advance();
}

TField TQuery::FieldByName(const QString& name) const { return Fields(fieldIndex(name)); }

int TQuery::fieldIndex(const QString& name) const
{
    if (!state_)
        throw SourceError(
            QStringLiteral("A consulta de origem não está aberta (campo %1)").arg(printableText(name)),
            SourceErrorKind::ReadError);
    // Names usually come in upper case, as the tables have them: no conversion then.
    auto found = state_->columnByName.constFind(name);
    if (found == state_->columnByName.cend())
        found = state_->columnByName.constFind(name.toUpper().remove(QLatin1Char(' ')));
    if (found == state_->columnByName.cend())
        throw SourceError(
            QStringLiteral("Campo %1 não encontrado na consulta de origem").arg(printableText(name)),
            SourceErrorKind::MissingTable);
    return *found;
}

TField TQuery::Fields(int index) const
{
    TField field;
    Fields(std::span<const int>(&index, 1), std::span<TField>(&field, 1));
    return field;
}

void TQuery::Fields(std::span<const int> indexes, std::span<TField> fields) const
{
    Q_ASSERT(indexes.size() == fields.size());
    const State& state = *state_;  // const: no detaching of the column list
    const char* record = state.current >= 0 ? state.rows->at(state.current) : nullptr;
    const DbfTable* left = state.left.get();
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        const State::Column& column = state.columns[indexes[i]];
        TField& field = fields[i];
        field.name_ = &column.name;
        const bool value
            = column.leftField >= 0 && record && !(column.nullable && left->isNull(record, column.index));
        field.table_ = value ? left : nullptr;
        field.index_ = value ? column.index : -1;
        field.record_ = value ? record : nullptr;
    }
}

QStringList TQuery::fieldNames() const
{
    QStringList names;
    if (!state_)
        return names;
    for (const State::Column& c : state_->columns) {
        const bool shadowed = c.right && state_->left->fieldIndex(c.name) >= 0;
        names << (shadowed ? c.table + QLatin1Char('.') + c.name : c.name);
    }
    return names;
}

const QString& TField::FieldName() const
{
    static const QString none;
    return name_ ? *name_ : none;
}

QString TField::AsString() const
{
    return table_ ? table_->text(index_, table_->fieldBytes(record_, index_)) : QString();
}

namespace {

// target at size characters, its room kept: no call into QString when it already has them.
Q_ALWAYS_INLINE char16_t* resized(QString& target, qsizetype size)
{
    if (target.size() != size || !target.isDetached())
        target.resize(size);
    return reinterpret_cast<char16_t*>(target.data());
}

// count units of fill from out, four a store where there are four (the last store overlapping).
void fillUnits(char16_t* out, qsizetype count, char16_t fill)
{
    if (count < 4) {
        std::fill_n(out, count, fill);
        return;
    }
    const quint64 four = quint64(fill) * 0x0001000100010001;
    for (qsizetype i = 0; i < count - 4; i += 4)
        std::memcpy(out + i, &four, 8);
    std::memcpy(out + count - 4, &four, 8);
}

}  // namespace

void TField::readString(QString& target, qsizetype maxLength) const
{
    if (!table_) {
        resized(target, 0);
        return;
    }
    const QByteArrayView bytes = table_->fieldBytes(record_, index_);
    if (const std::optional<QByteArrayView> characters = table_->characterBytes(index_, bytes, maxLength)) {
        table_->decodeCharacters(index_, *characters, resized(target, characters->size()));
        return;
    }
    const QString text = table_->text(index_, bytes);
    const qsizetype length = std::min(text.size(), maxLength);
    std::copy_n(text.utf16(), length, resized(target, length));
}

void TField::readRightAligned(QString& target, qsizetype width, char16_t fill) const
{
    char16_t* out = resized(target, width);
    qsizetype length = 0;
    if (table_) {
        const QByteArrayView bytes = table_->fieldBytes(record_, index_);
        if (const std::optional<QByteArrayView> characters = table_->characterBytes(index_, bytes, width)) {
            length = characters->size();
            table_->decodeCharacters(index_, *characters, out + (width - length));
        } else {
            const QString text = table_->text(index_, bytes);
            length = std::min(text.size(), width);
            std::copy_n(text.utf16(), length, out + (width - length));
        }
    }
    fillUnits(out, width - length, fill);
}

std::optional<qint32> TField::asPlainInteger() const
{
    return table_ ? table_->plainInteger(record_, index_) : std::nullopt;
}

QDate TField::AsDateTime() const
{
    const QDate value = table_ ? table_->date(record_, index_) : QDate();
    return value.isValid() ? value : dateScaleZero();
}
