/*
 * Pointer array in a malloc block sized exactly to its count: new slots start null, and a failed
 * reallocation leaves everything unchanged.
 */
#include "player/ui/CPtrArray.h"

#include <cstdlib>

CPtrArray::~CPtrArray() { std::free(items_); }

void CPtrArray::resize(int n)
{
    if (n < 0)
        n = 0;
    if (n == 0) {
        std::free(items_);
        items_ = nullptr;
        count_ = 0;
        return;
    }
    void** grown = static_cast<void**>(std::realloc(items_, static_cast<size_t>(n) * sizeof(void*)));
    if (!grown)
        return;   // out of memory: the array stays as it was
    for (int i = count_; i < n; ++i)
        grown[i] = nullptr;
    items_ = grown;
    count_ = n;
}

void* CPtrArray::get(int i) const { return i >= 0 && i < count_ ? items_[i] : nullptr; }

void CPtrArray::append(void* item)
{
    const int before = count_;
    resize(count_ + 1);
    // A failed resize leaves count_ as it was, so the item is not written.
    if (count_ == before + 1)
        items_[before] = item;
}
