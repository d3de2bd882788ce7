#pragma once

#include "platform/pipexa/CVidStreamPayloadDesc.h"

#include <memory>

// One block of bytes travelling through pins. Made and freed only through CIOStrmPin. Not
// locked: one owner at a time (the pin while it waits there, else whoever allocated or took it),
// and only the owner touches it or frees it.
//
// A picture element may hold its picture in the decoder's own form instead of bytes: the first
// look at data() writes the bytes then, and writePicture() puts the picture straight into
// someone else's memory (a renderer's buffer) without the element ever holding the bytes.
class CBufferElem {
public:
    // Extra zero bytes after every buffer, so decoders may read a little past the data.
    static constexpr int kPadding = 64;

    // A picture not yet in the element's layout. writeTo writes it there: rows of rowBytes()
    // at the pitch for a packed layout, or the whole picture in one piece (pitch 0). Called by
    // the element's owner only.
    class Picture {
    public:
        virtual ~Picture() = default;
        // Bytes of one row of a packed layout; 0 for a planar one (written in one piece only).
        virtual int rowBytes() const = 0;
        virtual int rows() const = 0;
        virtual bool writeTo(unsigned char* dst, int pitch) = 0;
    };

    unsigned char* data() { return bytes(); }
    const unsigned char* data() const { return bytes(); }
    int capacity() const { return capacity_; }
    int size() const { return size_; }
    // Marks how many bytes are filled (at most the capacity); returns false when it does not fit.
    bool setSize(int size);
    CVidStreamPayloadDesc& desc() { return desc_; }

    // Writes the picture rows at the pitch into dst: straight from the decoder's form when the
    // bytes were never asked for, otherwise copied. False for an element without rows of a
    // packed layout, or when the picture cannot be written.
    bool writePicture(unsigned char* dst, int pitch) const;
    // Whether the bytes are still only in the decoder's form.
    bool deferred() const { return picture_ && !data_; }

private:
    friend class CIOStrmPin;
    friend struct std::default_delete<CBufferElem>;
    CBufferElem() = default;
    ~CBufferElem();
    unsigned char* bytes() const;

    mutable std::unique_ptr<unsigned char[]> data_;
    mutable std::unique_ptr<Picture> picture_;
    int capacity_ = 0;
    int size_ = 0;
    CVidStreamPayloadDesc desc_;
};
