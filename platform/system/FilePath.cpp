/*
 * Implements FilePath's byte-level work: joining one listed name to a folder, splitting off the
 * last component or its folder, and decoding each component on its own for display.
 */
#include "FilePath.h"

#include "TextFile.h"

#include <QByteArray>

namespace sys {

bool isSingleComponent(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

FilePath FilePath::child(const std::string& name) const {
    if (!isSingleComponent(name))
        return {};
    std::string joined = bytes_;
    // A separator is added only when one is missing, so the root "/" plus "a" gives "/a", not
    // "//a". An empty folder yields the bare name.
    if (!joined.empty() && joined.back() != '/')
        joined += '/';
    return fromBytes(joined + name);
}

std::string FilePath::nameBytes() const {
    const std::size_t slash = bytes_.rfind('/');
    return slash == std::string::npos ? bytes_ : bytes_.substr(slash + 1);
}

FilePath FilePath::folder() const {
    const std::size_t slash = bytes_.rfind('/');
    if (slash == std::string::npos)
        return {};
    // A slash at position 0 means the parent is the root, so "/x" gives "/" rather than an empty
    // path.
    return fromBytes(slash == 0 ? std::string("/") : bytes_.substr(0, slash));
}

// Each component decodes on its own: a GBK picture name must not garble a UTF-8 folder above it.
QString FilePath::display() const {
    QString out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = bytes_.find('/', start);
        const std::size_t end = slash == std::string::npos ? bytes_.size() : slash;
        out += decodeText(QByteArray::fromStdString(bytes_.substr(start, end - start)));
        if (slash == std::string::npos)
            return out;
        out += QLatin1Char('/');
        start = slash + 1;
    }
}

QString FilePath::displayName() const { return decodeText(QByteArray::fromStdString(nameBytes())); }

} // namespace sys
