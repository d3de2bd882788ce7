/*
 * Writes a list of images as one GIF through giflib, using a single global palette for every
 * frame. Each frame is converted to ARGB32 and, if asked, blended onto a matte colour. A 15-bit
 * histogram of all pixels at or above the alpha cut, taken over every frame, is reduced by median
 * cut to at most 255 colours, which are stored from index 1 because index 0 is the transparent
 * slot. A lookup table maps every 5:5:5 colour to its nearest palette entry, and each frame is
 * then written row by row, with optional Floyd–Steinberg error diffusion.
 */
#include "Gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

namespace art {
namespace {

// One histogram cell per 5:5:5 colour; it keeps the full 8-bit sums so that palette entries are
// averages of the real pixels, not bin centres.
struct Bin {
    uint16_t key;   // 5:5:5 colour
    uint32_t count;
    uint64_t r, g, b;  // sums of the full 8-bit values
};

// Half-open range of the bins vector; a split sorts only inside this range, so boxes stay
// contiguous and disjoint.
struct Box {
    size_t begin, end;
};

// Median cut over a 15-bit histogram.
std::vector<std::array<uint8_t, 3>> medianCut(std::vector<Bin>& bins, size_t maxColours) {
    std::vector<Box> boxes{{0, bins.size()}};
    // Spread of the bins' average colours on channel ch; for example, averages of 10 and 200 in
    // red give 190. Count is never zero here because only non-empty bins are passed in.
    auto extent = [&](const Box& bx, int ch) {
        int lo = 255, hi = 0;
        for (size_t i = bx.begin; i < bx.end; ++i) {
            int v = ch == 0 ? int(bins[i].r / bins[i].count) : ch == 1 ? int(bins[i].g / bins[i].count)
                                                                         : int(bins[i].b / bins[i].count);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        return hi - lo;
    };
    // Stops at maxColours, or earlier when no box with two or more bins has a positive score.
    while (boxes.size() < maxColours) {
        // Split the box with the largest weighted extent.
        int best = -1;
        double bestScore = 0;
        int bestCh = 0;
        for (size_t k = 0; k < boxes.size(); ++k) {
            if (boxes[k].end - boxes[k].begin < 2) continue;
            uint64_t cnt = 0;
            for (size_t i = boxes[k].begin; i < boxes[k].end; ++i) cnt += bins[i].count;
            for (int ch = 0; ch < 3; ++ch) {
                // Extent times the square root of the pixel count, with green weighted 1.2; for
                // example, extent 100 over 400 pixels scores 2000 on red or blue and 2400 on
                // green.
                double score = double(extent(boxes[k], ch)) * std::sqrt(double(cnt)) * (ch == 1 ? 1.2 : 1.0);
                if (score > bestScore) {
                    bestScore = score;
                    best = int(k);
                    bestCh = ch;
                }
            }
        }
        if (best < 0) break;
        Box bx = boxes[size_t(best)];
        auto val = [&](const Bin& b) {
            return bestCh == 0 ? b.r / b.count : bestCh == 1 ? b.g / b.count : b.b / b.count;
        };
        std::sort(bins.begin() + long(bx.begin), bins.begin() + long(bx.end),
                  [&](const Bin& a, const Bin& b) { return val(a) < val(b); });
        uint64_t total = 0;
        for (size_t i = bx.begin; i < bx.end; ++i) total += bins[i].count;
        uint64_t acc = 0;
        size_t mid = bx.begin;
        while (mid < bx.end - 1 && acc + bins[mid].count <= total / 2) acc += bins[mid++].count;
        // If the first bin alone holds more than half, it still forms the lower half on its own,
        // so neither half is empty.
        if (mid == bx.begin) mid = bx.begin + 1;
        boxes[size_t(best)] = {bx.begin, mid};
        boxes.push_back({mid, bx.end});
    }
    std::vector<std::array<uint8_t, 3>> pal;
    for (auto& bx : boxes) {
        uint64_t c = 0, r = 0, g = 0, b = 0;
        for (size_t i = bx.begin; i < bx.end; ++i) {
            c += bins[i].count;
            r += bins[i].r;
            g += bins[i].g;
            b += bins[i].b;
        }
        // Each palette colour is the pixel-weighted mean of the bins in its box.
        if (c) pal.push_back({uint8_t(r / c), uint8_t(g / c), uint8_t(b / c)});
    }
    return pal;
}

// Undoes premultiplied alpha on partly transparent pixels; for example, red 64 at alpha 128
// becomes 64*255/128 = 127.
inline QRgb straight(QRgb px) {
    int a = qAlpha(px);
    if (a == 0 || a == 255) return px;
    return qRgba(std::min(255, qRed(px) * 255 / a), std::min(255, qGreen(px) * 255 / a),
                 std::min(255, qBlue(px) * 255 / a), a);
}

}  // namespace

bool writeGif(const std::vector<QImage>& framesIn, const std::string& path, const GifOptions& opt) {
    if (framesIn.empty()) return false;
    const int w = framesIn[0].width(), h = framesIn[0].height();
    std::vector<QImage> frames;
    for (auto& f : framesIn) {
        QImage img = f.convertToFormat(QImage::Format_ARGB32);
        // Only pixels between alphaCut and 254 are blended and made opaque; for example, c=200,
        // m=0, a=128 gives (25600+127)/255 = 100. Pixels below the cut stay as they are and become
        // transparent later.
        if (opt.useMatte) {
            const int mr = opt.matte.red(), mg = opt.matte.green(), mb = opt.matte.blue();
            for (int y = 0; y < img.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
                for (int x = 0; x < img.width(); ++x) {
                    int a = qAlpha(row[x]);
                    if (a < opt.alphaCut || a == 255) continue;
                    auto blend = [&](int c, int m) { return (c * a + m * (255 - a) + 127) / 255; };
                    row[x] = qRgba(blend(qRed(row[x]), mr), blend(qGreen(row[x]), mg), blend(qBlue(row[x]), mb), 255);
                }
            }
        }
        frames.push_back(img);
    }

    // Histogram of the opaque pixels of every frame.
    std::vector<Bin> hist(32768);
    for (auto& f : frames)
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<const QRgb*>(f.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                QRgb px = row[x];
                if (qAlpha(px) < opt.alphaCut) continue;
                // Red takes bits 10–14, green bits 5–9 and blue bits 0–4.
                uint16_t key = uint16_t(((qRed(px) >> 3) << 10) | ((qGreen(px) >> 3) << 5) | (qBlue(px) >> 3));
                Bin& b = hist[key];
                b.key = key;
                b.count++;
                b.r += uint64_t(qRed(px));
                b.g += uint64_t(qGreen(px));
                b.b += uint64_t(qBlue(px));
            }
        }
    std::vector<Bin> bins;
    for (auto& b : hist)
        if (b.count) bins.push_back(b);
    std::vector<std::array<uint8_t, 3>> pal;
    if (!bins.empty()) pal = medianCut(bins, 255);

