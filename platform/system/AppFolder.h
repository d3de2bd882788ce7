#pragma once
#include <QString>
#include <QStringList>

namespace sys {

// The program's own folder and the file-system rules the album program relies on:
// names compare without regard to case, listings are sorted, deletion touches regular files only.
class AppFolder {
public:
    explicit AppFolder(QString root);

    const QString& root() const { return root_; }
    // True when the folder's path holds a blank, which the album program refuses.
    bool hasBlank() const;
    // root + rel ("/JPG/1/t.txt"; '\' is taken as '/'), each existing component matched without case.
    QString path(const QString& rel) const;

    // Maps every existing component of an absolute path to its spelling on disk.
    static QString resolve(const QString& path);
    static bool exists(const QString& path);
    static bool isFile(const QString& path);
    static bool isDir(const QString& path);
    // Regular files of a folder (not folders), sorted by name; empty when the folder is missing.
    static QStringList files(const QString& dir);
    // The first regular file of a folder, or an empty string.
    static QString firstFile(const QString& dir);
    // Creates the folder and its parents; an existing folder counts as success.
    static bool makeDir(const QString& path);
    // Deletes one regular file; folders are never removed.
    static bool removeFile(const QString& path);
    // Deletes the regular files of dir whose names match a wildcard pattern ("*.*" matches every file).
    static int removeFiles(const QString& dir, const QString& pattern);
    // Copies a file, replacing the target.
    static bool copyFile(const QString& from, const QString& to);

private:
    QString root_;
};

} // namespace sys
