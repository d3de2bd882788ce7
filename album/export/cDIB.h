#pragma once
#include <QSet>
#include <QString>
#include <cstdint>
#include <vector>

namespace sys {
class Prompter;
}

// One device-independent bitmap as a .bmp file holds it: file header, info header, the
// bitmap-information bytes (info header and colour table) and the pixel bytes.
//
// Headers are outside input: every create checks them against the file's real length before
// anything is sized or read, and the object changes only when a create succeeds. For
// uncompressed pictures the pixel bytes are exactly stride x |height| (biSizeImage 0 is
// computed), so PointerToBits/SizeImage are always one whole picture.
class cDIB {
public:
    explicit cDIB(sys::Prompter& prompter, QString title = QStringLiteral("zu"));

    bool CreateFromFile(const QString& path);
    bool CreateFromPackedDIBPointer(const void* packed, std::size_t length);
    bool WriteToFile(const QString& path) const;

    int32_t BitCount() const { return int16_t(info_.biBitCount); }
    int32_t Height() const { return info_.biHeight; }
    int32_t Width() const { return info_.biWidth; }
    int32_t Compression() const { return int32_t(info_.biCompression); }
    int32_t SizeInfoHeader() const { return int32_t(info_.biSize); }
    int32_t SizeImage() const { return int32_t(info_.biSizeImage); }
    int32_t Planes() const { return int16_t(info_.biPlanes); }
    int32_t ClrImportant() const { return int32_t(info_.biClrImportant); }
    int32_t ClrUsed() const { return int32_t(info_.biClrUsed); }
    int32_t XPPM() const { return info_.biXPelsPerMeter; }
    int32_t YPPM() const { return info_.biYPelsPerMeter; }
    int32_t FileType() const { return int16_t(file_.bfType); }
    int32_t SizeFileHeader() const { return int32_t(file_.bfSize); }
    int32_t BitOffset() const { return int32_t(file_.bfOffBits); }
    // Null and 0 until a create has succeeded; valid until the next create or the object's end.
    const uint8_t* PointerToBits() const { return bits_.empty() ? nullptr : bits_.data(); }
    const uint8_t* PointerToBitmapInfo() const { return bitmapInfo_.empty() ? nullptr : bitmapInfo_.data(); }
    int32_t SizeBitmapInfo() const { return int32_t(bitmapInfo_.size()); }

    // The largest pixel array accepted (a 16384 x 16384 32-bit picture).
    static constexpr uint64_t kMaxImageBytes = uint64_t(16384) * 16384 * 4;

    struct FileHeader {
        uint16_t bfType = 0;
        uint32_t bfSize = 0;
        uint16_t bfReserved1 = 0, bfReserved2 = 0;
        uint32_t bfOffBits = 0;
    };
    struct InfoHeader {
        uint32_t biSize = 0;
        int32_t biWidth = 0, biHeight = 0;
        uint16_t biPlanes = 0, biBitCount = 0;
        uint32_t biCompression = 0, biSizeImage = 0;
        int32_t biXPelsPerMeter = 0, biYPelsPerMeter = 0;
        uint32_t biClrUsed = 0, biClrImportant = 0;
    };

private:
    static bool ExistFile(const QString& path);

    sys::Prompter& prompter_;
    QString title_;
    QSet<QString> reportedMissing_;   // "File does not exist" is said once per file
    FileHeader file_;
    InfoHeader info_;
    std::vector<uint8_t> bits_;
    std::vector<uint8_t> bitmapInfo_;
};
