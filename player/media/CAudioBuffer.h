#pragma once

// One PCM block passed from a source to the audio output. Blocks are made with new and
// deleted with delete; whoever holds a chain owns it.
class CAudioBuffer {
public:
    explicit CAudioBuffer(int size);
    ~CAudioBuffer();
    CAudioBuffer(const CAudioBuffer&) = delete;
    CAudioBuffer& operator=(const CAudioBuffer&) = delete;

    unsigned char* data;    // malloc'ed, size bytes, contents undefined at construction
    int size;
    CAudioBuffer* next;
};
