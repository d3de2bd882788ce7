#pragma once

#include "platform/pipexa/CVidStreamPayloadDesc.h"

// One block of bytes travelling through pins. Made and freed only through CIOStrmPin.
class CBufferElem {
public:
    // Extra zero bytes after every buffer, so decoders may read a little past the data.
    static constexpr int kPadding = 64;

    unsigned char* data() { return data_; }
    const unsigned char* data() const { return data_; }
    int capacity() const { return capacity_; }
    int size() const { return size_; }
    // Marks how many bytes are filled (at most the capacity); returns false when it does not fit.
    bool setSize(int size);
    CVidStreamPayloadDesc& desc() { return desc_; }

private:
    friend class CIOStrmPin;
    CBufferElem() = default;
    ~CBufferElem();

    unsigned char* data_ = nullptr;
    int capacity_ = 0;
    int size_ = 0;
    CVidStreamPayloadDesc desc_;
};
