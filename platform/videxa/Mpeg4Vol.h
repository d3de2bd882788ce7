#pragma once

#include <cstddef>
#include <cstdint>

// What the video object layer header of an MPEG-4 Visual configuration says about the picture,
// read before any frame is decoded.
struct Mpeg4Vol {
    unsigned aspectNum = 1;
    unsigned aspectDen = 1;
    int shape = 0;       // 0 rectangular, 1 binary, 2 binary only, 3 grayscale
    int width = 0;       // 0 when the layer is not rectangular
    int height = 0;

    // Finds the first VOL start code (00 00 01 20..2F) and parses its header. False when there is
    // none or it is cut short.
    bool parse(const uint8_t* data, size_t size);
};
