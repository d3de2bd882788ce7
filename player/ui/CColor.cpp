/*
 * Packs red, green and blue into one word, red lowest, and reads it back as an opaque QImage
 * pixel.
 */
#include "player/ui/CColor.h"

CColor::CColor(int red, int green, int blue) : value_(0) { set(red, green, blue); }

void CColor::set(int red, int green, int blue)
{
    value_ = (static_cast<uint32_t>(blue & 0xFF) << 16) | (static_cast<uint32_t>(green & 0xFF) << 8) |
             static_cast<uint32_t>(red & 0xFF);
}

uint32_t CColor::rgb32() const
{
    // Red 1, blue 3 is stored as 0x030001 and comes out as 0xFF010003.
    return 0xFF000000u | (static_cast<uint32_t>(red()) << 16) |
           (static_cast<uint32_t>(green()) << 8) | static_cast<uint32_t>(blue());
}
