#pragma once
// A renderer's buffer for the fuzz targets: exactly the bytes asked for, ending where a page
// nobody may touch begins. A write past its end stops the run there even when it comes from a
// library that AddressSanitizer does not instrument (libswscale, libavcodec), in every build.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t size) : size_(size)
    {
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        span_ = (size + page - 1) / page * page + page;
        void* m = ::mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED || ::mprotect(static_cast<uint8_t*>(m) + span_ - page, page, PROT_NONE) != 0) {
            std::perror("guarded buffer");
            std::abort();
        }
        base_ = static_cast<uint8_t*>(m);
        data_ = base_ + span_ - page - size;
    }
    ~GuardedBuffer() { ::munmap(base_, span_); }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* data() { return data_; }
    size_t size() const { return size_; }

private:
    size_t size_;
    size_t span_ = 0;
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
};

} // namespace fuzz
