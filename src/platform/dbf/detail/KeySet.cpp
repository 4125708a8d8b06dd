/*
 * Rebuilds the slot table at double size, at least 1024, reinserting each used slot by linear
 * probing; the arena's key bytes stay in place.
 */
#include "platform/dbf/detail/KeySet.h"

#include <algorithm>

namespace dbf_detail {

void KeySet::grow()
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

}  // namespace dbf_detail
