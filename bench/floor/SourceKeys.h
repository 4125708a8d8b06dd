/*
 * Reads two dBASE tables from a folder through read-only memory maps and yields the live
 * prescriptions whose client code has no live client, as fixed-width keys ready to be bound or
 * packed. MappedTable parses the header once and then hands out raw record pointers and field
 * positions. trimmedRight turns a field into a view without its padding, CodeSet holds views of
 * every live client code, and codeOf and numberOf convert text fields. readOrphans ties them
 * together: it scans the client table fully into the set before walking the prescription table,
 * and both maps must stay alive while views into them are in use.
 */
#pragma once

// The least reading of the source a floor can do: both tables mapped, the five fields found by
// their offsets, the live client codes in one flat hash set, and the orphans' keys converted
// as the run converts them, bytes kept as the tables hold them (Windows-1252, one byte a
// character). Only what the generated stores hold is understood: N codes that are plain whole
// numbers, C texts, D dates; anything else is an error.

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace floor_source {

// client, doctor and date are fixed-width and carry no terminating NUL, and only the first
// treatmentLength bytes of treatment are set; year, month and day repeat date as numbers so an
// engine date can be built without parsing again.
struct OrphanKey {
    std::int32_t number;
    char client[8];
    char doctor[8];
    char date[10];  // YYYY-MM-DD
    std::uint8_t treatmentLength;
    char treatment[60];
    unsigned year, month, day;
};

class MappedTable {
public:
    // Maps the whole file and reads the dBASE header: record count at byte 4, header length at
    // byte 8, record length at byte 10, then 32-byte field descriptors from byte 32 up to the 0x0D
    // terminator.
    explicit MappedTable(const std::string& path)
    {
        const int fd = open(path.c_str(), O_RDONLY);
        struct stat info { };
        if (fd < 0 || fstat(fd, &info) != 0 || info.st_size < 32)
            throw std::runtime_error("cannot read " + path);
        size_ = std::size_t(info.st_size);
        // The mapping stays valid after the descriptor is closed, so the file handle is not kept.
        data_ = static_cast<const unsigned char*>(mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0));
        close(fd);
        if (data_ == MAP_FAILED)
            throw std::runtime_error("cannot map " + path);
        madvise(const_cast<unsigned char*>(data_), size_, MADV_SEQUENTIAL);
        std::uint32_t count;
        std::uint16_t headerLength, recordLength;
        std::memcpy(&count, data_ + 4, 4);
        std::memcpy(&headerLength, data_ + 8, 2);
        std::memcpy(&recordLength, data_ + 10, 2);
        header_ = headerLength;
        record_ = recordLength;
        // The header's count is capped by the records the file really holds, so record(i) for any
        // i below count() stays inside the map; e.g. a header claiming 1000 records with room for
        // only 998 gives 998.
        const std::size_t present = size_ > header_ ? (size_ - header_) / record_ : 0;
        count_ = count < present ? count : present;
        // Offsets start at 1 because byte 0 of every record is the deletion flag that live()
        // tests; each field follows the previous one, so offsets are running sums of the lengths
        // at descriptor byte 16.
        unsigned offset = 1;
        for (std::size_t at = 32; at + 32 <= header_ && data_[at] != 0x0D; at += 32) {
            const char* name = reinterpret_cast<const char*>(data_ + at);
            fields_.push_back(
                {std::string(name, strnlen(name, 11)), char(data_[at + 11]), offset, data_[at + 16]});
            offset += data_[at + 16];
        }
    }
    ~MappedTable() { munmap(const_cast<unsigned char*>(data_), size_); }
    MappedTable(const MappedTable&) = delete;
    MappedTable& operator=(const MappedTable&) = delete;

    struct Field {
        std::string name;
        char type;
        unsigned offset, length;
    };

    // Both name and type must match, so a field of the right name but another type is reported as
    // missing; this is how a store of another shape becomes an error.
    const Field& field(const char* name, char type) const
    {
        for (const Field& f : fields_)
            if (f.name == name && f.type == type)
                return f;
        throw std::runtime_error(std::string("no field ") + name);
    }
    std::size_t count() const { return count_; }
    // No bounds check: i must be below count().
    const char* record(std::size_t i) const
    {
        return reinterpret_cast<const char*>(data_ + header_ + i * record_);
    }
    // A record whose flag byte is '*' is deleted.
    static bool live(const char* record) { return record[0] != '*'; }

private:
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0, header_ = 0, record_ = 0, count_ = 0;
    std::vector<Field> fields_;
};

// Without the blanks and NULs that pad a character field.
inline std::string_view trimmedRight(const char* bytes, unsigned length)
{
    // Only trailing padding goes; leading blanks stay part of the value.
    while (length > 0 && (bytes[length - 1] == ' ' || bytes[length - 1] == '\0'))
        --length;
    return {bytes, length};
}

