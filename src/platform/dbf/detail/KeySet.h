#pragma once

// Internal to the source query: the set of join keys of the right-hand table.

#include <QtEndian>
#include <QtGlobal>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace dbf_detail {

// The join keys of the right table: an open-addressing table of hashes over one block of key
// bytes. Most probes of the left table miss; comparing the stored hash first keeps a miss to
// one cache line, which is what bounds the speed of the anti-join.
class KeySet {
public:
    // Room for count keys without growing.
    void reserve(qint64 count)
    {
        std::size_t size = 1024;
        while (qint64(size) < count * 2)
            size *= 2;
        if (count_ == 0 && slots_.size() < size)
            slots_.assign(size, Slot {});  // at once, not doubling and moving nothing each time
        while (slots_.size() < size)
            grow();
    }

    void insert(std::string_view key)
    {
        if ((count_ + 1) * 2 > slots_.size())
            grow();
        const quint64 hash = hashOf(key);
        size_t i = hash & (slots_.size() - 1);
        for (; slots_[i].hash != 0; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i].hash == hash && holds(slots_[i], key))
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
            if (slots_[i].hash == hash && holds(slots_[i], key))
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
        // Eight bytes at a time with a multiply each, then mixed so that the low bits the table
        // indexes by depend on every byte: a key is a code of a few bytes, hashed for every
        // record of both tables.
        constexpr quint64 kMultiplier = 0x9E3779B97F4A7C15;
        quint64 hash = quint64(key.size()) * kMultiplier;
        const char* data = key.data();
        const char* const end = data + key.size();
        for (; end - data > 8; data += 8)
            hash = (hash ^ qFromLittleEndian<quint64>(data)) * kMultiplier;
        // The last one to eight bytes in at most two loads, none outside the key: the last eight
        // of a longer key (some read twice), or two overlapping halves, or the first, middle
        // and last of one to three bytes.
        const std::size_t left = std::size_t(end - data);
        quint64 word = 0;
        if (key.size() >= 8) {
            word = qFromLittleEndian<quint64>(end - 8);
        } else if (left >= 4) {
            word = qFromLittleEndian<quint32>(data)
                | quint64(qFromLittleEndian<quint32>(end - 4)) << 8 * (left - 4);
        } else if (left > 0) {
            word = quint64(uchar(data[0])) | quint64(uchar(data[left / 2])) << 8 * (left / 2)
                | quint64(uchar(end[-1])) << 8 * (left - 1);
        }
        if (left > 0)
            hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 32;
        hash *= 0xD6E8FEB86659FD93;
        hash ^= hash >> 32;
        // A free slot is marked by hash 0, so no key may hash to it.
        return hash | 1;
    }

private:
    struct Slot {
        quint64 hash = 0;  // 0: free
        quint32 offset = 0;
        quint32 length = 0;
    };

    // Whether slot's key is key. The hashes are equal already, so this mostly confirms a match:
    // a short key in at most two loads a side, none outside either key, as in hashOf.
    bool holds(const Slot& slot, std::string_view key) const
    {
        const std::size_t size = key.size();
        if (slot.length != size)
            return false;
        const char* a = arena_.data() + slot.offset;
        const char* b = key.data();
        if (size > 8)
            return std::memcmp(a, b, size) == 0;
        if (size >= 4)
            return qFromUnaligned<quint32>(a) == qFromUnaligned<quint32>(b)
                && qFromUnaligned<quint32>(a + size - 4) == qFromUnaligned<quint32>(b + size - 4);
        return size == 0 || (a[0] == b[0] && a[size / 2] == b[size / 2] && a[size - 1] == b[size - 1]);
    }

    void grow();

    std::vector<Slot> slots_;
    std::string arena_;
    size_t count_ = 0;
};

}  // namespace dbf_detail
