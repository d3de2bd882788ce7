// The self-running program's payload from bytes: libzip opens the archive from memory and the
// stub's checks and extraction run on it into a scratch folder, emptied after each input.
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz/FuzzFiles.h"
#include "tools/sfx/Payload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace fs = std::filesystem;
    static const fs::path into = fs::path(fuzz::scratchDir()) / "payload";
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(data, size, 0, &err);
    if (!src) {
        zip_error_fini(&err);
        return 0;
    }
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!za) {
        zip_source_free(src);
        zip_error_fini(&err);
        return 0;
    }
    std::error_code ec;
    fs::create_directories(into, ec);
    std::string movie, error;
    // A small limit keeps each run short; the checks are the same as at 8 GB.
    const bool ok = sfx::extract(za, into, movie, error, uint64_t(4) << 20);
    zip_discard(za);
    zip_error_fini(&err);
    if (!ok && error.empty())
        __builtin_trap();
    if (!movie.empty()) {
        // The movie lies directly in the folder, never outside it.
        const fs::path m(movie);
        if (m.parent_path() != into || !sfx::isMovie(m.filename().string()))
            __builtin_trap();
    }
    // Nothing was written outside the folder: everything below it is a file or folder of it.
    for (fs::recursive_directory_iterator it(into, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_symlink())
            __builtin_trap();
    fs::remove_all(into, ec);
    return 0;
}
