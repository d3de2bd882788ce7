#include "platform/pipexa/CBufferElem.h"

CBufferElem::~CBufferElem() = default;

bool CBufferElem::setSize(int size) {
    if (size < 0 || size > capacity_)
        return false;
    size_ = size;
    return true;
}
