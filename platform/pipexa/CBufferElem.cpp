/*
 * Keeps an element's filled size within its capacity and turns a deferred picture into bytes:
 * bytes() makes them once and then drops the picture, while writePicture() writes a still-deferred
 * picture into a caller's rows.
 */
#include "platform/pipexa/CBufferElem.h"

#include <cstring>
#include <new>

CBufferElem::~CBufferElem() = default;

bool CBufferElem::setSize(int size) {
    if (size < 0 || size > capacity_)
        return false;
    size_ = size;
    return true;
}

unsigned char* CBufferElem::bytes() const {
    if (data_ || !picture_)
        return data_.get();
    // First look at the bytes of a deferred picture: they are made now, once.
    std::unique_ptr<unsigned char[]> made(new (std::nothrow) unsigned char[static_cast<size_t>(capacity_) + kPadding]);
    if (!made)
        return nullptr;
    std::memset(made.get() + capacity_, 0, kPadding);
    // Pitch 0 writes the picture in one piece; if that fails, the bytes are zeroed rather than
    // left uninitialized.
    if (!picture_->writeTo(made.get(), 0))
        std::memset(made.get(), 0, static_cast<size_t>(capacity_));
    data_ = std::move(made);
    picture_.reset();
    return data_.get();
}

bool CBufferElem::writePicture(unsigned char* dst, int pitch) const {
    if (!dst)
        return false;
    if (picture_ && !data_) {
        const int row = picture_->rowBytes();
        // Refuses a planar picture, a pitch shorter than a row, and rows past the filled size; the
        // product is taken in long long so it cannot overflow int.
        if (row <= 0 || pitch < row || static_cast<long long>(row) * picture_->rows() > size_)
            return false;
        return picture_->writeTo(dst, pitch);
    }
    return false;
}
