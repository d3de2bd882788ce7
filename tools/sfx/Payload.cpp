/*
 * Unpacks the stub's zip payload in two passes over its entries. The first pass reads each entry's
 * name, Unix mode and declared size, and refuses the whole archive before any file exists. The
 * second pass runs only when every entry passed; it writes each entry under the target folder and
 * checks the caller's flag before each one. safeName and isMovie are the per-name tests used along
 * the way.
 */
#include "tools/sfx/Payload.h"

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace sfx {

namespace {
// Host-system value for Unix in an entry's "made by" field; only then do the external attributes'
// upper 16 bits hold a st_mode.
constexpr zip_uint8_t kOpsysUnix = 3;
}

bool safeName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos)
        return false;
    size_t start = 0;
    // start runs to one past the end, so the part after the last slash is also checked.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "..")
            return false;
        // An empty part passes only at the very end, so a directory entry such as "dir/" is
        // accepted.
        if (part.empty() && end != name.size())   // "a//b"
            return false;
        start = end + 1;
    }
    return std::none_of(name.begin(), name.end(), [](char c) { return c > 0 && c < 0x20; });
}

static std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool isMovie(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return false;
    const std::string ext = lower(fs::path(name).extension().string());
    return ext == ".mp4" || ext == ".3gp";
}

bool extract(zip_t* za, const fs::path& into, std::string& movie, std::string& error, uint64_t maxPayload,
             const volatile sig_atomic_t* interrupted) {
    const zip_int64_t n = zip_get_num_entries(za, 0);
    uint64_t total = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_SIZE)) {
            error = "unreadable entry";
            return false;
        }
        const std::string name = st.name;
        if (!safeName(name)) {
            error = "refused name " + name;
            return false;
        }
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(za, zip_uint64_t(i), 0, &opsys, &attributes);
        // Mode stays 0 when the entry was not made on Unix or carries no mode, and such an entry
        // passes this test.
        const mode_t mode = opsys == kOpsysUnix ? mode_t(attributes >> 16) : 0;
        if (opsys == kOpsysUnix && mode && !S_ISREG(mode) && !S_ISDIR(mode)) {
            error = "refused link or device " + name;
            return false;
        }
        // Declared sizes are summed over all entries, so the limit holds for the payload as a
        // whole: with 8 GB, two 5 GB entries fail at the second.
        total += st.size;
        if (total > maxPayload) {
            error = "payload too large";
            return false;
        }
    }
    for (zip_int64_t i = 0; i < n; ++i) {
        if (interrupted && *interrupted) {
            error = "interrupted";
            return false;
        }
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        const std::string name = st.name;
        const fs::path target = into / name;
        std::error_code ec;
        // Names are not empty here because the first pass refused empty ones; a trailing slash
        // marks a directory.
        if (name.back() == '/') {
            fs::create_directories(target, ec);
            continue;
        }
        fs::create_directories(target.parent_path(), ec);
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(za, zip_uint64_t(i), 0, &opsys, &attributes);
        const bool executable = opsys == kOpsysUnix && ((attributes >> 16) & S_IXUSR);
        // O_EXCL and O_NOFOLLOW: an entry never writes through something an earlier one made.
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, executable ? 0755 : 0644);
        zip_file_t* zf = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (fd < 0 || !zf) {
            if (fd >= 0) ::close(fd);
            if (zf) zip_fclose(zf);
            error = "cannot extract " + name;
            return false;
        }
        std::vector<char> buf(1 << 16);
        uint64_t written = 0;
        bool ok = true;
        for (;;) {
            const zip_int64_t got = zip_fread(zf, buf.data(), buf.size());
            if (got < 0) { ok = false; break; }
            if (got == 0) break;
            written += uint64_t(got);
            // A stream that yields more bytes than declared stops before writing past the checked
            // size; the test after the loop also fails a short stream.
            if (written > st.size || ::write(fd, buf.data(), size_t(got)) != got) { ok = false; break; }
        }
        zip_fclose(zf);
        if (::close(fd) != 0 || !ok || written != st.size) {
            error = "cannot extract " + name;
            return false;
        }
        // The first top-level movie in archive order wins, kept as its full path under `into`.
        if (movie.empty() && isMovie(name))
            movie = target.string();
    }
    return true;
}

} // namespace sfx
