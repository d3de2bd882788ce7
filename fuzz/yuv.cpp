// A raw YUV file with the size, rate and layout a user types: the frame count from the file's
// length, reads by frame index (first, last, steps, positions) and the conversion to every
// output format the renderer asks for. Input: width and height (a byte each, 0-255), rate,
// layout and output-format bytes, a position, then the file.
#include <QLoggingCategory>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/FuzzFiles.h"
#include "player/media/CYuvSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
        return true;
    }();
    (void)quiet;
    if (size < 7)
        return 0;
    // Odd sizes and a size of 0 are what a user can type too.
    const int width = data[0], height = data[1];
    const int rate = int(int8_t(data[2]));
    const int layout = data[3] & 1 ? OF_YUY2 : data[3] & 2 ? OF_IYUV : data[3];
    static const int formats[] = {OF_IYUV, OF_YV12, OF_YUY2,
                                  OF_RGB24, 11, 0, 7};
    const int format = formats[data[4] % 7];
    int position = int(int8_t(data[5])) * 100;
    const std::string path = fuzz::writeFile("input.yuv", data + 7, size - 7);
    CYuvSource source(path.c_str(), width, height, rate, layout, format);
    const double bpp = CMediaSource::bytesPerPixel(source.outputFormat);
    const int64_t w = source.pictureWidth, h = source.pictureHeight;
    if (!source.hasVideo || bpp <= 0 || w <= 0 || h <= 0)
        return 0;
    // The renderer's buffer: exactly pitch x height, as it gives the source.
    const int pitch = static_cast<int>(bpp * static_cast<double>(w));
    std::vector<uint8_t> frame(static_cast<size_t>(pitch) * static_cast<size_t>(h));
    const uint8_t steps = data[6];
    static const int modes[] = {FM_FIRST, FM_NEXT, FM_LAST,
                                FM_PREVIOUS, FM_POSITION, FM_NEXT_SKIP,
                                FM_PREVIOUS2, 0};
    for (int i = 0; i < 8; ++i) {
        const int mode = modes[(steps >> i) & 1 ? i : (i + 4) % 8];
        // A position the source gives is never negative (a refused one is left as it was).
        if (source.getVideoFrame(mode, pitch, nullptr, 0, 0, frame.data(), &position) && position < 0)
            __builtin_trap();
    }
    source.getVideoFrame(FM_FIRST, pitch, nullptr, 0, 0, nullptr, &position);
    return 0;
}
