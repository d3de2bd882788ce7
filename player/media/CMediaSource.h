#pragma once

#include <cstdint>

#include "player/media/CAudioBuffer.h"

class CBufferElem;

// Pixel layouts a source writes into a renderer's buffer.
enum OutputFormat {
    OF_IYUV = 1,     // planar 4:2:0, Y then U then V
    OF_2 = 2,
    OF_YV12 = 3,     // planar 4:2:0, Y then V then U
    OF_4 = 4,
    OF_YUY2 = 5,     // packed 4:2:2, Y0 U Y1 V
    OF_6 = 6,
    OF_7 = 7,
    OF_8 = 8,
    OF_9 = 9,
    OF_RGB24 = 10,   // blue, green, red; rows top-down
    OF_RGB32 = 11,   // blue, green, red, alpha; rows top-down
};

// Which picture or audio block getVideoFrame and getAudioFrame deliver.
enum FrameMode {
    FM_CURRENT = 0,
    FM_FIRST = 1,
    FM_LAST = 2,
    FM_NEXT = 3,
    FM_PREVIOUS = 4,
    FM_NEXT_SKIP = 5,
    FM_PREVIOUS2 = 6,
    FM_POSITION = 7,
};

// One opened medium: decoded pictures for the renderer's buffer, decoded PCM for the audio output
// and the description the engine and the movie information window read.
// Threads: a source keeps no lock. The engine's threads call it only under the controller's lock,
// and the description members are read under that lock too; a source with a receive thread of
// its own (the network source) guards what that thread shares in its own header. The engine
// that created it (createInstance) deletes it, after its threads have stopped using it.
class CMediaSource {
public:
    static constexpr int kNameSize = 256;

    // Picks the source class by the base URL or the name's extension; null when the name is not
    // a medium the player opens or the medium has neither video nor audio.
    static CMediaSource* createInstance(const char* baseUrl, const char* name, int outputFormat,
                                        int postFilter, int udpPort, int bufferMs, int timeoutMs,
                                        const char* videoESFile, const char* audioESFile,
                                        const char* yuvFile, const char* pcmFile, int separateYUVFiles,
                                        int audioOnlyWidth, int audioOnlyHeight,
                                        const uint32_t* audioOnlyPixels);
    // Whether createInstance makes a network source for these (whose opening waits on the network).
    static bool isNetworkName(const char* baseUrl, const char* name);
    // Bytes per pixel of an output format; 0.0 for codes without a layout.
    static double bytesPerPixel(int outputFormat);
    // The video decoder's format code for an output format; 0 when none can be set up.
    static int decoderFormatCode(int outputFormat);

    CMediaSource();
    virtual ~CMediaSource();
    CMediaSource(const CMediaSource&) = delete;
    CMediaSource& operator=(const CMediaSource&) = delete;

    virtual void setPostFilter(int mode);
    virtual bool hasAlpha();
    virtual bool setOutputFormat(int outputFormat);
    virtual int64_t getVideoBytes();
    virtual int64_t getAudioBytes();
    // Writes the picture the mode names into dst (pitch bytes per row, in the output format's
    // layout) and stores its position in ms; mode 7 reads the wanted position from *positionMs.
    virtual bool getVideoFrame(int mode, int pitch, const uint8_t* background, int backgroundWidth,
                               int backgroundHeight, uint8_t* dst, int* positionMs) = 0;
    // Hands over one or more PCM blocks in the device format; the caller owns the chain.
    virtual bool getAudioFrame(int mode, CAudioBuffer** blocks, int* positionMs) = 0;
    virtual bool getTimecode(int* hours, int* minutes, int* seconds, int* frames);
    virtual bool setTimecode(int hours, int minutes, int seconds, int frames);
    virtual int64_t getVideoRecvCount();
    virtual int64_t getVideoLostCount();
    virtual int64_t getAudioRecvCount();
    virtual int64_t getAudioLostCount();
    virtual void setVideoESFile(const char* name, const uint8_t* config, int length);
    virtual void setAudioESFile(const char* name, const uint8_t* config, int length);
    virtual void setYUVFile(const char* name, int separateFiles);
    virtual void setPCMFile(const char* name);
    // True while the source waits for data it must have (a stream that fell behind): its
    // getVideoFrame and getAudioFrame then fail at once instead of waiting. The engine pauses
    // the sound, holds the last picture and asks again on every tick. Cheap; any thread that
    // may call the source.
    virtual bool isBuffering() const { return false; }
    // How long, in wall-clock ms, the source may stay buffering before the engine gives the
    // stream up; negative: no limit.
    virtual int bufferingLimitMs() const { return -1; }

