/*
 * Allocates a block's bytes with malloc and frees them on destruction.
 */
#include "CAudioBuffer.h"

#include <cstdlib>

// Size is 0 when malloc fails or size_ is not positive; one byte is still requested then.
CAudioBuffer::CAudioBuffer(int size_)
    : data(static_cast<unsigned char*>(std::malloc(size_ > 0 ? static_cast<size_t>(size_) : 1))),
      size(data ? (size_ > 0 ? size_ : 0) : 0), next(nullptr) {}

CAudioBuffer::~CAudioBuffer() { std::free(data); }
