// Animated GIF89a writing through giflib: one shared palette, index 0 transparent.
#pragma once

#include <QImage>

#include <string>
#include <vector>

namespace art {

struct GifOptions {
    int delayCs = 10;       // per frame, hundredths of a second
    bool dither = false;    // error diffusion; steady areas stay steady between frames
    int alphaCut = 110;     // pixels below this alpha become transparent
};

// Frames must share one size. Transparent pixels carry white in the palette, so a reader
// that ignores transparency sees white there.
bool writeGif(const std::vector<QImage>& frames, const std::string& path, const GifOptions& opt = {});

}  // namespace art
