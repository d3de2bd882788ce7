/*
 * Reads a bitmap from a .bmp file or from a packed DIB in memory, keeps its headers, the bytes
 * from the info header to the pixels and the pixel bytes, and writes them back as a .bmp file.
 * Both creates parse with parseInfo and accept only a layout from checkInfo that the available
 * bytes cover. Members are assigned only at the end, so a failed create leaves the previous
 * picture in place.
 */
#include "cDIB.h"

#include "platform/log/Log.h"
#include "platform/system/Prompter.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <optional>

namespace {

constexpr int kIconCritical = 16;
constexpr int kIconInformation = 64;
// Compression codes of the info header: uncompressed, 8- and 4-bit run-length, and bit masks.
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }

// Reads the 40-byte info header at fixed little-endian offsets; each caller makes sure 40 bytes
// are there.
cDIB::InfoHeader parseInfo(const uint8_t* b) {
    cDIB::InfoHeader h;
    h.biSize = le32(b);
    h.biWidth = int32_t(le32(b + 4));
    h.biHeight = int32_t(le32(b + 8));
    h.biPlanes = le16(b + 12);
    h.biBitCount = le16(b + 14);
    h.biCompression = le32(b + 16);
    h.biSizeImage = le32(b + 20);
    h.biXPelsPerMeter = int32_t(le32(b + 24));
    h.biYPelsPerMeter = int32_t(le32(b + 28));
    h.biClrUsed = le32(b + 32);
    h.biClrImportant = le32(b + 36);
    return h;
}

// What a valid info header needs around it: the bytes from the start of the info header to the
// pixels (header, masks, colour table) and the pixel byte count. nullopt for anything that is
// no picture this program can hand on.
struct Layout {
    uint64_t minInfoBytes;
    uint64_t imageBytes;
};

// A negative height means top-down rows, and INT32_MIN is refused so that its magnitude fits.
// biSize from 40 to 4096 bounds how far a larger header can push the pixels.
std::optional<Layout> checkInfo(const cDIB::InfoHeader& h) {
    if (h.biSize < 40 || h.biSize > 4096)
        return std::nullopt;
    if (h.biPlanes != 1 || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN)
        return std::nullopt;
    const unsigned bits = h.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return std::nullopt;
    const uint64_t rows = uint64_t(h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight);
    // Rows are padded to 4 bytes: an 801-pixel 24-bit row is (801 × 24 + 31) / 32 × 4 = 2404
    // bytes.
    const uint64_t stride = (uint64_t(h.biWidth) * bits + 31) / 32 * 4;
    uint64_t image = stride * rows;   // both below 2^32: no overflow in 64 bits
    uint64_t table = 0;
    if (bits <= 8) {
        // biClrUsed 0 means a full table of 2^bits entries, for example 256 × 4 = 1024 bytes at 8
        // bits. More entries than the bits can address are refused.
        const uint64_t entries = h.biClrUsed ? h.biClrUsed : uint64_t(1) << bits;
        if (entries > (uint64_t(1) << bits))
            return std::nullopt;
        table = entries * 4;
    }
    switch (h.biCompression) {
    case kBiRgb:
        break;
    case kBiBitfields:
        if (bits != 16 && bits != 32)
            return std::nullopt;
        if (h.biSize == 40)
            table += 12;   // the three masks follow a plain info header
        break;
    case kBiRle8:
    case kBiRle4:
        // Run-length pictures are as long as the header says, bottom-up only.
        if ((h.biCompression == kBiRle8) != (bits == 8) || (h.biCompression == kBiRle4) != (bits == 4) ||
            h.biHeight < 0 || h.biSizeImage == 0)
            return std::nullopt;
        image = h.biSizeImage;
        break;
    default:
        return std::nullopt;
    }
    // kMaxImageBytes is 1,073,741,824, so every accepted size fits the 32-bit biSizeImage written
    // back later.
    if (image == 0 || image > cDIB::kMaxImageBytes)
        return std::nullopt;
    // A stated size smaller than the rows would leave part of the picture unread.
    if (h.biCompression == kBiRgb || h.biCompression == kBiBitfields)
        if (h.biSizeImage != 0 && h.biSizeImage < image)
            return std::nullopt;
    return Layout{h.biSize + table, image};
}

} // namespace

cDIB::cDIB(sys::Prompter& prompter, QString title) : prompter_(prompter), title_(std::move(title)) {}

bool cDIB::ExistFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

