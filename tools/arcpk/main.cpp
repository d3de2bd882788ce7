// arcpk: adds files to a zip archive, also to one that follows a program (a self-extracting
// module): "arcpk a [-m0..-m5] [-r] archive file...". The work goes into a copy, checked with
// unzip, that replaces the archive only when everything succeeded; the archive keeps its mode.
#include "tools/common/RunProgram.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A name zip cannot take for an option.
std::string safeName(const std::string& name) {
    return !name.empty() && name[0] == '-' ? "./" + name : name;
}

// True when the file ends with a zip directory (the end record lies in its last 64 KB + 22 bytes).
bool hasZip(const fs::path& file) {
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f)
        return false;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    const long tail = std::min(size, 65557L);
    std::vector<char> buf(size_t(std::max(tail, 0L)));
    std::fseek(f, size - tail, SEEK_SET);
    const bool read = std::fread(buf.data(), 1, buf.size(), f) == buf.size();
    std::fclose(f);
    for (long i = tail - 22; read && i >= 0; --i)
        if (std::memcmp(buf.data() + i, "PK\x05\x06", 4) == 0)
            return true;
    return false;
}

// Appends `from` to `to`.
bool append(const fs::path& from, const fs::path& to) {
    FILE* in = std::fopen(from.c_str(), "rb");
    FILE* out = std::fopen(to.c_str(), "ab");
    bool ok = in && out;
    std::vector<char> buf(1 << 16);
    while (ok) {
        const size_t n = std::fread(buf.data(), 1, buf.size(), in);
        if (n == 0) { ok = !std::ferror(in); break; }
        ok = std::fwrite(buf.data(), 1, n, out) == n;
    }
    if (in) std::fclose(in);
    if (out && std::fclose(out) != 0) ok = false;
    return ok;
}

int usage() {
    std::fprintf(stderr, "usage: arcpk a [-m0..-m5] [-r] archive file...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] != "a")
        return usage();
    int level = 6;
    bool recurse = false;
    std::vector<std::string> names;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (names.empty() && a.size() == 3 && a[0] == '-' && a[1] == 'm' && a[2] >= '0' && a[2] <= '5') {
            static const int levels[] = {0, 1, 3, 5, 7, 9};
            level = levels[a[2] - '0'];
        } else if (names.empty() && a == "-r") {
            recurse = true;
        } else if (names.empty() && a == "--") {
            names.push_back({});   // marks the end of options; dropped below
        } else if (names.empty() && !a.empty() && a[0] == '-') {
            std::fprintf(stderr, "arcpk: unknown option %s\n", a.c_str());
            return 2;
        } else {
            names.push_back(a);
        }
    }
    if (!names.empty() && names[0].empty())
        names.erase(names.begin());
    if (names.size() < 2)
        return usage();
    const fs::path archive = names[0];
    names.erase(names.begin());
    std::error_code ec;
    for (const std::string& n : names)
        if (!fs::exists(fs::symlink_status(n, ec))) {
            std::fprintf(stderr, "arcpk: %s: no such file\n", n.c_str());
            return 1;
        }

    const fs::path dir = fs::absolute(archive).parent_path();
    const fs::path work = dir / (".arcpk-" + std::to_string(::getpid()) + "-" + archive.filename().string());
    mode_t mode = 0644;
    struct stat st {};
    const bool existed = ::stat(archive.c_str(), &st) == 0;
    if (existed) {
        mode = st.st_mode & 07777;
        if (!fs::copy_file(archive, work, fs::copy_options::overwrite_existing, ec)) {
            const std::string why = ec.message();
            fs::remove(work, ec);
            std::fprintf(stderr, "arcpk: cannot copy %s: %s\n", archive.c_str(), why.c_str());
            return 1;
        }
    }
    // The last line says why, with what zip or the system said.
    auto fail = [&](const std::string& what) {
        fs::remove(work, ec);
        std::fprintf(stderr, "arcpk: %s\n", what.c_str());
        return 1;
    };
    auto because = [](const std::string& what, const std::string& said) {
        return said.empty() ? what : what + ": " + said;
    };
    std::string said;
    // A program without a payload yet gets a new zip behind it.
    const bool bareProgram = existed && !hasZip(work);
    const fs::path fresh = dir / (".arcpk-" + std::to_string(::getpid()) + "-new.zip");
    std::vector<std::string> zip = {"zip", "-q", "-" + std::to_string(level)};
    if (recurse)
        zip.push_back("-r");
    zip.push_back(bareProgram ? fresh.string() : work.string());
    for (const std::string& n : names)
        zip.push_back(safeName(n));
    if (tools::runProgram(zip, false, nullptr, &said) != 0) {
        fs::remove(fresh, ec);
        return fail(because("adding failed", said));
    }
    if (bareProgram) {
        errno = 0;
        const bool appended = append(fresh, work);
        const int e = errno;
        fs::remove(fresh, ec);
        if (!appended)
            return fail(because("cannot write the archive", e ? std::strerror(e) : ""));
    }
    // Entry offsets count from the start of the file, so a program in front stays runnable.
    said.clear();
    if (existed && tools::runProgram({"zip", "-q", "-A", work.string()}, true, nullptr, &said) != 0)
        return fail(because("adjusting the offsets failed", said));
    said.clear();
    if (tools::runProgram({"unzip", "-tqq", work.string()}, true, nullptr, &said) != 0)
        return fail(because("the new archive does not test clean", said));
    if (::chmod(work.c_str(), mode) != 0 || ::rename(work.c_str(), archive.c_str()) != 0)
        return fail(std::strerror(errno));
    return 0;
}
