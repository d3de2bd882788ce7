#pragma once

#include "platform/pipexa/CIOStrmPin.h"

// Feeds a decoder: the source puts access units in, the decoder takes them out.
class CInStrmPin : public CIOStrmPin {
public:
    static CInStrmPin* createInstance(int capacity);
    static void destroyInstance(CInStrmPin** pin);

    // Hands an element over; 0 when queued, non-zero when the pin was full and it was freed.
    int put(CBufferElem* elem);
    // Marks that no more input comes (until reset).
    void setEndOfInput();
    // Removes the newest waiting element (null when none).
    void takeBack(CBufferElem** elem);

    // Decoder side.
    CBufferElem* take() { return pop(); }
    bool isEndOfInput() const;
    // Drops every waiting element and the end mark, for a restart.
    void reset();

private:
    using CIOStrmPin::CIOStrmPin;
};
