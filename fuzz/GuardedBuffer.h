#pragma once
// A renderer's buffer for the fuzz targets: exactly the bytes asked for, zeroed, ending where a
// page nobody may touch begins. A write past its end stops the run there even when it comes from
// a library that AddressSanitizer does not instrument (libswscale, libavcodec), in every build.
// One mapping serves every input of the process and only grows: fresh pages for each input would
// cost more than the input itself. One thread; one buffer alive at a time.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t size)
    {
        Mapping& m = mapping();
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        if (m.usable < size) {
            if (m.base)
                ::munmap(m.base, m.usable + page);
            const size_t usable = (size + page - 1) / page * page;
            void* p = ::mmap(nullptr, usable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED || ::mprotect(static_cast<uint8_t*>(p) + usable, page, PROT_NONE) != 0) {
                std::perror("guarded buffer");
                std::abort();
            }
            m.base = static_cast<uint8_t*>(p);
            m.usable = usable;
        }
        data_ = m.base + m.usable - size;
        std::memset(data_, 0, size);
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* data() { return data_; }

private:
    struct Mapping {
        uint8_t* base = nullptr;
        size_t usable = 0;   // bytes before the guard page
    };
    static Mapping& mapping()
    {
        static Mapping m;
        return m;
    }

    uint8_t* data_ = nullptr;
};

} // namespace fuzz