// Returns false, with the object unchanged, for a missing, unopenable, short or refused file. Only
// a missing file and an open error other than permissions are shown to the user; the rest go to
// the debug log.
bool cDIB::CreateFromFile(const QString& path) {
    if (!ExistFile(path)) {
        if (!reportedMissing_.contains(path)) {
            reportedMissing_.insert(path);
            prompter_.msgBox(QStringLiteral("File does not exist:\n") + path, kIconCritical, title_);
        }
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (f.error() == QFileDevice::PermissionsError) {
            qCDebug(lcExport) << "no access to" << path;
            return false;
        }
        prompter_.msgBox(f.errorString(), kIconInformation, title_);
        return false;
    }
    const int64_t length = f.size();
    uint8_t head[54];
    if (length < 54 || f.read(reinterpret_cast<char*>(head), 54) != 54) {
        qCDebug(lcExport) << "too short for a bitmap" << path;
        return false;
    }
    FileHeader fh;
    fh.bfType = le16(head);
    fh.bfSize = le32(head + 2);
    fh.bfReserved1 = le16(head + 6);
    fh.bfReserved2 = le16(head + 8);
    fh.bfOffBits = le32(head + 10);
    // The file must start with the BMP signature "BM".
    if (fh.bfType != 0x4D42)
        return false;
    InfoHeader ih = parseInfo(head + 14);
    // The pixel offset must leave room for the header, masks and colour table, and the pixels must
    // end within the file's real length.
    const std::optional<Layout> layout = checkInfo(ih);
    // bfSize is not trusted: every bound is the file's real length.
    if (!layout || fh.bfOffBits < 14 + layout->minInfoBytes || fh.bfOffBits > uint64_t(length) ||
        uint64_t(fh.bfOffBits) + layout->imageBytes > uint64_t(length)) {
        qCDebug(lcExport) << "not a bitmap this program takes" << path;
        return false;
    }
    // info spans everything from the info header to the pixels, gap bytes included, so bfOffBits
    // stays 14 + its size when written back.
    std::vector<uint8_t> info(fh.bfOffBits - 14);
    std::vector<uint8_t> bits(layout->imageBytes);
    if (!f.seek(14) || f.read(reinterpret_cast<char*>(info.data()), qint64(info.size())) != qint64(info.size()) ||
        !f.seek(fh.bfOffBits) ||
        f.read(reinterpret_cast<char*>(bits.data()), qint64(bits.size())) != qint64(bits.size())) {
        qCDebug(lcExport) << "cannot read" << path << f.errorString();
        return false;
    }
    // biSizeImage is set to the computed size in both the struct and the kept bytes, at offset 20
    // of the info header. A stated 0 for 800 x 600 at 24 bits becomes 1,440,000.
    if (ih.biCompression == kBiRgb || ih.biCompression == kBiBitfields) {
        ih.biSizeImage = uint32_t(layout->imageBytes);
        put32(info.data() + 20, ih.biSizeImage);
    }
    file_ = fh;
    info_ = ih;
    bitmapInfo_ = std::move(info);
    bits_ = std::move(bits);
    return true;
}

// Expects an info header followed directly by its masks and pixels, with no gap. The second length
// test cannot wrap because minInfoBytes <= length is checked first.
bool cDIB::CreateFromPackedDIBPointer(const void* packed, std::size_t length) {
    if (!packed || length < 40)
        return false;
    const auto* p = static_cast<const uint8_t*>(packed);
    InfoHeader ih = parseInfo(p);
    // Only pictures without a colour table, as the packed form is used for.
    if (ih.biBitCount < 16)
        return false;
    const std::optional<Layout> layout = checkInfo(ih);
    if (!layout || layout->minInfoBytes > length || layout->imageBytes > length - layout->minInfoBytes)
        return false;
    std::vector<uint8_t> info(p, p + layout->minInfoBytes);
    std::vector<uint8_t> bits(p + layout->minInfoBytes, p + layout->minInfoBytes + layout->imageBytes);
    if (ih.biCompression == kBiRgb || ih.biCompression == kBiBitfields) {
        ih.biSizeImage = uint32_t(layout->imageBytes);
        put32(info.data() + 20, ih.biSizeImage);
    }
    // The file header is built from the parts. With a 40-byte header and 800 x 600 at 24 bits,
    // bfOffBits is 54 and bfSize is 1,440,054; the reserved fields stay 0.
    FileHeader fh;
    fh.bfType = 0x4D42;
    fh.bfOffBits = uint32_t(14 + info.size());
    fh.bfSize = uint32_t(fh.bfOffBits + bits.size());
    file_ = fh;
    info_ = ih;
    bitmapInfo_ = std::move(info);
    bits_ = std::move(bits);
    return true;
}

// Returns false when no create has succeeded or when any write or the flush falls short.
bool cDIB::WriteToFile(const QString& path) const {
    if (bitmapInfo_.empty() || bits_.empty())
        return false;
    uint8_t head[14];
    put16(head, file_.bfType);
    // The size field is recomputed from the kept bytes rather than copied from bfSize.
    put32(head + 2, uint32_t(14 + bitmapInfo_.size() + bits_.size()));
    put16(head + 6, file_.bfReserved1);
    put16(head + 8, file_.bfReserved2);
    put32(head + 10, file_.bfOffBits);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCDebug(lcExport) << "cannot write" << path << f.errorString();
        return false;
    }
    const bool ok = f.write(reinterpret_cast<const char*>(head), 14) == 14 &&
                    f.write(reinterpret_cast<const char*>(bitmapInfo_.data()), qint64(bitmapInfo_.size())) ==
                        qint64(bitmapInfo_.size()) &&
                    f.write(reinterpret_cast<const char*>(bits_.data()), qint64(bits_.size())) == qint64(bits_.size()) &&
                    f.flush();
    f.close();
    if (!ok || f.error() != QFileDevice::NoError) {
        qCDebug(lcExport) << "cannot write" << path << f.errorString();
        return false;
    }
    return true;
}