// Open addressing over views into the mapped client table.
class CodeSet {
public:
    // Capacity is the least power of two, at least 16, that reaches twice expected, so with no
    // more than expected distinct codes the table stays at most half full and both probe loops
    // meet an empty slot; e.g. 1000 expected gives 2048 slots, and mask_ 2047 replaces a modulo.
    explicit CodeSet(std::size_t expected)
    {
        std::size_t capacity = 16;
        while (capacity < 2 * expected)
            capacity *= 2;
        slots_.resize(capacity);
        mask_ = capacity - 1;
    }
    void insert(std::string_view code)
    {
        for (std::size_t i = hash(code) & mask_;; i = (i + 1) & mask_) {
            // An empty slot is a default view with a null data pointer; views into the map are
            // never null, even for an empty code, so an all-blank client code is stored like any
            // other.
            if (slots_[i].data() == nullptr) {
                slots_[i] = code;
                return;
            }
            // A code already present is kept once.
            if (slots_[i] == code)
                return;
        }
    }
    bool contains(std::string_view code) const
    {
        for (std::size_t i = hash(code) & mask_;; i = (i + 1) & mask_) {
            if (slots_[i].data() == nullptr)
                return false;
            if (slots_[i] == code)
                return true;
        }
    }

private:
    // FNV-1a over the bytes, then the high bits folded down, since only the low bits survive the
    // mask.
    static std::size_t hash(std::string_view text)
    {
        std::uint64_t h = 1469598103934665603ull;
        for (unsigned char c : text)
            h = (h ^ c) * 1099511628211ull;
        return std::size_t(h ^ (h >> 29));
    }
    // Views into the caller's mapped table, which must outlive the set.
    std::vector<std::string_view> slots_;
    std::size_t mask_ = 0;
};

// The first 8 bytes, zeros in front up to 8.
inline void codeOf(std::string_view text, char out[8])
{
    // e.g. "123" becomes "00000123", "1234567890" keeps "12345678", and an empty text gives eight
    // zeros.
    const std::size_t used = text.size() < 8 ? text.size() : 8;
    std::memset(out, '0', 8 - used);
    std::memcpy(out + 8 - used, text.data(), used);
}

// A whole number in range, or 0.
inline std::int32_t numberOf(std::string_view text)
{
    // Leading blanks and one sign are accepted; any other character, more than ten digits, or a
    // value outside int32 gives 0, e.g. " -42" gives -42 while "3000000000" and "12a" give 0. Ten
    // digits always fit in int64, so the accumulation cannot overflow.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 10)
        return 0;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    value = negative ? -value : value;
    return value < INT32_MIN || value > INT32_MAX ? 0 : std::int32_t(value);
}

// The orphans of folder, in the order of FTMOD01. The tables' file names are upper case, as
// the generated stores write them.
inline std::vector<OrphanKey> readOrphans(const std::string& folder)
{
    const MappedTable clients(folder + "/FTCLI01.DBF");
    const MappedTable prescriptions(folder + "/FTMOD01.DBF");
    const MappedTable::Field& code = clients.field("COD_CLI", 'C');
    // Sized by every client record, deleted ones included, so the inserts never exceed the
    // capacity the set was built for.
    CodeSet live(clients.count());
    for (std::size_t i = 0; i < clients.count(); ++i) {
        const char* r = clients.record(i);
        if (MappedTable::live(r))
            live.insert(trimmedRight(r + code.offset, code.length));
    }
    // Each lookup throws when the store lacks the field, before any key is built.
    const MappedTable::Field& number = prescriptions.field("COD_GER", 'N');
    const MappedTable::Field& client = prescriptions.field("FT01CLI", 'C');
    const MappedTable::Field& doctor = prescriptions.field("COD_VEN", 'C');
    const MappedTable::Field& date = prescriptions.field("FT01ULTBA", 'D');
    const MappedTable::Field& treatment = prescriptions.field("FT01LEN", 'C');
    std::vector<OrphanKey> keys;
    // Only a capacity hint; the vector grows past it when more than half the prescriptions are
    // orphans.
    keys.reserve(prescriptions.count() / 2);
    for (std::size_t i = 0; i < prescriptions.count(); ++i) {
        const char* r = prescriptions.record(i);
        if (!MappedTable::live(r))
            continue;
        const std::string_view clientCode = trimmedRight(r + client.offset, client.length);
        // Both sides are compared trimmed, so trailing blanks or NULs alone do not make a
        // prescription an orphan.
        if (live.contains(clientCode))
            continue;
        OrphanKey& key = keys.emplace_back();
        key.number = numberOf(trimmedRight(r + number.offset, number.length));
        codeOf(clientCode, key.client);
        codeOf(trimmedRight(r + doctor.offset, doctor.length), key.doctor);
        const char* d = r + date.offset;
        if (trimmedRight(d, 8).empty()) {
            std::memcpy(key.date, "1899-12-30", 10);  // an empty date: day zero of the date scale
            key.year = 1899, key.month = 12, key.day = 30;
        } else {
            // A D field holds eight ASCII digits, year in bytes 0 to 3, month in 4 and 5, day in 6
            // and 7; they are copied with dashes between and also turned into numbers, without
            // checking that they are digits.
            std::memcpy(key.date, d, 4);
            key.date[4] = '-';
            std::memcpy(key.date + 5, d + 4, 2);
            key.date[7] = '-';
            std::memcpy(key.date + 8, d + 6, 2);
            key.year = unsigned((d[0] - '0') * 1000 + (d[1] - '0') * 100 + (d[2] - '0') * 10 + (d[3] - '0'));
            key.month = unsigned((d[4] - '0') * 10 + (d[5] - '0'));
            key.day = unsigned((d[6] - '0') * 10 + (d[7] - '0'));
        }
        const std::string_view text = trimmedRight(r + treatment.offset, treatment.length);
        // A longer treatment is cut to the 60 bytes the key holds.
        key.treatmentLength = std::uint8_t(text.size() < 60 ? text.size() : 60);
        std::memcpy(key.treatment, text.data(), key.treatmentLength);
    }
    return keys;
}

}  // namespace floor_source
