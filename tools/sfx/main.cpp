// The self-running program's stub. A zip payload follows it in the same file: the player's
// folder and the movie. It extracts the payload into a new folder under TMPDIR, starts the
// player on the movie, waits for it and removes the folder again.
//
// A signal that would end this program (a closed terminal, Ctrl+C, a session's end) is passed
// on to the player, whose own handler closes it; the folder is removed after it has gone and
// the signal then ends this program as it would have.
//
// The payload is outside input: its checks live in Payload.h.
#include "tools/common/RunProgram.h"
#include "tools/sfx/Payload.h"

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
    const bool ok = sfx::extract(za, folder, movie, error, sfx::kMaxPayload, &gSignal);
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
