#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/pipexa/CBufferElem.h"
#include "platform/pipexa/CVidStreamPayloadDesc.h"

// A bounded first-in first-out queue of buffer elements. One producing and one consuming
// thread may use a pin at the same time. An element put into a pin belongs to the pin; an
// element taken out belongs to the taker. A full pin drops and frees what is put into it.
//
// Threads. lock_ guards queue_ and end_; it is held only for the queue step itself and
// never while freeing or calling out, so nothing here blocks beyond that and a pin lock may be
// taken under any other lock. The element functions are static and take no lock: an element
// has one owner at a time. The pin's creator frees it (destroyInstance) once neither thread
// uses it; waiting elements are freed with it.
class CIOStrmPin {
public:
    // Allocates an element whose buffer holds at least size bytes (zeroed padding after them);
    // its filled size starts equal to size. 0 on success.
    static int allocateBufferElem(CBufferElem** elem, int size);
    // An element of size bytes whose picture stays in the decoder's form until its bytes are
    // asked for (see CBufferElem). 0 on success; the picture is freed on failure.
    static int allocatePictureElem(CBufferElem** elem, int size, std::unique_ptr<CBufferElem::Picture> picture);
    // The element's data and its filled size.
    static void getData(CBufferElem* elem, unsigned char** data, int* size);
    static void getDesc(CBufferElem* elem, CVidStreamPayloadDesc** desc);
    // Frees the element and nulls the caller's pointer. 0 on success.
    static int freeBufferElem(CBufferElem** elem);
    // The element's filled bytes, and the element freed (a decoder's configuration handed over).
    static std::vector<unsigned char> takeData(CBufferElem** elem);

    int getCount() const;
    int getCapacity() const { return capacity_; }

    CIOStrmPin(const CIOStrmPin&) = delete;
    CIOStrmPin& operator=(const CIOStrmPin&) = delete;

protected:
    explicit CIOStrmPin(int capacity);
    ~CIOStrmPin();

    // 0 when queued; non-zero when the pin is full (the element is then freed).
    int push(CBufferElem* elem);
    CBufferElem* pop();
    void clear();

    mutable std::mutex lock_;
    int capacity_;
    std::deque<CBufferElem*> queue_;
    bool end_ = false;
};
