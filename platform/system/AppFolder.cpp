/*
 * Maps paths written for a case-insensitive layout that uses backslashes onto the real file
 * system. resolve walks a path component by component; where the exact name is missing, it takes
 * an existing entry that differs only in case. The string methods resolve first and then work on
 * FilePath byte paths, so names that are not valid text can still be listed, copied and deleted.
 * Listing returns regular files only, sorted by display name. Removal goes through a folder
 * descriptor, and copying tries the kernel's copy before a buffered one.
 */
#include "AppFolder.h"

#include "platform/log/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <utility>
#include <vector>
#include <unistd.h>

namespace sys {

namespace fs = std::filesystem;

namespace {

// An open descriptor, closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor to another owner; the destructor then closes nothing.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

} // namespace

AppFolder::AppFolder(QString root) : root_(QDir::cleanPath(std::move(root))) {}

bool AppFolder::hasBlank() const { return root_.contains(QLatin1Char(' ')); }

QString AppFolder::path(const QString& rel) const {
    QString r = rel;
    r.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!r.startsWith(QLatin1Char('/')))
        r.prepend(QLatin1Char('/'));
    // A bare '/' (from an empty rel) is not treated as trailing, so the root itself comes back
    // without a slash.
    const bool trailing = r.endsWith(QLatin1Char('/')) && r.size() > 1;
    QString full = resolve(root_ + r);
    if (trailing && !full.endsWith(QLatin1Char('/')))
        full += QLatin1Char('/');
    return full;
}

QString AppFolder::resolve(const QString& path) {
    // No '\' is converted here: by now a '\' can only be part of a listed name.
    const bool absolute = path.startsWith(QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QString();
    bool searching = true;
    for (const QString& part : parts) {
        QString name = part;
        if (searching) {
            const QString base = current.isEmpty() ? QStringLiteral(".") : current;
            // An exact name is kept without listing the folder; only a miss costs a listing.
            if (!QFileInfo::exists(base + QLatin1Char('/') + part)) {
                // Look for the same name spelt in another case.
                bool found = false;
                QDir dir(base);
                const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                          QDir::NoDotAndDotDot, QDir::Name);
                // With several case variants, the first in the listing's name order wins.
                for (const QString& e : entries) {
                    if (e.compare(part, Qt::CaseInsensitive) == 0) {
                        name = e;
                        found = true;
                        break;
                    }
                }
                if (!found)
                    searching = false;   // the rest does not exist: keep its spelling
            }
        }
        if (!current.isEmpty() && !current.endsWith(QLatin1Char('/')))
            current += QLatin1Char('/');
        current += name;
    }
    // An empty path, or one made only of slashes, resolves to "." or "/".
    if (current.isEmpty())
        current = absolute ? QStringLiteral("/") : QStringLiteral(".");
    return current;
}

bool AppFolder::exists(const QString& path) { return !path.isEmpty() && QFileInfo::exists(resolve(path)); }

bool AppFolder::isFile(const QString& path) {
    if (path.isEmpty())
        return false;
    return isFile(FilePath(resolve(path)));
}

bool AppFolder::isDir(const QString& path) {
    if (path.isEmpty())
        return false;
    std::error_code ec;
    // Errors count as not a folder.
    return fs::is_directory(fs::path(FilePath(resolve(path)).bytes()), ec);
}

QStringList AppFolder::files(const QString& dir) {
    QStringList out;
    for (const FilePath& file : list(dir))
        out << file.displayName();
    return out;
}

std::vector<FilePath> AppFolder::list(const QString& dir) {
    std::vector<FilePath> out;
    const FilePath folder(resolve(dir));
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder.bytes()), ec);
    if (ec) {
        qCDebug(lcPlatform) << "cannot list folder" << folder.display() << QString::fromStdString(ec.message());
        return out;
    }
    // Sorted by the names people see, each decoded once; the bytes break ties.
    std::vector<std::pair<QString, FilePath>> named;
    for (const auto& entry : it) {
        std::error_code e2;
        // Entries whose type cannot be read are skipped; links to regular files count as files.
        if (entry.is_regular_file(e2)) {
            FilePath file = folder.child(entry.path().filename().native());
            QString shown = file.displayName();
            named.emplace_back(std::move(shown), std::move(file));
        }
    }
    std::sort(named.begin(), named.end());
    out.reserve(named.size());
    for (auto& [shown, file] : named)
        out.push_back(std::move(file));
    return out;
}

// Returns an empty string when the folder has no files or cannot be read.
QString AppFolder::firstFile(const QString& dir) {
    const QStringList all = files(dir);
    return all.isEmpty() ? QString() : all.first();
}

bool AppFolder::makeDir(const QString& path) {
    if (path.isEmpty())
        return false;
    const QString real = resolve(path);
    // mkpath also creates missing parents, and it succeeds for a folder that already exists.
    if (!QDir().mkpath(real)) {
        qCDebug(lcPlatform) << "cannot create folder" << real;
        return false;
    }
    return true;
}

