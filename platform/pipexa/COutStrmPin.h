#pragma once

#include "platform/pipexa/CIOStrmPin.h"

// Receives a decoder's results: the decoder puts pictures or PCM blocks in, the source takes them.
class COutStrmPin : public CIOStrmPin {
public:
    static COutStrmPin* createInstance(int capacity);
    static void destroyInstance(COutStrmPin** pin);

    // Returns a taken element that is no longer needed (the pin frees it).
    void giveBack(CBufferElem* elem);
    // Non-zero once the end of the stream has passed through and nothing is left to take.
    int isAtEnd() const;
    // The oldest ready element, null when none.
    void take(CBufferElem** elem);

    // Decoder side.
    int put(CBufferElem* elem) { return push(elem); }
    void setEnd(bool end);
    void reset();

private:
    using CIOStrmPin::CIOStrmPin;
};
