// Animated GIF89a writing through giflib: one shared palette, index 0 transparent.
#pragma once

#include <QColor>
#include <QImage>

#include <string>
#include <vector>

namespace art {

struct GifOptions {
    int delayCs = 10;       // per frame, hundredths of a second
    bool dither = false;    // error diffusion; steady areas stay steady between frames
    int alphaCut = 110;     // pixels below this alpha become transparent
    // Partly transparent edge pixels that stay are blended over this colour, so that
    // anti-aliased edges keep their softness on the backgrounds they are meant for.
    bool useMatte = false;
    QColor matte = Qt::white;
};

// Frames must share one size. Transparent pixels carry white in the palette, so a reader
// that ignores transparency sees white there.
bool writeGif(const std::vector<QImage>& frames, const std::string& path, const GifOptions& opt = {});

}  // namespace art
