#include "AlbumStore.h"

#include "platform/system/AppFolder.h"

#include <charconv>
#include <string>

namespace album {

bool isAlbumPicture(const QString& name) {
    const QString lower = name.toLower();
    for (const char* ext : {"jpg", "gif", "bmp", "png", "tif"})
        if (lower.endsWith(QLatin1String(ext)))
            return true;
    return lower.endsWith(QLatin1String("jpeg"));
}

QString standardPictureName(const QString& appRoot, int album, int picture) {
    const QString nn = picture < 10 ? QStringLiteral("0") + QString::number(picture) : QString::number(picture);
    return sys::AppFolder(appRoot).path(QStringLiteral("/jpg-s/") + QString::number(album) + QLatin1Char('-') + nn +
                                        QStringLiteral(".bmp"));
}

ScanResult scanAlbums(const QString& appRoot, PathTable& albumPicturePaths, PathTable& standardPaths) {
    ScanResult result;
    const sys::AppFolder app(appRoot);
    sys::AppFolder::makeDir(app.path(QStringLiteral("/jpg-s")));
    for (int a = 1; a <= AlbumCount; ++a) {
        const QString folder = app.path(QStringLiteral("/JPG/") + QString::number(a) + QLatin1Char('/'));
        const QStringList files = sys::AppFolder::files(folder);
        if (files.isEmpty())
            continue;
        result.picturesFound += files.first();
        int p = 0;
        for (const QString& name : files) {
            if (!isAlbumPicture(name))
                continue;
            if (++p > MaxPictures)
                break;
            albumPicturePaths[a][p] = folder + name;
            standardPaths[a][p] = standardPictureName(appRoot, a, p);
        }
    }
    return result;
}

double leadingNumber(const QByteArray& text) {
    std::string digits;
    bool point = false, exponent = false, anyDigit = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        if (c >= '0' && c <= '9') {
            digits += c;
            anyDigit = true;
        } else if (c == '.' && !point && !exponent) {
            digits += c;
            point = true;
        } else if ((c == '+' || c == '-') && (digits.empty() || digits.back() == 'e')) {
            digits += c;
        } else if ((c == 'e' || c == 'E') && anyDigit && !exponent) {
            digits += 'e';
            exponent = true;
        } else {
            break;
        }
    }
    while (!digits.empty() && (digits.back() == 'e' || digits.back() == '+' || digits.back() == '-'))
        digits.pop_back();
    double value = 0;
    if (!anyDigit)
        return 0;
    if (digits.front() == '+')
        digits.erase(0, 1);   // from_chars takes no plus sign
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

} // namespace album