    void setObjectPosition(float x, float y);
    // Places a 32-bit picture with alpha over the background (or black) at the object position.
    bool composite(const uint8_t* picture, int width, int height, const uint8_t* background,
                   int backgroundWidth, int backgroundHeight, int pitch, uint8_t* dst);
    // Replaces the block by one in the device format (nothing happens when the formats agree).
    void convertAudio(CAudioBuffer** block);
    bool isAudioOnly() const { return hasAudio && !hasVideo; }

    // Members the engine and the movie information window read.
    char name[kNameSize] = {};
    char* metadata = nullptr;
    uint32_t metadataLength = 0;
    int isNetwork = 0;
    int isStreaming = 0;
    int videoType = 0;          // 1 MPEG-4 Visual, 4 H.263
    int hasVideo = 0;
    int frameCount = 0;
    int pictureWidth = 0;
    int pictureHeight = 0;
    int outputFormat = 0;
    int displayWidth = 0;
    int displayHeight = 0;
    int duration = 0;           // ms
    double aspect = 1.0;
    int timecode[4] = {};       // hours, minutes, seconds, frames
    int hasAudio = 0;
    int audioType = 0;          // 2 AAC, 5 AMR-WB, 6 AMR-NB
    int audioSampleCount = 0;
    int decodedRate = 0, decodedChannels = 0, decodedBits = 0;
    int deviceRate = 0, deviceChannels = 0, deviceBits = 0;
    float objectX = 0.5f, objectY = 0.5f;
    const uint32_t* audioOnlyPicture = nullptr;   // not owned
    char* videoESFile = nullptr;
    char* audioESFile = nullptr;
    char* yuvFile = nullptr;
    char* pcmFile = nullptr;
    int separateYUVFiles = 0;
    int yuvFileCounter = 0;

protected:
    // Save-file appends for the implementations; each opens, writes and closes its file. AAC
    // units (audioType 2 with a readable AudioSpecificConfig) are saved with an ADTS header each,
    // so the file plays from its first byte.
    void appendVideoES(const uint8_t* data, int size);
    void appendAudioES(const uint8_t* data, int size);
    void writeYUV(const uint8_t* data, int size);
    // The PCM handed to the audio output, in the decoded format (before convertAudio); frames a
    // source decodes only to drop are not saved.
    void appendPCM(const uint8_t* data, int size);
    // Copies a decoded picture (a pin element with its payload description) into the engine's
    // buffer of pictureWidth x pictureHeight: composited over the background for alpha in RGB32;
    // a picture the decoder still holds in its own form is converted straight into the buffer
    // at its pitch; otherwise row by row, cut to the buffer when the stream changed its size.
    void copyDecodedPicture(const CBufferElem* picture, int pitch, const uint8_t* background,
                            int backgroundWidth, int backgroundHeight, uint8_t* dst);
    // Copies the audio-only picture (32-bit formats only) into the engine's buffer.
    void copyAudioOnlyPicture(int pitch, uint8_t* dst) const;

private:
    // The ADTS header fields of the saved AAC stream; profile -1 saves the units bare.
    int adtsProfile_ = -1, adtsRateIndex_ = 0, adtsChannels_ = 0;

    using Converter = void (*)(uint8_t* dst, const uint8_t* src, int dstSize, int srcFrames, double ratio);
    static Converter pickConverter(int fromChannels, int fromBits, int toChannels, int toBits);
};
