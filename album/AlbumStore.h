#pragma once
#include "platform/forms/Picture.h"
#include "platform/system/FilePath.h"

#include <QImage>
#include <QString>
#include <array>
#include <optional>

namespace album {

constexpr int AlbumCount = 10;
constexpr int MaxPictures = 100;

// Tables indexed by album 0..10 and picture 0..100; row and column 0 stay empty.
// Album pictures keep the bytes of their listed names; standard pictures are named by the program.
using PictureTable = std::array<std::array<sys::FilePath, MaxPictures + 1>, AlbumCount + 1>;
using PathTable = std::array<std::array<QString, MaxPictures + 1>, AlbumCount + 1>;

// A file is an album picture when its name ends in jpg, gif, bmp, png or tif, or in jpeg
// (without regard to case).
bool isAlbumPicture(const QString& fileName);

// root/jpg-s/<a>-<nn>.bmp, nn with a leading "0" below 10.
QString standardPictureName(const QString& appRoot, int album, int picture);

struct ScanResult {
    QString picturesFound;   // first file name of each album folder, joined
};

// Indexes the album folders into the two tables; failures are skipped.
ScanResult scanAlbums(const QString& appRoot, PictureTable& albumPicturePaths, PathTable& standardPaths);

// Loads an album picture by its bytes, as forms::LoadPicture loads the program's own files;
// a null image when it cannot be read.
QImage loadPicture(const sys::FilePath& file);

// Loads an album picture for drawing at shownSize (forms::ReadPictureFor): a photo larger than
// that is decoded small. A picture read smaller also names its file (pictureSource), so a
// window that shows it whole can read it again at its own size.
QImage loadPictureFor(const sys::FilePath& file, const forms::ShownSize& shownSize);
sys::FilePath pictureSource(const QImage& picture);

// A photo so large (above LargePicturePixels) that even its reduced decode would hold up the
// window: such photos are read on a decoder thread (album::PictureDecoder). False when the file
// cannot be opened or its header read.
bool isLargePicture(const sys::FilePath& file);

// The size the standard-picture composer draws a W x H picture at: its own size when it is
// small (narrower than 640 or lower than 480), else the size that covers 800 x 600.
QSize standardShownSize(QSize original);

// An album entry or a naming answer: a leading album number 1..10 written in digits ("01" is
// album 1), then at most one separator ("-", "—" or "一"), then the name, kept as typed.
struct AlbumEntry {
    int number = 0;
    QString name;
};
// nullopt when the text does not start with an album number 1..10.
std::optional<AlbumEntry> parseAlbumEntry(const QString& text);

// Number at the start of a text as the album program reads it: blanks, tabs and line feeds are
// skipped wherever they stand, a point separates the fraction, and reading stops at the first
// character that cannot continue the number; no number reads as 0.
double leadingNumber(const QByteArray& text);

} // namespace album
