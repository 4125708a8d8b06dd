#include "platform/dbf/TQuery.h"

#include <QFileInfo>

#include "platform/Error.h"
#include "platform/FormatSettings.h"
#include "platform/dbf/DbfTable.h"
#include "platform/dbf/DbfText.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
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

namespace {

struct Statement {
    QString left;
    QString right;  // empty for the plain select
    QString leftKey;
    QString rightKey;
};

Statement parseStatement(const QString& text)
{
    const auto unsupported = [&] {
        return SourceError(QStringLiteral("Comando não suportado pela leitura das tabelas dBase: %1")
                               .arg(printableText(text.simplified())));
    };
    static const QString name = QStringLiteral("([A-Za-z_][A-Za-z0-9_]*)");
    static const QRegularExpression plain(
        QStringLiteral("^\\s*SELECT\\s+\\*\\s+FROM\\s+%1\\s*;?\\s*$").arg(name),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression antiJoin(
        QStringLiteral(
            "^\\s*SELECT\\s+\\*\\s+FROM\\s+%1\\s+LEFT\\s+(?:OUTER\\s+)?JOIN\\s+%1\\s+ON\\s+%1\\s*\\.\\s*%1"
            "\\s*=\\s*%1\\s*\\.\\s*%1\\s+WHERE\\s+%1\\s*\\.\\s*%1\\s+IS\\s+NULL\\s*;?\\s*$")
            .arg(name),
        QRegularExpression::CaseInsensitiveOption);

    if (const auto match = plain.match(text); match.hasMatch())
        return {match.captured(1), {}, {}, {}};
    const auto match = antiJoin.match(text);
    if (!match.hasMatch())
        throw unsupported();

    const auto same
        = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; };
    Statement statement {match.captured(1), match.captured(2), {}, {}};
    if (same(statement.left, statement.right))
        throw unsupported();
    for (const int side : {3, 5}) {
        const QString table = match.captured(side);
        const QString column = match.captured(side + 1);
        if (same(table, statement.left) && statement.leftKey.isEmpty())
            statement.leftKey = column;
        else if (same(table, statement.right) && statement.rightKey.isEmpty())
            statement.rightKey = column;
        else
            throw unsupported();
    }
    // Only the right table's join column tells orphans apart: another column may be NULL in a
    // matched row too.
    if (!same(match.captured(7), statement.right) || !same(match.captured(8), statement.rightKey))
        throw unsupported();
    return statement;
}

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

// Copies of the records a query yields, in chunks so that growing never moves them: the
// fields handed out point into them.
class RecordStore {
public:
    explicit RecordStore(int recordLength)
        : recordLength_(recordLength), perChunk_(std::max<qint64>(1, kChunkBytes / recordLength))
    {
    }

    qint64 size() const { return count_; }

    void append(const char* record)
    {
        if (count_ == qint64(chunks_.size()) * perChunk_)
            chunks_.push_back(std::make_unique_for_overwrite<char[]>(size_t(perChunk_ * recordLength_)));
        std::memcpy(slot(count_), record, size_t(recordLength_));
        ++count_;
    }

    const char* at(qint64 index) const { return slot(index); }

private:
    static constexpr qint64 kChunkBytes = 1024 * 1024;

    char* slot(qint64 index) const
    {
        return chunks_[size_t(index / perChunk_)].get() + (index % perChunk_) * recordLength_;
    }

    qint64 recordLength_;
    qint64 perChunk_;
    std::vector<std::unique_ptr<char[]>> chunks_;
    qint64 count_ = 0;
};

}  // namespace

struct TQuery::State {
    struct Column {
        QString name;
        QString table;
        bool right = false;
        int index = 0;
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
            columns.append({name, tableName, right, i});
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
            QStringLiteral("Tabela %1 não encontrada na pasta %2").arg(name, printablePath(folder)));
    return std::make_unique<DbfTable>(path, options);
}

int columnIndex(const DbfTable& table, const QString& tableName, const QString& column)
{
    const int index = table.fieldIndex(column);
    if (index < 0)
        throw SourceError(QStringLiteral("Campo %1 não encontrado na tabela %2 (%3)")
                              .arg(column, tableName, printablePath(table.path())));
    return index;
}

