#include "platform/pipexa/CBufferElem.h"

#include <cstdlib>

CBufferElem::~CBufferElem() { std::free(data_); }

bool CBufferElem::setSize(int size) {
    if (size < 0 || size > capacity_)
        return false;
    size_ = size;
    return true;
}
