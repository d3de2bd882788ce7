#pragma once

#include "platform/pipexa/CVidStreamPayloadDesc.h"

#include <memory>

// One block of bytes travelling through pins. Made and freed only through CIOStrmPin. Not
// locked: one owner at a time (the pin while it waits there, else whoever allocated or took it),
// and only the owner touches it or frees it.
class CBufferElem {
public:
    // Extra zero bytes after every buffer, so decoders may read a little past the data.
    static constexpr int kPadding = 64;

    unsigned char* data() { return data_.get(); }
    const unsigned char* data() const { return data_.get(); }
    int capacity() const { return capacity_; }
    int size() const { return size_; }
    // Marks how many bytes are filled (at most the capacity); returns false when it does not fit.
    bool setSize(int size);
    CVidStreamPayloadDesc& desc() { return desc_; }

private:
    friend class CIOStrmPin;
    friend struct std::default_delete<CBufferElem>;
    CBufferElem() = default;
    ~CBufferElem();

    std::unique_ptr<unsigned char[]> data_;
    int capacity_ = 0;
    int size_ = 0;
    CVidStreamPayloadDesc desc_;
};
