#pragma once

// Internal to the source query: the records it yields, copied out of the file's read blocks.

#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace dbf_detail {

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

}  // namespace dbf_detail