bool AppFolder::removeFile(const QString& path) {
    if (path.isEmpty())
        return false;
    return removeFile(FilePath(resolve(path)));
}

bool AppFolder::removeFile(const FilePath& file) {
    // The entry is unlinked relative to its folder's descriptor, so the name is only ever
    // looked up as one component of that folder.
    const std::string name = file.nameBytes();
    if (!isSingleComponent(name)) {
        qCDebug(lcPlatform) << "not deleting" << file.display() << ": no file name";
        return false;
    }
    const FilePath folder = file.folder();
    const Descriptor dir(::open(folder.isEmpty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) {
        qCDebug(lcPlatform) << "cannot delete" << file.display() << ":" << std::strerror(errno);
        return false;
    }
    struct stat st {};
    // fstatat follows links, so a link to a regular file passes, and unlinkat then removes the
    // link, not its target. Folders are never removed.
    if (::fstatat(dir.get(), name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) {
        qCDebug(lcPlatform) << "not deleting" << file.display() << ": no regular file";
        return false;
    }
    if (::unlinkat(dir.get(), name.c_str(), 0) != 0) {
        qCDebug(lcPlatform) << "cannot delete" << file.display() << ":" << std::strerror(errno);
        return false;
    }
    return true;
}

int AppFolder::removeFiles(const QString& dir, const QString& pattern) {
    // "*.*" on the album program's platform matches names without a dot as well.
    const QString effective = pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
    // Matches against the whole display name, ignoring case: "*.txt" matches "Notes.TXT" but not
    // "notes.txt.bak".
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(effective),
                                QRegularExpression::CaseInsensitiveOption);
    int removed = 0;
    for (const FilePath& file : list(dir)) {
        // Files that fail to delete are skipped; the return value counts only the files removed.
        if (re.match(file.displayName()).hasMatch() && removeFile(file))
            ++removed;
    }
    return removed;
}

bool AppFolder::copyFile(const QString& from, const QString& to) {
    if (from.isEmpty() || to.isEmpty())
        return false;
    return copyFile(FilePath(resolve(from)), FilePath(resolve(to)));
}

bool AppFolder::copyFile(const FilePath& from, const FilePath& to) {
    if (!isFile(from)) {
        qCDebug(lcPlatform) << "not copying" << from.display() << ": no regular file";
        return false;
    }
    std::error_code ec;
    // Copying a file onto itself would truncate it first.
    if (fs::equivalent(fs::path(from.bytes()), fs::path(to.bytes()), ec) && !ec) {
        qCDebug(lcPlatform) << "not copying" << from.display() << "onto itself";
        return false;
    }
    const auto fail = [&](const char* what) {
        qCDebug(lcPlatform) << "cannot copy" << from.display() << "to" << to.display() << what << std::strerror(errno);
        return false;
    };
    Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0)
        return fail("(read)");
    // The source's permission bits apply only when the target is created; an existing target keeps
    // its mode and is truncated.
    Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777));
    if (out.get() < 0)
        return fail("(create)");
    // In the kernel where the file system allows it, as cp does; otherwise through a buffer.
    bool kernel = true;
    for (;;) {
        if (kernel) {
            // copy_file_range moves both file offsets, so if it fails part-way, the buffered loop
            // carries on from where it stopped. Each call asks for up to 1 GiB, and a return of 0
            // means the source is exhausted.
            const ssize_t n = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, 1 << 30, 0);
            if (n > 0)
                continue;
            if (n == 0)
                break;
            // These errors mean the kernel copy is not available for this pair of files; any other
            // error is a real failure.
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
                return fail("(copy)");
            kernel = false;
        }
        // One 1 MiB buffer per thread, kept between calls.
        static thread_local std::vector<char> buffer(1 << 20);
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail("(read)");
        if (n == 0)
            break;
        // write may take fewer bytes than asked, so the loop writes the rest.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.get(), buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return fail("(write)");
            done += w;
        }
    }
    // Write errors may show up only at close, so its result is checked; release keeps the
    // destructor from closing the descriptor a second time.
    if (::close(out.release()) != 0)
        return fail("(close)");
    return true;
}

bool AppFolder::isFile(const FilePath& file) {
    if (file.isEmpty())
        return false;
    std::error_code ec;
    return fs::is_regular_file(fs::path(file.bytes()), ec);
}

std::unique_ptr<QFile> AppFolder::openRead(const FilePath& file) {
    if (file.isEmpty())
        return nullptr;
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        qCDebug(lcPlatform) << "cannot open" << file.display() << ":" << std::strerror(errno);
        return nullptr;
    }
    auto out = std::make_unique<QFile>();
    // If QFile cannot take the descriptor, fd still owns it and closes it on return.
    if (!out->open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        qCDebug(lcPlatform) << "cannot open" << file.display() << ":" << out->errorString();
        return nullptr;
    }
    fd.release();   // the QFile closes it now
    return out;
}

} // namespace sys