    ColorMapObject* cmap = GifMakeMapObject(256, nullptr);
    if (!cmap) return false;
    // Index 0 is the transparent colour used in each frame's control block, and slots past the
    // palette are padded with black.
    cmap->Colors[0] = {255, 255, 255};
    for (size_t i = 0; i < 255; ++i) {
        auto c = i < pal.size() ? pal[i] : std::array<uint8_t, 3>{0, 0, 0};
        cmap->Colors[i + 1] = {c[0], c[1], c[2]};
    }
    const int used = int(pal.size());

    // Nearest palette entry for every 15-bit colour.
    std::vector<uint8_t> lut(32768, 1);
    if (used > 0)
        for (int key = 0; key < 32768; ++key) {
            // Widens each 5-bit field back to 0..255; for example, 31 gives 255 and 16 gives 131.
            int r = ((key >> 10) & 31) * 255 / 31, g = ((key >> 5) & 31) * 255 / 31, b = (key & 31) * 255 / 31;
            int best = 1;
            long bestD = 1L << 40;
            for (int i = 0; i < used; ++i) {
                long dr = r - pal[size_t(i)][0], dg = g - pal[size_t(i)][1], db = b - pal[size_t(i)][2];
                // Squared distance weighted 3:4:2 for R:G:B; on a tie the earlier entry is kept.
                long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
                if (d < bestD) {
                    bestD = d;
                    best = i + 1;
                }
            }
            lut[size_t(key)] = uint8_t(best);
        }

