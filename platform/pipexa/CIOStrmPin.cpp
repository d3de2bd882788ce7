/*
 * Implements the bounded pin queue and the element helpers: elements get zeroed padding, pass
 * between owners by pointer, are queued under lock_ by push() and pop(), and are freed outside the
 * lock whenever the pin drops or discards them.
 */
#include "platform/pipexa/CIOStrmPin.h"

#include <cstring>
#include <memory>
#include <new>

// A capacity of zero or less becomes 1, so push() can always queue at least one element.
CIOStrmPin::CIOStrmPin(int capacity) : capacity_(capacity > 0 ? capacity : 1) {}

CIOStrmPin::~CIOStrmPin() { clear(); }

int CIOStrmPin::allocateBufferElem(CBufferElem** elem, int size) {
    if (!elem)
        return -1;
    *elem = nullptr;
    // The bound keeps size plus kPadding within int range, e.g. 2147483583 plus 64 is exactly
    // 0x7fffffff.
    if (size < 0 || size > 0x7fffffff - CBufferElem::kPadding)
        return -1;
    // Elements leave through a pointer (the interface hands them out), so only they are raw.
    std::unique_ptr<CBufferElem> e(new (std::nothrow) CBufferElem());
    if (!e)
        return -1;
    e->data_.reset(new (std::nothrow) unsigned char[static_cast<size_t>(size) + CBufferElem::kPadding]);
    if (!e->data_)
        return -1;
    // Only the padding past size is zeroed; the data bytes are left for the caller to fill.
    std::memset(e->data_.get() + size, 0, CBufferElem::kPadding);
    e->capacity_ = size;
    e->size_ = size;
    *elem = e.release();
    return 0;
}

int CIOStrmPin::allocatePictureElem(CBufferElem** elem, int size, std::unique_ptr<CBufferElem::Picture> picture) {
    if (!elem)
        return -1;
    *elem = nullptr;
    if (!picture || size < 0 || size > 0x7fffffff - CBufferElem::kPadding)
        return -1;
    std::unique_ptr<CBufferElem> e(new (std::nothrow) CBufferElem());
    if (!e)
        return -1;
    e->picture_ = std::move(picture);
    e->capacity_ = size;
    e->size_ = size;
    *elem = e.release();
    return 0;
}

void CIOStrmPin::getData(CBufferElem* elem, unsigned char** data, int* size) {
    // For a deferred picture, data() makes its bytes here on the first call.
    if (data)
        *data = elem ? elem->data() : nullptr;
    if (size)
        *size = elem ? elem->size_ : 0;
}

void CIOStrmPin::getDesc(CBufferElem* elem, CVidStreamPayloadDesc** desc) {
    if (desc)
        *desc = elem ? &elem->desc_ : nullptr;
}

int CIOStrmPin::freeBufferElem(CBufferElem** elem) {
    if (!elem)
        return -1;
    delete *elem;
    *elem = nullptr;
    return 0;
}

std::vector<unsigned char> CIOStrmPin::takeData(CBufferElem** elem) {
    std::vector<unsigned char> bytes;
    if (!elem || !*elem)
        return bytes;
    unsigned char* data = nullptr;
    int size = 0;
    getData(*elem, &data, &size);
    if (data && size > 0)
        bytes.assign(data, data + size);
    // Frees the element and nulls the caller's pointer even when it held no bytes.
    freeBufferElem(elem);
    return bytes;
}

int CIOStrmPin::getCount() const {
    std::lock_guard<std::mutex> g(lock_);
    return static_cast<int>(queue_.size());
}

int CIOStrmPin::push(CBufferElem* elem) {
    if (!elem)
        return -1;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (static_cast<int>(queue_.size()) < capacity_) {
            queue_.push_back(elem);
            return 0;
        }
    }
    // The full case frees the element only after the lock is released, so nothing is freed under
    // lock_.
    freeBufferElem(&elem);
    return 1;
}

CBufferElem* CIOStrmPin::pop() {
    std::lock_guard<std::mutex> g(lock_);
    if (queue_.empty())
        return nullptr;
    CBufferElem* e = queue_.front();
    queue_.pop_front();
    return e;
}

void CIOStrmPin::clear() {
    std::deque<CBufferElem*> old;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Swapping the queue out under the lock and freeing afterwards keeps the lock held only
        // for the queue step.
        old.swap(queue_);
    }
    for (CBufferElem* e : old)
        freeBufferElem(&e);
}
