/*
 * Destroys the bitmaps held in a slot array once each, sparing any that a new set keeps, before
 * the slots are emptied or overwritten.
 */
#include "player/ui/COwnedBitmaps.h"

#include "player/ui/CBitmap.h"

#include <algorithm>

namespace {

bool contains(CBitmap* const* held, int count, const CBitmap* bitmap)
{
    return std::find(held, held + count, bitmap) != held + count;
}

} // namespace

void destroyOwnedBitmaps(CBitmap** held, int count)
{
    for (int i = 0; i < count; ++i) {
        CBitmap* b = held[i];
        // Only the first slot holding a pointer destroys it, so a bitmap in slots 0 and 2 goes
        // once.
        if (b && !contains(held, i, b))
            CBitmap::destroy(b);
    }
    std::fill(held, held + count, nullptr);
}

void replaceOwnedBitmaps(CBitmap** held, CBitmap* const* fresh, int count)
{
    for (int i = 0; i < count; ++i) {
        CBitmap* b = held[i];
        if (b && !contains(held, i, b) && !contains(fresh, count, b))
            CBitmap::destroy(b);
    }
    std::copy(fresh, fresh + count, held);
}
