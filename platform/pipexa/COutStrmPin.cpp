/*
 * Wraps the pin as a decoder's output: the decoder puts results and sets the end flag, and the
 * source takes them and hands spent ones back for freeing.
 */
#include "platform/pipexa/COutStrmPin.h"

#include <new>

COutStrmPin* COutStrmPin::createInstance(int capacity) { return new (std::nothrow) COutStrmPin(capacity); }

void COutStrmPin::destroyInstance(COutStrmPin** pin) {
    if (!pin)
        return;
    delete *pin;
    *pin = nullptr;
}

void COutStrmPin::giveBack(CBufferElem* elem) { freeBufferElem(&elem); }

int COutStrmPin::isAtEnd() const {
    std::lock_guard<std::mutex> g(lock_);
    // True only once the end flag is set and every queued element has been taken.
    return end_ && queue_.empty();
}

void COutStrmPin::take(CBufferElem** elem) {
    if (elem)
        *elem = pop();
}

void COutStrmPin::setEnd(bool end) {
    std::lock_guard<std::mutex> g(lock_);
    end_ = end;
}

void COutStrmPin::reset() {
    clear();
    setEnd(false);
}
