// bm2jpg IN.bmp OUT.jpg: converts a BMP picture to a baseline JPEG of quality 90.
// The BMP is read by libjpeg-turbo's own reader (the one its cjpeg uses); the JPEG is written
// to a temporary name beside OUT and renamed at the end, so OUT is either complete or absent.
// Exit status 0 only when OUT was written completely.
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kQuality = 90;

int fail(const char* what, const char* detail) {
    std::fprintf(stderr, "bm2jpg: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
    return 1;
}

// Writes all bytes to a new file next to target and renames it over target.
bool writeWhole(const char* target, const unsigned char* data, unsigned long size) {
    // Plain C only: no C++ runtime to load, the tool starts as fast as cjpeg.
    const size_t length = std::strlen(target);
    char* tmpName = static_cast<char*>(std::malloc(length + 8));
    if (!tmpName)
        return false;
    std::memcpy(tmpName, target, length);
    std::memcpy(tmpName + length, ".XXXXXX", 8);
    const int fd = mkstemp(tmpName);
    if (fd < 0) {
        std::free(tmpName);
        return false;
    }
    bool ok = true;
    for (unsigned long done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<unsigned long>(n);
    }
    // mkstemp makes the file 0600; a converted picture is an ordinary file.
    ok = fchmod(fd, 0644) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (ok)
        ok = std::rename(tmpName, target) == 0;
    if (!ok)
        unlink(tmpName);
    std::free(tmpName);
    return ok;
}

// The picture to compress: either the rows of the file itself (the common uncompressed 24- and
// 32-bit BMPs, compressed straight from the mapped file) or what libjpeg-turbo's reader made.
struct Picture {
    unsigned char* mapped = nullptr;   // the file, mapped read-only
    size_t mappedSize = 0;
    unsigned char* loaded = nullptr;   // tjLoadImage's buffer
    const unsigned char* rows = nullptr;
    int width = 0, height = 0, pitch = 0, format = TJPF_UNKNOWN, flags = 0;
    ~Picture() {
        if (mapped)
            munmap(mapped, mappedSize);
        tjFree(loaded);
    }
};

uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Maps a regular file; mapping saves copying its bytes. False when that cannot be done.
bool mapFile(const char* name, Picture& pic) {
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    void* m = MAP_FAILED;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        m = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    close(fd);
    if (m == MAP_FAILED)
        return false;
    pic.mapped = static_cast<unsigned char*>(m);
    pic.mappedSize = static_cast<size_t>(st.st_size);
    return true;
}

// An uncompressed 24- or 32-bit BMP whose rows all lie inside the file: point at them.
bool directRows(Picture& pic, size_t size) {
    const unsigned char* d = pic.mapped;
    if (size < 54 || d[0] != 'B' || d[1] != 'M')
        return false;
    const uint32_t offset = le32(d + 10), infoSize = le32(d + 14), compression = le32(d + 30);
    const int32_t width = static_cast<int32_t>(le32(d + 18)), height = static_cast<int32_t>(le32(d + 22));
    const uint16_t planes = le16(d + 26), bits = le16(d + 28);
    if (infoSize < 40 || planes != 1 || compression != 0 || (bits != 24 && bits != 32))
        return false;
    if (width <= 0 || width > 65535 || height == 0 || height < -65535 || height > 65535)
        return false;
    const uint64_t rows = static_cast<uint64_t>(height < 0 ? -static_cast<int64_t>(height) : height);
    const uint64_t pitch = (static_cast<uint64_t>(width) * (bits / 8) + 3) / 4 * 4;
    if (offset < 14 + infoSize || offset > size || pitch * rows > size - offset)
        return false;
    pic.rows = d + offset;
    pic.width = width;
    pic.height = static_cast<int>(rows);
    pic.pitch = static_cast<int>(pitch);
    pic.format = bits == 24 ? TJPF_BGR : TJPF_BGRX;
    pic.flags = height > 0 ? TJFLAG_BOTTOMUP : 0;
    return true;
}

bool load(const char* name, Picture& pic) {
    if (mapFile(name, pic) && directRows(pic, pic.mappedSize))
        return true;
    // Every other kind (palettes, bit fields, other files) goes through libjpeg-turbo's reader.
    pic.format = TJPF_UNKNOWN;   // keep the file's own: grey stays grey
    pic.loaded = tjLoadImage(name, &pic.width, 1, &pic.height, &pic.format, 0);
    pic.rows = pic.loaded;
    pic.pitch = 0;
    pic.flags = 0;
    return pic.loaded != nullptr;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return fail("usage", "bm2jpg IN.bmp OUT.jpg");
    Picture pic;
    if (!load(argv[1], pic))
        return fail("cannot read", tjGetErrorStr2(nullptr));

    tjhandle compressor = tjInitCompress();
    if (!compressor)
        return fail("cannot start the compressor", tjGetErrorStr2(nullptr));
    const int subsampling = pic.format == TJPF_GRAY ? TJSAMP_GRAY : TJSAMP_420;
    // The worst-case size at once: a buffer that grows is copied each time it does.
    unsigned long jpegSize = tjBufSize(pic.width, pic.height, subsampling);
    unsigned char* jpeg = jpegSize != static_cast<unsigned long>(-1) ? tjAlloc(static_cast<int>(jpegSize)) : nullptr;
    const int rc = jpeg ? tjCompress2(compressor, pic.rows, pic.width, pic.pitch, pic.height, pic.format, &jpeg,
                                      &jpegSize, subsampling, kQuality, TJFLAG_NOREALLOC | pic.flags)
                        : -1;
    if (rc != 0) {
        fail("cannot compress", tjGetErrorStr2(compressor));
        tjDestroy(compressor);
        tjFree(jpeg);
        return 1;
    }
    tjDestroy(compressor);
    const bool written = writeWhole(argv[2], jpeg, jpegSize);
    tjFree(jpeg);
    if (!written)
        return fail("cannot write", std::strerror(errno));
    return 0;
}
