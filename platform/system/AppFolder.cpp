#include "AppFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <filesystem>

namespace sys {

namespace fs = std::filesystem;

AppFolder::AppFolder(QString root) : root_(QDir::cleanPath(std::move(root))) {}

bool AppFolder::hasBlank() const { return root_.contains(QLatin1Char(' ')); }

QString AppFolder::path(const QString& rel) const {
    QString r = rel;
    r.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!r.startsWith(QLatin1Char('/')))
        r.prepend(QLatin1Char('/'));
    const bool trailing = r.endsWith(QLatin1Char('/')) && r.size() > 1;
    QString full = resolve(root_ + r);
    if (trailing && !full.endsWith(QLatin1Char('/')))
        full += QLatin1Char('/');
    return full;
}

QString AppFolder::resolve(const QString& path) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool absolute = p.startsWith(QLatin1Char('/'));
    const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QString();
    bool searching = true;
    for (const QString& part : parts) {
        QString name = part;
        if (searching) {
            const QString base = current.isEmpty() ? QStringLiteral(".") : current;
            if (!QFileInfo::exists(base + QLatin1Char('/') + part)) {
                // Look for the same name spelt in another case.
                bool found = false;
                QDir dir(base);
                const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                          QDir::NoDotAndDotDot, QDir::Name);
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
    if (current.isEmpty())
        current = absolute ? QStringLiteral("/") : QStringLiteral(".");
    return current;
}

bool AppFolder::exists(const QString& path) { return !path.isEmpty() && QFileInfo::exists(resolve(path)); }

bool AppFolder::isFile(const QString& path) {
    if (path.isEmpty())
        return false;
    std::error_code ec;
    return fs::is_regular_file(fs::path(resolve(path).toStdString()), ec);
}

bool AppFolder::isDir(const QString& path) {
    if (path.isEmpty())
        return false;
    std::error_code ec;
    return fs::is_directory(fs::path(resolve(path).toStdString()), ec);
}

QStringList AppFolder::files(const QString& dir) {
    QStringList out;
    std::error_code ec;
    fs::directory_iterator it(fs::path(resolve(dir).toStdString()), ec);
    if (ec)
        return out;
    for (const auto& entry : it) {
        std::error_code e2;
        if (entry.is_regular_file(e2))
            out << QString::fromStdString(entry.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

QString AppFolder::firstFile(const QString& dir) {
    const QStringList all = files(dir);
    return all.isEmpty() ? QString() : all.first();
}

bool AppFolder::makeDir(const QString& path) {
    if (path.isEmpty())
        return false;
    return QDir().mkpath(resolve(path));
}

bool AppFolder::removeFile(const QString& path) {
    if (!isFile(path))
        return false;
    std::error_code ec;
    return fs::remove(fs::path(resolve(path).toStdString()), ec);
}

int AppFolder::removeFiles(const QString& dir, const QString& pattern) {
    // "*.*" on the album program's platform matches names without a dot as well.
    const QString effective = pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(effective),
                                QRegularExpression::CaseInsensitiveOption);
    const QString base = resolve(dir);
    int removed = 0;
    for (const QString& name : files(base)) {
        if (re.match(name).hasMatch() && removeFile(base + QLatin1Char('/') + name))
            ++removed;
    }
    return removed;
}

bool AppFolder::copyFile(const QString& from, const QString& to) {
    const QString src = resolve(from);
    const QString dst = resolve(to);
    if (!isFile(src))
        return false;
    std::error_code ec;
    fs::copy_file(fs::path(src.toStdString()), fs::path(dst.toStdString()),
                  fs::copy_options::overwrite_existing, ec);
    return !ec;
}

} // namespace sys
