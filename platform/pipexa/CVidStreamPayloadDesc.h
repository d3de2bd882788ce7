#pragma once

#include <cstdint>

// What travels with a buffer element: picture size, a not-displayable mark and a timestamp.
class CVidStreamPayloadDesc {
public:
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    int isNotDisplayable() const { return notDisplayable_; }
    // Whether the picture was coded without reference to others (a sync picture).
    int isKeyFrame() const { return keyFrame_; }
    uint64_t getTimestamp() const { return timestamp_; }
    void setTimestamp(uint64_t t) { timestamp_ = t; }

    void setSize(int width, int height) {
        width_ = width;
        height_ = height;
    }
    void setNotDisplayable(int v) { notDisplayable_ = v; }
    void setKeyFrame(int v) { keyFrame_ = v; }

private:
    int width_ = 0;
    int height_ = 0;
    int notDisplayable_ = 0;
    int keyFrame_ = 0;
    uint64_t timestamp_ = 0;
};