QString describe(const DbfTable& table, const QString& tableName, int field)
{
    const DbfField& f = table.fields()[field];
    return QStringLiteral("%1.%2 (tipo %3)")
        .arg(tableName, printableText(f.name), QString(QLatin1Char(f.type)));
}

// The join keys of the right table: an open-addressing table of hashes over one block of key
// bytes. Most probes of the left table miss; comparing the stored hash first keeps a miss to
// one cache line, which is what bounds the speed of the anti-join.
class KeySet {
public:
    void reserve(qint64 count)
    {
        while (qint64(slots_.size()) < count * 2)
            grow();
    }

    void insert(std::string_view key)
    {
        if ((count_ + 1) * 2 > slots_.size())
            grow();
        const quint64 hash = hashOf(key);
        size_t i = hash & (slots_.size() - 1);
        for (; slots_[i].hash != 0; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i].hash == hash && textOf(slots_[i]) == key)
                return;
        }
        slots_[i] = {hash, quint32(arena_.size()), quint32(key.size())};
        arena_.append(key);
        ++count_;
    }

    // hash: hashOf(key).
    bool contains(std::string_view key, quint64 hash) const
    {
        if (slots_.empty())
            return false;
        for (size_t i = hash & (slots_.size() - 1); slots_[i].hash != 0; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i].hash == hash && textOf(slots_[i]) == key)
                return true;
        }
        return false;
    }

    void prefetch(quint64 hash) const
    {
#if defined(__GNUC__) || defined(__clang__)
        if (!slots_.empty())
            __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
#else
        Q_UNUSED(hash);
#endif
    }

    static quint64 hashOf(std::string_view key)
    {
        // A free slot is marked by hash 0, so no key may hash to it.
        return std::hash<std::string_view> {}(key) | 1;
    }

private:
    struct Slot {
        quint64 hash = 0;  // 0: free
        quint32 offset = 0;
        quint32 length = 0;
    };

    std::string_view textOf(const Slot& slot) const
    {
        return std::string_view(arena_).substr(slot.offset, slot.length);
    }

    void grow()
    {
        std::vector<Slot> old(std::max<size_t>(1024, slots_.size() * 2));
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.hash == 0)
                continue;
            size_t i = slot.hash & (slots_.size() - 1);
            while (slots_[i].hash != 0)
                i = (i + 1) & (slots_.size() - 1);
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::string arena_;
    size_t count_ = 0;
};

}  // namespace

