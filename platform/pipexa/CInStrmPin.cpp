/*
 * Wraps the pin as a decoder's input, adding an end-of-input flag guarded by lock_ and a way for
 * the source to pull back its newest element.
 */
#include "platform/pipexa/CInStrmPin.h"

#include <new>

CInStrmPin* CInStrmPin::createInstance(int capacity) { return new (std::nothrow) CInStrmPin(capacity); }

void CInStrmPin::destroyInstance(CInStrmPin** pin) {
    if (!pin)
        return;
    delete *pin;
    *pin = nullptr;
}

int CInStrmPin::put(CBufferElem* elem) { return push(elem); }

void CInStrmPin::setEndOfInput() {
    std::lock_guard<std::mutex> g(lock_);
    end_ = true;
}

void CInStrmPin::takeBack(CBufferElem** elem) {
    if (!elem)
        return;
    std::lock_guard<std::mutex> g(lock_);
    if (queue_.empty()) {
        *elem = nullptr;
        return;
    }
    *elem = queue_.back();
    queue_.pop_back();
}

bool CInStrmPin::isEndOfInput() const {
    std::lock_guard<std::mutex> g(lock_);
    return end_;
}

void CInStrmPin::reset() {
    clear();
    std::lock_guard<std::mutex> g(lock_);
    end_ = false;
}
