// bm2jpg IN.bmp OUT.jpg: converts a BMP picture to a baseline JPEG of quality 90.
// The BMP is read by libjpeg-turbo's own reader (the one its cjpeg uses); the JPEG is written
// to a temporary name beside OUT and renamed at the end, so OUT is either complete or absent.
// Exit status 0 only when OUT was written completely.
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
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

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return fail("usage", "bm2jpg IN.bmp OUT.jpg");
    int width = 0, height = 0;
    int pixelFormat = TJPF_UNKNOWN;   // keep the file's own: grey stays grey, colour becomes RGB
    unsigned char* pixels = tjLoadImage(argv[1], &width, 1, &height, &pixelFormat, 0);
    if (!pixels)
        return fail("cannot read", tjGetErrorStr2(nullptr));

    tjhandle compressor = tjInitCompress();
    if (!compressor) {
        tjFree(pixels);
        return fail("cannot start the compressor", tjGetErrorStr2(nullptr));
    }
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    const int subsampling = pixelFormat == TJPF_GRAY ? TJSAMP_GRAY : TJSAMP_420;
    const int rc = tjCompress2(compressor, pixels, width, 0, height, pixelFormat, &jpeg, &jpegSize, subsampling,
                               kQuality, 0);
    tjFree(pixels);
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
