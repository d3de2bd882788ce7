/*
 * Indexes the ten album folders into fixed picture tables, names each picture's standard copy,
 * loads album pictures through a QFile and QImageReader, and parses typed album entries and
 * version numbers. scanAlbums fills the two tables the window later reads by album and picture
 * number. loadPictureFor tags a reduced decode with its source path so that pictureSource can
 * recover the file for a full-size read. The remaining functions keep no state.
 */
#include "AlbumStore.h"

#include "album/compose/PictureDecoder.h"
#include "platform/gdi/Gdi.h"
#include "platform/log/Log.h"
#include "platform/system/AppFolder.h"

#include <QFile>
#include <QImageReader>
#include <charconv>
#include <cmath>
#include <string>

namespace album {

bool isAlbumPicture(const QString& name) {
    const QString lower = name.toLower();
    // Only the end of the name is tested and no dot is required, so "tiff" is refused while a name
    // ending in "xjpg" passes.
    for (const char* ext : {"jpg", "gif", "bmp", "png", "tif"})
        if (lower.endsWith(QLatin1String(ext)))
            return true;
    return lower.endsWith(QLatin1String("jpeg"));
}

QString standardPictureName(const QString& appRoot, int album, int picture) {
    // Pictures below 10 get a leading zero: album 3 picture 7 gives /jpg-s/3-07.bmp, and picture
    // 12 gives 3-12.bmp.
    const QString nn = picture < 10 ? QStringLiteral("0") + QString::number(picture) : QString::number(picture);
    return sys::AppFolder(appRoot).path(QStringLiteral("/jpg-s/") + QString::number(album) + QLatin1Char('-') + nn +
                                        QStringLiteral(".bmp"));
}

ScanResult scanAlbums(const QString& appRoot, PictureTable& albumPicturePaths, PathTable& standardPaths) {
    ScanResult result;
    const sys::AppFolder app(appRoot);
    // The standard-picture folder is made before any album is read, even when no album holds a
    // file.
    sys::AppFolder::makeDir(app.path(QStringLiteral("/jpg-s")));
    for (int a = 1; a <= AlbumCount; ++a) {
        const QString folder = app.path(QStringLiteral("/JPG/") + QString::number(a) + QLatin1Char('/'));
        const std::vector<sys::FilePath> files = sys::AppFolder::list(folder);
        if (files.empty())
            continue;
        // The first listed name is appended whether or not it is a picture, so a folder holding
        // only other files still makes picturesFound non-empty.
        result.picturesFound += files.front().displayName();
        int p = 0;
        for (const sys::FilePath& file : files) {
            if (!isAlbumPicture(file.displayName()))
                continue;
            // p counts pictures only, and the 101st picture stops this album's scan. Slots after
            // the last picture found are not written, so they keep what the tables held before.
            if (++p > MaxPictures) {
                qCDebug(lcAlbum) << "album" << a << "holds more than" << MaxPictures << "pictures; the rest are not shown";
                break;
            }
            albumPicturePaths[a][p] = file;
            standardPaths[a][p] = standardPictureName(appRoot, a, p);
        }
    }
    return result;
}

QImage loadPicture(const sys::FilePath& file) {
    const std::unique_ptr<QFile> in = sys::AppFolder::openRead(file);
    if (!in)
        return {};
    QImageReader reader(in.get());
    const QImage img = forms::ReadPictureFor(reader, {});
    if (img.isNull())
        qCDebug(lcAlbum) << "cannot read picture" << file.display() << ":" << reader.errorString();
    return img;
}

QImage loadPictureFor(const sys::FilePath& file, const forms::ShownSize& shownSize) {
    const std::unique_ptr<QFile> in = sys::AppFolder::openRead(file);
    if (!in)
        return {};
    QImageReader reader(in.get());
    QImage img = forms::ReadPictureFor(reader, shownSize);
    if (img.isNull()) {
        qCDebug(lcAlbum) << "cannot read picture" << file.display() << ":" << reader.errorString();
        return {};
    }
    if (img.size() != forms::OriginalSize(img))
        img.setText(QStringLiteral("zu.source"), QString::fromLatin1(QByteArray::fromStdString(file.bytes()).toHex()));
    return img;
}

sys::FilePath pictureSource(const QImage& picture) {
    const QString hex = picture.text(QStringLiteral("zu.source"));
    if (hex.isEmpty())
        return {};
    // An untagged picture yields an empty path.
    return sys::FilePath::fromBytes(QByteArray::fromHex(hex.toLatin1()).toStdString());
}

bool isLargePicture(const sys::FilePath& file) {
    const std::unique_ptr<QFile> in = sys::AppFolder::openRead(file);
    if (!in)
        return false;
    QImageReader reader(in.get());
    reader.setDecideFormatFromContent(true);
    // Only the header is read for the size, and the product is taken in 64 bits, so 50000 x 50000
    // does not overflow int.
    const QSize size = reader.size();
    return size.isValid() && qint64(size.width()) * size.height() > LargePicturePixels;
}

QSize standardShownSize(QSize original) {
    const double SW = original.width(), SH = original.height();
    // A side that is zero or negative, or a picture below 640 x 480, keeps the original size.
    if (SW <= 0 || SH <= 0 || SH < 480 || SW < 640)
        return original;
    // C is the height at width 800: 1024 x 768 gives C = 600 and so 800 x 600, while 1000 x 500
    // gives C = 400, so the width becomes 1200 at height 600. In both cases ceil makes the result
    // cover 800 x 600.
    const double C = 800 * SH / SW;
    if (C >= 600)
        return {800, static_cast<int>(std::ceil(C))};
    return {static_cast<int>(std::ceil(600 * SW / SH)), 600};
}

std::optional<AlbumEntry> parseAlbumEntry(const QString& text) {
    qsizetype digits = 0;
    while (digits < text.size() && text[digits] >= QLatin1Char('0') && text[digits] <= QLatin1Char('9'))
        ++digits;
    bool ok = false;
    // At most four digits are converted: "12abc" gives 12, which is out of range, and a longer run
    // of digits is refused outright.
    const int number = digits > 0 && digits <= 4 ? text.left(digits).toInt(&ok) : 0;
    if (!ok || number < 1 || number > AlbumCount)
        return std::nullopt;
    qsizetype rest = digits;
    // At most one separator is skipped: "03-trip" gives album 3 named "trip", while "3--x" keeps
    // the name "-x".
    if (rest < text.size() && (text[rest] == QLatin1Char('-') || text[rest] == QChar(0x2014) || text[rest] == QChar(0x4E00)))
        ++rest;
    return AlbumEntry{number, text.mid(rest)};
}

double leadingNumber(const QByteArray& text) {
    std::string digits;
    bool point = false, exponent = false, anyDigit = false;
    // Blanks anywhere are dropped, so "3 .2" reads 3.2. A second point, a point after the
    // exponent, or any other character ends the number: "3.10b" reads 3.1 and "1.5.3" reads 1.5.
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
            // A sign is kept only at the very start or right after the exponent mark.
            digits += c;
        } else if ((c == 'e' || c == 'E') && anyDigit && !exponent) {
            digits += 'e';
            exponent = true;
        } else {
            break;
        }
    }
    // A dangling exponent or sign is trimmed, so "2e" and "2e-" both read 2.
    while (!digits.empty() && (digits.back() == 'e' || digits.back() == '+' || digits.back() == '-'))
        digits.pop_back();
    double value = 0;
    // Text with no digit at all, such as "." or "-", returns 0 here, before front() is reached.
    if (!anyDigit)
        return 0;
    if (digits.front() == '+')
        digits.erase(0, 1);   // from_chars takes no plus sign
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

} // namespace album
