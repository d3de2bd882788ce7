#pragma once
#include <QString>
#include <compare>
#include <string>

namespace sys {

// A path as the file system spells it: bytes, not text.
//
// File names on Linux are bytes. A picture copied from a Windows machine may carry a GBK name
// that is not UTF-8, and Qt decodes names as UTF-8, so a QString loses such a name on the way
// in and opens the wrong file (or none) on the way out. A FilePath keeps the bytes from the
// folder listing to every open, copy and delete; display() is only for people.
//
// Two ways in, on purpose:
//   FilePath(text)          a path the program builds itself (UTF-8 text, already resolved);
//   folder.child(name)      one name from a folder listing, joined as a single component with
//                           its bytes unchanged: a '\' or ".." inside it is part of the name.
class FilePath {
public:
    FilePath() = default;
    explicit FilePath(const QString& programPath) : bytes_(programPath.toStdString()) {}
    static FilePath fromBytes(std::string bytes) {
        FilePath p;
        p.bytes_ = std::move(bytes);
        return p;
    }

    // This folder with one listed name appended. A name that is not one component ("", ".",
    // "..", or one holding '/' or NUL, which no listing gives) yields an empty path.
    FilePath child(const std::string& name) const;

    bool isEmpty() const { return bytes_.empty(); }
    const std::string& bytes() const { return bytes_; }
    const char* c_str() const { return bytes_.c_str(); }

    // The last component as bytes, and the folder that holds it ("" when there is no '/').
    std::string nameBytes() const;
    FilePath folder() const;

    // For labels and messages: UTF-8 when valid, else GB18030 (as album name files are read).
    QString display() const;
    QString displayName() const;

    friend bool operator==(const FilePath&, const FilePath&) = default;
    friend auto operator<=>(const FilePath&, const FilePath&) = default;

private:
    std::string bytes_;
};

// True when name is a single path component that a folder listing could give.
bool isSingleComponent(const std::string& name);

} // namespace sys