void TQuery::Open()
{
    Close();
    const Statement statement = parseStatement(SQL.join(QLatin1Char('\n')));
    auto state = std::make_unique<State>();
    const DbfReadOptions options {UnmarkedCodePage};
    state->left = openTable(DatabaseName, statement.left, options);
    DbfTable& left = *state->left;
    state->addColumns(left, statement.left, false);
    state->rows = std::make_unique<RecordStore>(left.recordLength());
    RecordStore& rows = *state->rows;

    if (statement.right.isEmpty()) {
        for (qint64 i = 0; i < left.recordCount(); ++i) {
            const char* record = left.record(i);
            left.checkRecord(record, i);
            if (!DbfTable::isDeleted(record))
                rows.append(record);
        }
    } else {
        state->right = openTable(DatabaseName, statement.right, options);
        DbfTable& right = *state->right;
        state->addColumns(right, statement.right, true);

        const int leftKey = columnIndex(left, statement.left, statement.leftKey);
        const int rightKey = columnIndex(right, statement.right, statement.rightKey);
        const KeyKind leftKind = keyKind(left.fields()[leftKey]);
        const KeyKind rightKind = keyKind(right.fields()[rightKey]);
        KeyKind kind = leftKind;
        if (leftKind != rightKind) {
            const bool textAndNumber = (leftKind == KeyKind::Text && rightKind == KeyKind::Number)
                || (leftKind == KeyKind::Number && rightKind == KeyKind::Text);
            kind = textAndNumber ? KeyKind::Number : KeyKind::None;
        }
        if (kind == KeyKind::None)
            throw SourceError(QStringLiteral("%1 não pode ser comparado com %2")
                                  .arg(describe(left, statement.left, leftKey),
                                      describe(right, statement.right, rightKey)));

        // Dates, logicals and date-times compare by their text, blank when empty.
        const auto key = [kind](const DbfTable& table, const char* record, int field, std::string& out) {
            if (kind == KeyKind::Text || kind == KeyKind::Number)
                return keyOf(table, record, field, kind, out);
            out.clear();
            if (table.isNull(record, field))
                return true;
            const QString text = table.text(field, table.fieldBytes(record, field));
            if (!text.isEmpty())
                out = text.toStdString();
            return true;
        };

        KeySet keys;
        keys.reserve(right.recordCount());
        std::string buffer;
        for (qint64 i = 0; i < right.recordCount(); ++i) {
            const char* record = right.record(i);
            right.checkRecord(record, i);
            if (!DbfTable::isDeleted(record) && key(right, record, rightKey, buffer))
                keys.insert(buffer);
        }
        // Keys are taken a batch at a time and their slots fetched ahead, so that the cache
        // misses of the probes overlap instead of following one another. A batch stays within
        // one read block, so its records are still in memory when the orphans are kept.
        constexpr qint64 kBatch = 16;
        std::array<std::string, kBatch> batchKeys;
        std::array<quint64, kBatch> hashes {};
        std::array<const char*, kBatch> batchRecords {};
        std::array<bool, kBatch> keyed {};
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
                keyed[taken] = key(left, record, leftKey, batchKeys[taken]);
                if (keyed[taken]) {
                    hashes[taken] = KeySet::hashOf(batchKeys[taken]);
                    keys.prefetch(hashes[taken]);
                }
                ++taken;
            }
            for (int j = 0; j < taken; ++j) {
                if (!keyed[j] || !keys.contains(batchKeys[j], hashes[j]))
                    rows.append(batchRecords[j]);
            }
            first = end;
        }
        right.finishReading();
    }
    left.finishReading();

    state->advance();
    state_ = std::move(state);
}

void TQuery::Close() { state_.reset(); }

QStringList TQuery::CodePages() const
{
    QStringList pages;
    if (!state_)
        return pages;
    for (const DbfTable* table : {state_->left.get(), state_->right.get()})
        if (table)
            pages << QStringLiteral("%1: %2 (%3)")
                         .arg(printablePath(QFileInfo(table->path()).fileName()),
                             QString::fromLatin1(table->codePage().name()), table->codePageOrigin());
    return pages;
}

bool TQuery::Active() const { return state_ != nullptr; }

int TQuery::RecordCount() const { return state_ ? int(state_->rows->size()) : 0; }

bool TQuery::Eof() const { return !state_ || state_->eof; }

void TQuery::Next()
{
    if (state_ && !state_->eof)
        state_->advance();
}

TField TQuery::FieldByName(const QString& name) const
{
    if (!state_)
        throw SourceError(
            QStringLiteral("A consulta de origem não está aberta (campo %1)").arg(printableText(name)));
    // Names usually come in upper case, as the tables have them: no conversion then.
    auto found = state_->columnByName.constFind(name);
    if (found == state_->columnByName.cend())
        found = state_->columnByName.constFind(name.toUpper().remove(QLatin1Char(' ')));
    if (found == state_->columnByName.cend())
        throw SourceError(
            QStringLiteral("Campo %1 não encontrado na consulta de origem").arg(printableText(name)));

    const State::Column& column = state_->columns[*found];
    TField field;
    field.name_ = column.name;
    if (!column.right && state_->current >= 0) {
        const char* record = state_->rows->at(state_->current);
        if (!state_->left->isNull(record, column.index)) {
            field.table_ = state_->left.get();
            field.index_ = column.index;
            field.record_ = record;
        }
    }
    return field;
}

QStringList TQuery::FieldNames() const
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

QString TField::AsString() const
{
    return table_ ? table_->text(index_, table_->fieldBytes(record_, index_)) : QString();
}

QDate TField::AsDateTime() const
{
    const QDate value = table_ ? table_->date(index_, table_->fieldBytes(record_, index_)) : QDate();
    return value.isValid() ? value : dateScaleZero();
}
