// The self-running program's stub. A zip payload follows it in the same file: the player's
// folder and the movie. It extracts the payload into a new folder under TMPDIR, starts the
// player on the movie, waits for it and removes the folder again.
//
// A signal that would end this program (a closed terminal, Ctrl+C, a session's end) is passed
// on to the player, whose own handler closes it; the folder is removed after it has gone and
// the signal then ends this program as it would have.
//
// The payload is outside input: names that are absolute, hold "..", or are links, and payloads
// larger than a movie could be, are refused before anything is written.
#include "tools/common/RunProgram.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kPlayer = "KelvoVU4-3ZErir";
constexpr uint64_t kMaxPayload = uint64_t(8) << 30;   // 8 GB unpacked
constexpr zip_uint8_t kOpsysUnix = 3;
constexpr int kForwarded[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// Written by the signal handler, read by the main flow.
volatile sig_atomic_t gSignal = 0;
volatile sig_atomic_t gChild = 0;

void onSignal(int sig) {
    gSignal = sig;
    const pid_t child = gChild;
    if (child > 0)
        ::kill(child, sig);
}

// The player's id, 0 once it has ended; a signal that came before the id was known is passed on now.
void onChild(pid_t child) {
    gChild = child;
    if (child > 0 && gSignal)
        ::kill(child, gSignal);
}

// A signal ignored from the start (nohup) stays ignored, for the player as well.
void catchSignals() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (const int sig : kForwarded) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(sig, &action, nullptr);
    }
}

bool safeName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "..")
            return false;
        if (part.empty() && end != name.size())   // "a//b"
            return false;
        start = end + 1;
    }
    return std::none_of(name.begin(), name.end(), [](char c) { return c > 0 && c < 0x20; });
}

std::string lower(std::string s) {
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

// Extracts every entry below `into`; the first movie at the top is returned in `movie`.
bool extract(zip_t* za, const fs::path& into, std::string& movie, std::string& error) {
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
        const mode_t mode = opsys == kOpsysUnix ? mode_t(attributes >> 16) : 0;
        if (opsys == kOpsysUnix && mode && !S_ISREG(mode) && !S_ISDIR(mode)) {
            error = "refused link or device " + name;
            return false;
        }
        total += st.size;
        if (total > kMaxPayload) {
            error = "payload too large";
            return false;
        }
    }
    for (zip_int64_t i = 0; i < n; ++i) {
        if (gSignal) {
            error = "interrupted";
            return false;
        }
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        const std::string name = st.name;
        const fs::path target = into / name;
        std::error_code ec;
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
            if (written > st.size || ::write(fd, buf.data(), size_t(got)) != got) { ok = false; break; }
        }
        zip_fclose(zf);
        if (::close(fd) != 0 || !ok || written != st.size) {
            error = "cannot extract " + name;
            return false;
        }
        if (movie.empty() && isMovie(name))
            movie = target.string();
    }
    return true;
}

bool runnable(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// The player from the payload first, then beside this program, then from PATH.
std::string findPlayer(const fs::path& folder, const fs::path& self) {
    for (const fs::path& p : {folder / kPlayer / kPlayer, self.parent_path() / kPlayer / kPlayer, self.parent_path() / kPlayer})
        if (runnable(p))
            return p.string();
    return kPlayer;
}

} // namespace

int main() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    int err = 0;
    zip_t* za = ec ? nullptr : zip_open(self.c_str(), ZIP_RDONLY, &err);
    if (!za) {
        std::fprintf(stderr, "没有找到影片：本程序不含影片数据\n");
        return 1;
    }
    catchSignals();
    const char* tmpdir = std::getenv("TMPDIR");
    std::string pattern = std::string(tmpdir && *tmpdir == '/' ? tmpdir : "/tmp") + "/KelvoVU4-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "cannot make a folder under %s: %s\n", pattern.c_str(), std::strerror(errno));
        zip_close(za);
        return 1;
    }
    const fs::path folder = pattern;
    std::string movie, error;
    const bool ok = extract(za, folder, movie, error);
    zip_discard(za);
    int status = 1;
    if (!ok)
        std::fprintf(stderr, "%s\n", error.c_str());
    else if (movie.empty())
        std::fprintf(stderr, "没有找到影片：本程序不含影片数据\n");
    else if (!gSignal)
        status = tools::runProgram({findPlayer(folder, self), movie}, false, onChild);
    if (status < 0 || status >= 128)
        status = 1;
    fs::remove_all(folder, ec);
    if (const int sig = gSignal) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
    }
    return status;
}