    int err = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &err);
    if (!gif) {
        GifFreeMapObject(cmap);
        return false;
    }
    // Marks the file as GIF89a, which the graphics control and application extensions need.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, cmap) == GIF_OK;
    if (ok && frames.size() > 1) {
        const char* app = "NETSCAPE2.0";
        // NETSCAPE2.0 loop sub-block with a loop count of zero, meaning the animation repeats
        // without end.
        unsigned char loop[3] = {1, 0, 0};
        ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
             EGifPutExtensionBlock(gif, 11, app) == GIF_OK && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
             EGifPutExtensionTrailer(gif) == GIF_OK;
    }
    std::vector<GifPixelType> line(static_cast<size_t>(w), 0);
    // Each row buffer holds w+2 pixels of three ints, and column x is stored at slot x+1, so the
    // neighbours x-1 and x+1 stay in range.
    std::vector<int> errCur(size_t(w + 2) * 3), errNext(size_t(w + 2) * 3);
    for (auto& f : frames) {
        if (!ok) break;
        GraphicsControlBlock gcb{};
        // Clears each frame's area before the next one is drawn, so transparent pixels do not show
        // the previous frame.
        gcb.DisposalMode = DISPOSE_BACKGROUND;
        gcb.UserInputFlag = false;
        gcb.DelayTime = frames.size() > 1 ? opt.delayCs : 0;
        gcb.TransparentColor = 0;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
        // Error is reset for each frame so that it never leaks from one frame into the next.
        std::fill(errCur.begin(), errCur.end(), 0);
        for (int y = 0; y < h && ok; ++y) {
            std::fill(errNext.begin(), errNext.end(), 0);
            auto* row = reinterpret_cast<const QRgb*>(f.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                QRgb px = straight(row[x]);
                // Transparent pixels get index 0 and spread no error.
                if (qAlpha(px) < opt.alphaCut || used == 0) {
                    line[size_t(x)] = 0;
                    continue;
                }
                int r = qRed(px), g = qGreen(px), b = qBlue(px);
                if (opt.dither) {
                    // The stored error carries weights that sum to 16 (7, 3, 5, 1), so dividing by
                    // 16 applies the proper fraction.
                    r = std::clamp(r + errCur[size_t(x + 1) * 3] / 16, 0, 255);
                    g = std::clamp(g + errCur[size_t(x + 1) * 3 + 1] / 16, 0, 255);
                    b = std::clamp(b + errCur[size_t(x + 1) * 3 + 2] / 16, 0, 255);
                }
                uint8_t idx = lut[size_t(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))];
                line[size_t(x)] = idx;
                if (opt.dither) {
                    const GifColorType& c = cmap->Colors[idx];
                    // Error is measured against the palette colour actually chosen, not the
                    // original pixel.
                    int e[3] = {r - c.Red, g - c.Green, b - c.Blue};
                    for (int k = 0; k < 3; ++k) {
                        errCur[size_t(x + 2) * 3 + size_t(k)] += e[k] * 7;
                        errNext[size_t(x) * 3 + size_t(k)] += e[k] * 3;
                        errNext[size_t(x + 1) * 3 + size_t(k)] += e[k] * 5;
                        errNext[size_t(x + 2) * 3 + size_t(k)] += e[k];
                    }
                }
            }
            ok = EGifPutLine(gif, line.data(), w) == GIF_OK;
            // The next row's buffer becomes the current one, and the old one is cleared at the top
            // of the loop.
            std::swap(errCur, errNext);
        }
    }
    int closeErr = 0;
    // The file is closed even after an earlier failure, and the colour map is freed in both cases.
    bool closed = EGifCloseFile(gif, &closeErr) == GIF_OK;
    GifFreeMapObject(cmap);
    return ok && closed;
}

}  // namespace art
