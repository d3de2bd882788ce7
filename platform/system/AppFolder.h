#pragma once
#include "FilePath.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QFile;

namespace sys {

// The program's own folder and the file-system rules the album program relies on:
// names compare without regard to case, listings are sorted, deletion touches regular files only.
//
// Two kinds of path meet here. Paths the program builds ("\JPG\1\t.txt") are text: path()
// turns '\' into '/' and matches each component without case. Names from a folder listing are
// FilePaths: bytes taken as they stand, one component each, never case-matched or converted,
// so a file named "..\..\x.jpg" is that file in its own folder and nothing else.
class AppFolder {
public:
    explicit AppFolder(QString root);

    const QString& root() const { return root_; }
    // True when the folder's path holds a blank, which the album program refuses.
    bool hasBlank() const;
    // root + rel ("/JPG/1/t.txt"; '\' is taken as '/'), each existing component matched without case.
    QString path(const QString& rel) const;

    // Maps every existing component of an absolute '/'-separated path to its spelling on disk.
    // A '\' is an ordinary character of a name here.
    static QString resolve(const QString& path);
    static bool exists(const QString& path);
    static bool isFile(const QString& path);
    static bool isDir(const QString& path);
    // Names of the regular files of a folder (not folders), sorted, decoded for showing; empty
    // when the folder is missing. To open or delete one of them, use list().
    static QStringList files(const QString& dir);
    // The first regular file of a folder, or an empty string.
    static QString firstFile(const QString& dir);
    // The regular files of a folder as paths that keep each name's bytes, sorted by the names as
    // files() shows them.
    static std::vector<FilePath> list(const QString& dir);
    // Creates the folder and its parents; an existing folder counts as success.
    static bool makeDir(const QString& path);
    // Deletes one regular file; folders are never removed.
    static bool removeFile(const QString& path);
    // Deletes one regular file: the entry named by the path's last component, inside the folder
    // that the rest of the path names, and nothing else.
    static bool removeFile(const FilePath& file);
    // Deletes the regular files of dir whose names match a wildcard pattern ("*.*" matches every file).
    static int removeFiles(const QString& dir, const QString& pattern);
    // Copies a file, replacing the target.
    static bool copyFile(const QString& from, const QString& to);
    static bool copyFile(const FilePath& from, const FilePath& to);
    static bool isFile(const FilePath& file);
    // Opens a file for reading by its bytes; null when it cannot be opened.
    static std::unique_ptr<QFile> openRead(const FilePath& file);

private:
    QString root_;
};

} // namespace sys
