/*
 * Holds what every media source shares: the factory that picks a network or MP4 source, the save
 * files for elementary streams, YUV pictures and PCM, the audio conversion to the device format,
 * and the copying of decoded pictures into the engine's buffer. The save files are opened anew for
 * each write by append and create, so no file handle is kept between calls. Each set*File call
 * frees the old name, copies the new one and clears it again when the file cannot be created. AAC
 * save files get an ADTS header per unit, built from fields that setAudioESFile reads once.
 * Conversion and picture copies read the rate, channel, bit and picture-size members that the
 * subclasses fill in.
 */
#include "player/media/CMediaSource.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/bits/BitReader.h"
#include "platform/log/Log.h"
#include "platform/pipexa/CIOStrmPin.h"
#include "player/media/CMp4Source.h"
#include "player/media/CNetSource.h"

namespace {

// Copies the name with strdup so the destructor and the set*File calls can free it; null and empty
// names give null, which turns that save file off.
char* dupName(const char* name) {
    if (!name || !*name)
        return nullptr;
    return strdup(name);
}

// Save files are the user's copies: a write that fails is logged, as playing goes on without it.
bool append(const char* file, const uint8_t* data, int size) {
    // A null file is the usual case of a save file that is off, so it returns false without a log
    // line.
    if (!file || !data || size <= 0)
        return false;
    FILE* f = std::fopen(file, "ab");
    if (!f) {
        qCDebug(lcMedia) << "media source: cannot append to" << file;
        return false;
    }
    // The write result is kept past fclose so that a short write and a failed close are reported
    // by the same single log line.
    const bool ok = std::fwrite(data, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
    if (std::fclose(f) != 0 || !ok) {
        qCDebug(lcMedia) << "media source:" << size << "bytes not written to" << file;
        return false;
    }
    return true;
}

// Creates the file empty and writes the bytes; false when it cannot be created.
bool create(const char* file, const uint8_t* data, int size) {
    // Mode wb truncates an existing file, so each set*File call starts its save file afresh. Only
    // a failed open counts as failure: a short write or a failed close is logged, but the caller
    // keeps the name.
    FILE* f = std::fopen(file, "wb");
    if (!f) {
        qCDebug(lcMedia) << "media source: cannot create" << file;
        return false;
    }
    if (data && size > 0 && std::fwrite(data, 1, static_cast<size_t>(size), f) != static_cast<size_t>(size))
        qCDebug(lcMedia) << "media source:" << size << "bytes not written to" << file;
    if (std::fclose(f) != 0)
        qCDebug(lcMedia) << "media source: closing" << file << "failed";
    return true;
}

// The fields an ADTS header repeats from an AudioSpecificConfig: the core AAC profile (object
// type - 1), the sampling-rate index and the channel configuration. False when the configuration
// is not one that ADTS can carry (other object types, explicit rates off the table, a PCE).
bool adtsFields(const uint8_t* c, int n, int& profile, int& rateIndex, int& channels) {
    // The thirteen sampling rates of the ADTS index table, in index order; an explicit 24-bit rate
    // is mapped back to its index when it is one of them.
    static constexpr int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
    if (!c || n < 2)
        return false;
    auto reader = bits::BitReader::ofBytes(c, static_cast<size_t>(n));
    // Reading past the end gives 0 and false, and every caller turns that into a refusal.
    auto read = [&reader](int count, int& v) {
        uint32_t u = 0;
        const bool inside = reader.read(count, u);
        v = inside ? static_cast<int>(u) : 0;
        return inside;
    };
    auto objectType = [&](int& type) {
        if (!read(5, type))
            return false;
        int more = 0;
        // Escape value 31 extends the object type by six more bits, giving 32 plus their value.
        if (type == 31) {
            if (!read(6, more))
                return false;
            type = 32 + more;
        }
        return true;
    };
    auto rate = [&](int& index) {
        if (!read(4, index))
            return false;
        // Index 15 announces an explicit rate; indexes 13 and 14 have no rate and are refused.
        if (index != 15)
            return index < 13;
        int explicitRate = 0;
        if (!read(24, explicitRate))
            return false;
        for (int i = 0; i < 13; ++i)
            if (kRates[i] == explicitRate) {
                index = i;
                return true;
            }
        return false;
    };
    // Example: for the bytes 0x12 0x10, five bits 00010 give type 2, four bits 0100 give rate
    // index 4 and four bits 0010 give channel configuration 2, so profile becomes 1.
    int type = 0, unused = 0;
    if (!objectType(type) || !rate(rateIndex) || !read(4, channels))
        return false;
    // SBR and PS streams are saved as their core; players find the extension in the units.
    if (type == 5 || type == 29) {
        // The extension part repeats a rate and then the core object type, which replaces the SBR
        // or PS type; rateIndex keeps the core rate read first.
        if (!rate(unused) || !objectType(type))
            return false;
    }
    // Only object types 1 to 4 fit the two profile bits; channel configuration 0, a layout given
    // by a PCE, is refused here.
    if (type < 1 || type > 4 || channels < 1 || channels > 7)
        return false;
    profile = type - 1;
    return true;
}

// Reads a native-endian 16-bit sample through memcpy, so the byte pointer needs no alignment.
int16_t s16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Stores the low 16 bits of v; every caller keeps v within the int16_t range.
void putS16(uint8_t* p, int v) {
    const int16_t s = static_cast<int16_t>(v);
    std::memcpy(p, &s, 2);
}

// Every converter picks source frame trunc(i / ratio) for output frame i, never beyond the last
// whole source frame.
template <int InBytes, int OutBytes, typename F>
void convertFrames(uint8_t* dst, const uint8_t* src, int dstSize, int srcFrames, double ratio, F sample) {
    if (srcFrames <= 0)
        return;
    // frames counts only whole output frames in dstSize; a trailing partial frame of dst is left
    // unwritten.
    const int frames = dstSize / OutBytes;
    // m is the source step per output frame: at ratio 48000 / 44100 it is 0.91875, so output frame
    // 1113 reads source frame 1022.
    const double m = 1.0 / ratio;
    for (int i = 0; i < frames; ++i) {
        int s = static_cast<int>(i * m);
        // Clamping to the last whole source frame makes an upsampled tail repeat it instead of
        // reading past src.
        if (s >= srcFrames)
            s = srcFrames - 1;
        sample(dst + static_cast<size_t>(i) * OutBytes, src + static_cast<size_t>(s) * InBytes);
    }
}

void u8MonoToU8Mono(uint8_t* d, const uint8_t* s, int n, int sf, double r) {
    convertFrames<1, 1>(d, s, n, sf, r, [](uint8_t* o, const uint8_t* x) { o[0] = x[0]; });
}
void u8MonoToS16Mono(uint8_t* d, const uint8_t* s, int n, int sf, double r) {
    // 8-bit samples are unsigned around 128: 0 becomes -32768 and 255 becomes 32512.
    convertFrames<1, 2>(d, s, n, sf, r, [](uint8_t* o, const uint8_t* x) { putS16(o, (x[0] - 128) * 256); });
}
void u8MonoToU8Stereo(uint8_t* d, const uint8_t* s, int n, int sf, double r) {
    convertFrames<1, 2>(d, s, n, sf, r, [](uint8_t* o, const uint8_t* x) { o[0] = o[1] = x[0]; });
}
void u8MonoToS16Stereo(uint8_t* d, const uint8_t* s, int n, int sf, double r) {
    convertFrames<1, 4>(d, s, n, sf, r, [](uint8_t* o, const uint8_t* x) {
        putS16(o, (x[0] - 128) * 256);
        putS16(o + 2, (x[0] - 128) * 256);
    });
}
void s16MonoToU8Mono(uint8_t* d, const uint8_t* s, int n, int sf, double r) {
    // Adding 32768 makes the sample unsigned before its high byte is kept: -32768 gives 0 and 0
    // gives 128.
    convertFrames<2, 1>(d, s, n, sf, r, [](uint8_t* o, const uint8_t* x) { o[0] = uint8_t((s16(x) + 32768) >> 8); });
}
// Also serves 8-bit stereo to 8-bit stereo, whose frames are two bytes as well.
void copy16BitFrames(uint8_t* d, const uint8_t* s, int n, int sf, double r) {
    convertFrames<2, 2>(d, s, n, sf, r, [](uint8_t* o, const uint8_t* x) { std::memcpy(o, x, 2); });
}
void s16MonoToU8Stereo(uint8_t* d, const uint8_t* s, int n, int sf, double r) {
    convertFrames<2, 2>(d, s, n, sf, r, [](uint8_t* o, const uint8_t* x) { o[0] = o[1] = uint8_t((s16(x) + 32768) >> 8); });
}
void s16MonoToS16Stereo(uint8_t* d, const uint8_t* s, int n, int sf, double r) {
    convertFrames<2, 4>(d, s, n, sf, r, [](uint8_t* o, const uint8_t* x) {
        std::memcpy(o, x, 2);
        std::memcpy(o + 2, x, 2);
    });
}
void u8StereoToU8Mono(uint8_t* d, const uint8_t* s, int n, int sf, double r) {
    // Averages the two channels, so 255 and 1 give 128.
    convertFrames<2, 1>(d, s, n, sf, r, [](uint8_t* o, const uint8_t* x) { o[0] = uint8_t((x[0] + x[1]) >> 1); });
}
void u8StereoToS16Mono(uint8_t* d, const uint8_t* s, int n, int sf, double r) {
    // Each channel's offset value is scaled by 128, so the sum is the average scaled by 256: 255
    // and 255 give 32512.
    convertFrames<2, 2>(d, s, n, sf, r,
                        [](uint8_t* o, const uint8_t* x) { putS16(o, ((x[0] - 128) + (x[1] - 128)) * 128); });
}
void u8StereoToS16Stereo(uint8_t* d, const uint8_t* s, int n, int sf, double r) {
    convertFrames<2, 4>(d, s, n, sf, r, [](uint8_t* o, const uint8_t* x) {
        putS16(o, (x[0] - 128) * 256);
        putS16(o + 2, (x[1] - 128) * 256);
    });
}
void s16StereoToU8Mono(uint8_t* d, const uint8_t* s, int n, int sf, double r) {
    // The sum plus 65536, shifted by nine, is the average made unsigned and cut to its high byte:
    // two samples of 32767 give 255.
    convertFrames<4, 1>(d, s, n, sf, r,
                        [](uint8_t* o, const uint8_t* x) { o[0] = uint8_t((s16(x) + s16(x + 2) + 65536) >> 9); });
}
void s16StereoToS16Mono(uint8_t* d, const uint8_t* s, int n, int sf, double r) {
    // The sum of two int16_t values fits an int, so nothing overflows before the shift halves it.
    convertFrames<4, 2>(d, s, n, sf, r, [](uint8_t* o, const uint8_t* x) { putS16(o, (s16(x) + s16(x + 2)) >> 1); });
}
void s16StereoToU8Stereo(uint8_t* d, const uint8_t* s, int n, int sf, double r) {
    convertFrames<4, 2>(d, s, n, sf, r, [](uint8_t* o, const uint8_t* x) {
        o[0] = uint8_t((s16(x) + 32768) >> 8);
        o[1] = uint8_t((s16(x + 2) + 32768) >> 8);
    });
}
// Serves 16-bit stereo to 16-bit stereo, where only the rate changes.
void copy32BitFrames(uint8_t* d, const uint8_t* s, int n, int sf, double r) {
    convertFrames<4, 4>(d, s, n, sf, r, [](uint8_t* o, const uint8_t* x) { std::memcpy(o, x, 4); });
}

}  // namespace

bool CMediaSource::isNetworkName(const char* baseUrl, const char* name) {
    if (baseUrl)
        return true;
    if (!name)
        return false;
    const char* dot = std::strrchr(name, '.');
    return std::strncmp(name, "buff://", 7) == 0 || (dot && (!std::strcmp(dot, ".sdp") || !std::strcmp(dot, ".SDP")));
}

CMediaSource* CMediaSource::createInstance(const char* baseUrl, const char* name, int outputFormat,
                                           int postFilter, int udpPort, int bufferMs, int timeoutMs,
                                           const char* videoESFile,
                                           const char* audioESFile, const char* yuvFile, const char* pcmFile,
                                           int separateYUVFiles, int audioOnlyWidth, int audioOnlyHeight,
                                           const uint32_t* audioOnlyPixels) {
    if (!name) {
        qCDebug(lcMedia) << "media source: no name";
        return nullptr;
    }
    // A null pointer from a failed nothrow allocation passes through as null; a source with
    // neither video nor audio is deleted by the unique_ptr when the lambda returns.
    auto usable = [](std::unique_ptr<CMediaSource> source) -> CMediaSource* {
        if (source && !source->hasVideo && !source->hasAudio) {
            qCDebug(lcMedia) << "media source:" << source->name << "has no playable video or audio";
            return nullptr;
        }
        return source.release();
    };
    const char* dot = std::strrchr(name, '.');
    // A base URL makes a stream of "rtsp:" only; SDP comes as a file or as text after "buff://".
    // Both keep their whole text, longer than the name field or not (the URL is checked there).
    if (isNetworkName(baseUrl, name)) {
        // With a base URL only the 'rtsp:' scheme is served; the name itself is not checked here.
        if (baseUrl && std::strncmp(baseUrl, "rtsp:", 5) != 0) {
            qCDebug(lcMedia) << "media source: no source for the URL" << baseUrl;
            return nullptr;
        }
        return usable(std::unique_ptr<CMediaSource>(new (std::nothrow) CNetSource(
            baseUrl, name, outputFormat, postFilter, udpPort, bufferMs, timeoutMs, audioOnlyWidth, audioOnlyHeight,
            audioOnlyPixels, videoESFile, audioESFile, yuvFile, pcmFile, separateYUVFiles)));
    }
    // Only local names are held to the name field: kNameSize - 1 characters at most, leaving room
    // for the terminator.
    if (std::strlen(name) >= static_cast<size_t>(kNameSize)) {
        qCDebug(lcMedia) << "media source: a name longer than the name field";
        return nullptr;
    }
    // The extension is compared case by case, so '.Mp4' is refused.
    if (!dot || (std::strcmp(dot, ".mp4") && std::strcmp(dot, ".MP4") && std::strcmp(dot, ".3gp") &&
                 std::strcmp(dot, ".3GP"))) {
        qCDebug(lcMedia) << "media source: no source for the extension of" << name;
        return nullptr;
    }
    return usable(std::unique_ptr<CMediaSource>(new (std::nothrow) CMp4Source(
        name, outputFormat, postFilter, videoESFile, audioESFile, yuvFile, pcmFile, separateYUVFiles,
        audioOnlyWidth, audioOnlyHeight, audioOnlyPixels)));
}

// Bytes per pixel are averaged over the whole picture: the 4:2:0 planar formats carry a full Y
// plane and quarter-size U and V planes, 1 + 0.25 + 0.25 = 1.5.
double CMediaSource::bytesPerPixel(int code) {
    switch (code) {
    case 1: case 3: return 1.5;
    case 2: return 2.5;
    case 4: case 5: case 6: case 9: return 2.0;
    case 7: case 10: return 3.0;
    case 8: case 11: return 4.0;
    default: return 0.0;
    }
}

// Codes 6 to 11 map to 140 to 145 by a fixed offset; code 3 has no decoder format and gives 0.
int CMediaSource::decoderFormatCode(int code) {
    switch (code) {
    case 1: return 100;
    case 2: return 101;
    case 4: return 102;
    case 5: return 150;
    case 6: case 7: case 8: case 9: case 10: case 11: return 134 + code;
    default: return 0;
    }
}

CMediaSource::CMediaSource() = default;

// The names come from strdup and are released with free; audioOnlyPicture is not owned and is left
// alone.
CMediaSource::~CMediaSource() {
    std::free(metadata);
    std::free(videoESFile);
    std::free(audioESFile);
    std::free(yuvFile);
    std::free(pcmFile);
}

void CMediaSource::setPostFilter(int) {}
bool CMediaSource::hasAlpha() { return false; }

// The base stores any code unchecked; CMp4Source overrides this to rebuild its decoder.
bool CMediaSource::setOutputFormat(int code) {
    outputFormat = code;
    return true;
}

// The base reports -1 bytes, no timecode and zero receive and loss counts for sources that keep
// none.
int64_t CMediaSource::getVideoBytes() { return -1; }
int64_t CMediaSource::getAudioBytes() { return -1; }
bool CMediaSource::getTimecode(int*, int*, int*, int*) { return false; }
bool CMediaSource::setTimecode(int, int, int, int) { return false; }
int64_t CMediaSource::getVideoRecvCount() { return 0; }
int64_t CMediaSource::getVideoLostCount() { return 0; }
int64_t CMediaSource::getAudioRecvCount() { return 0; }
int64_t CMediaSource::getAudioLostCount() { return 0; }

// Rewrites the file from the configuration; a null or empty name leaves videoESFile null, so
// appendVideoES writes nothing.
void CMediaSource::setVideoESFile(const char* file, const uint8_t* config, int length) {
    std::free(videoESFile);
    videoESFile = dupName(file);
    if (!videoESFile)
        return;
    // The stream starts with the video object (or video object layer) header; what comes before
    // it differs between encoders, so it is found, not cut at a fixed length. A configuration
    // of 10 bytes or less holds no such header to keep.
    int start = length;
    if (config && length > 10) {
        for (int i = 0; i + 3 < length; ++i) {
            if (config[i] == 0 && config[i + 1] == 0 && config[i + 2] == 1 && config[i + 3] <= 0x2F) {
                start = i;
                break;
            }
        }
    }
    // With no start code found, or a configuration that is short or null, length - start is 0 and
    // the file is created empty.
    if (!create(videoESFile, config ? config + start : nullptr, length - start)) {
        std::free(videoESFile);
        videoESFile = nullptr;
    }
}

void CMediaSource::setAudioESFile(const char* file, const uint8_t* config, int length) {
    std::free(audioESFile);
    audioESFile = dupName(file);
    // The profile is cleared first, so a failed parse or a type other than AAC saves the units
    // bare.
    adtsProfile_ = -1;
    if (audioType == 2 && adtsFields(config, length, adtsProfile_, adtsRateIndex_, adtsChannels_)) {
        config = nullptr;   // every unit carries it in its header instead
        length = 0;
    } else {
        adtsProfile_ = -1;
    }
    // With ADTS the file starts empty; other types start with their raw configuration bytes, if
    // any.
    if (audioESFile && !create(audioESFile, config, length)) {
        std::free(audioESFile);
        audioESFile = nullptr;
    }
}

// With separate files no common file is created, because writeYUV creates one per picture; the
// counter restarts at 0 on every call.
void CMediaSource::setYUVFile(const char* file, int separateFiles) {
    std::free(yuvFile);
    yuvFile = dupName(file);
    separateYUVFiles = separateFiles;
    yuvFileCounter = 0;
    if (yuvFile && !separateFiles && !create(yuvFile, nullptr, 0)) {
        std::free(yuvFile);
        yuvFile = nullptr;
    }
}

// The PCM file is created empty here, and appendPCM fills it.
void CMediaSource::setPCMFile(const char* file) {
    std::free(pcmFile);
    pcmFile = dupName(file);
    if (pcmFile && !create(pcmFile, nullptr, 0)) {
        std::free(pcmFile);
        pcmFile = nullptr;
    }
}

void CMediaSource::appendVideoES(const uint8_t* data, int size) { append(videoESFile, data, size); }
void CMediaSource::appendAudioES(const uint8_t* data, int size) {
    constexpr int kHeader = 7, kMaxFrame = 0x1FFF;
    // Units are saved bare when the stream is not AAC with a readable configuration; the other
    // checks fall through to append, which refuses such input.
    if (adtsProfile_ < 0 || !audioESFile || !data || size <= 0) {
        append(audioESFile, data, size);
        return;
    }
    // The 13-bit frame length includes the header, so a unit may hold at most 8191 - 7 = 8184
    // bytes.
    if (size > kMaxFrame - kHeader) {
        qCDebug(lcMedia) << "media source: an AAC unit of" << size << "bytes does not fit an ADTS frame; not saved";
        return;
    }
    const int frame = size + kHeader;
    std::vector<uint8_t> bytes(static_cast<size_t>(frame));
    bytes[0] = 0xFF;
    bytes[1] = 0xF1;   // MPEG-4, layer 0, no CRC
    // Example: profile 1, rate index 4 and channels 2 give 0x40 | 0x10 | 0 = 0x50. The top bit of
    // the channel configuration goes here and its low two bits go in byte 3.
    bytes[2] = static_cast<uint8_t>((adtsProfile_ << 6) | (adtsRateIndex_ << 2) | (adtsChannels_ >> 2));
    // The frame length spans bytes 3 to 5: a 100-byte unit makes frame 107, so byte 3 gets 107 >>
    // 11 = 0 in its low bits, byte 4 gets 107 >> 3 = 13 and byte 5 starts with 107 & 7 = 3.
    bytes[3] = static_cast<uint8_t>(((adtsChannels_ & 3) << 6) | (frame >> 11));
    bytes[4] = static_cast<uint8_t>(frame >> 3);
    bytes[5] = static_cast<uint8_t>(((frame & 7) << 5) | 0x1F);   // buffer fullness 0x7FF: variable rate
    // 0xFC ends the buffer fullness with ones and sets the raw-block count to 0, meaning one AAC
    // unit per ADTS frame.
    bytes[6] = 0xFC;
    std::memcpy(bytes.data() + kHeader, data, static_cast<size_t>(size));
    append(audioESFile, bytes.data(), frame);
}
void CMediaSource::appendPCM(const uint8_t* data, int size) { append(pcmFile, data, size); }

void CMediaSource::writeYUV(const uint8_t* data, int size) {
    if (!yuvFile)
        return;
    if (!separateYUVFiles) {
        append(yuvFile, data, size);
        return;
    }
    // One file per picture: the name up to its first '.', then a four-digit counter.
    const char* dot = std::strchr(yuvFile, '.');
    // For 'out.yuv' the base is 'out', so pictures go to out0000.yuv, out0001.yuv and so on.
    const size_t baseLength = dot ? static_cast<size_t>(dot - yuvFile) : std::strlen(yuvFile);
    char counter[8];
    std::snprintf(counter, sizeof counter, "%04d", yuvFileCounter);
    const std::string file = std::string(yuvFile, baseLength) + counter + ".yuv";
    // After 9999 the counter wraps to 0, and later pictures overwrite the first files because
    // create truncates.
    yuvFileCounter = yuvFileCounter >= 9999 ? 0 : yuvFileCounter + 1;
    create(file.c_str(), data, size);
}

// Positions are fractions of the buffer: the default 0.5, 0.5 places the picture exactly over the
// frame.
void CMediaSource::setObjectPosition(float x, float y) {
    objectX = x;
    objectY = y;
}

bool CMediaSource::composite(const uint8_t* picture, int width, int height, const uint8_t* background, int,
                             int, int pitch, uint8_t* dst) {
    // Returns true even when nothing is drawn, so the caller gets no failure from here.
    if (!picture || !dst || width <= 0 || height <= 0)
        return true;
    // Picture and background are both read with rows of width * 4 bytes; only dst uses pitch, and
    // the background size arguments are not used.
    const size_t row = static_cast<size_t>(width) * 4;
    if (!background) {
        if (pitch == static_cast<int>(row))
            std::memset(dst, 0, row * height);
        else
            for (int y = 0; y < height; ++y)
                std::memset(dst + static_cast<std::ptrdiff_t>(y) * pitch, 0, row);
    } else {
        for (int y = 0; y < height; ++y)
            std::memcpy(dst + static_cast<std::ptrdiff_t>(y) * pitch, background + row * y, row);
    }
    // Example: objectX 0.75 on a 320-wide picture gives 240 - 160 = 80, so picture column 0 lands
    // at column 80 and columns 240 and up fall off the right edge.
    const int firstColumn = static_cast<int>(static_cast<double>(width) * objectX - width / 2);
    for (int y = 0; y < height; ++y) {
        const int dy = static_cast<int>(static_cast<double>(height) * objectY + y - height / 2);
        if (dy < 0 || dy >= height)
            continue;
        const uint8_t* s = picture + row * y;
        uint8_t* d = dst + static_cast<std::ptrdiff_t>(dy) * pitch;
        for (int x = 0; x < width; ++x) {
            const int dx = firstColumn + x;
            // A pixel is copied whole when its alpha byte is not zero, with no blending; a zero
            // alpha leaves the background showing.
            if (s[x * 4 + 3] != 0 && dx >= 0 && dx < width)
                std::memcpy(d + dx * 4, s + x * 4, 4);
        }
    }
    return true;
}

// Bit depths other than 8 are taken as 16, and channel counts other than 1 as stereo.
CMediaSource::Converter CMediaSource::pickConverter(int fromChannels, int fromBits, int toChannels, int toBits) {
    const bool inMono = fromChannels == 1, in8 = fromBits == 8, outMono = toChannels == 1, out8 = toBits == 8;
    if (inMono && in8)
        return outMono ? (out8 ? u8MonoToU8Mono : u8MonoToS16Mono) : (out8 ? u8MonoToU8Stereo : u8MonoToS16Stereo);
    if (inMono)
        return outMono ? (out8 ? s16MonoToU8Mono : copy16BitFrames) : (out8 ? s16MonoToU8Stereo : s16MonoToS16Stereo);
    if (in8)
        return outMono ? (out8 ? u8StereoToU8Mono : u8StereoToS16Mono) : (out8 ? copy16BitFrames : u8StereoToS16Stereo);
    return outMono ? (out8 ? s16StereoToU8Mono : s16StereoToS16Mono) : (out8 ? s16StereoToU8Stereo : copy32BitFrames);
}

void CMediaSource::convertAudio(CAudioBuffer** block) {
    if (!block || !*block)
        return;
    // Equal formats leave the block as it is; a zero or negative rate also leaves it unconverted.
    if (decodedRate == deviceRate && decodedChannels == deviceChannels && decodedBits == deviceBits)
        return;
    if (decodedRate <= 0 || deviceRate <= 0)
        return;
    const int inFrame = decodedBits / 8 * decodedChannels;
    const int outFrame = deviceBits / 8 * deviceChannels;
    if (inFrame <= 0 || outFrame <= 0)
        return;
    CAudioBuffer* old = *block;
    const double ratio = static_cast<double>(deviceRate) / decodedRate;
    // Only whole source frames count: a trailing partial frame is never read.
    const int srcFrames = old->size / inFrame;
    // The product reduces to srcFrames * outFrame * ratio: 1024 frames of 16-bit stereo from 44100
    // Hz to 48000 Hz give trunc(4458.2) = 4458 bytes, cut to 4456, which is 1114 frames.
    double n = std::trunc(static_cast<double>(srcFrames) * inFrame * outFrame * ratio / inFrame);
    // A size above what an int holds is limited to INT_MAX before the cast.
    if (n > 0x7fffffff)
        n = 0x7fffffff;
    int size = static_cast<int>(n);
    size = size / outFrame * outFrame;
    // The converted block replaces the caller's one, so it is handed over raw.
    std::unique_ptr<CAudioBuffer> made(new (std::nothrow) CAudioBuffer(size));
    if (!made || made->size != size) {   // allocation failed
        qCDebug(lcMedia) << "media source: no memory to convert a block of" << old->size << "bytes; left unconverted";
        return;
    }
    CAudioBuffer* converted = made.release();
    pickConverter(decodedChannels, decodedBits, deviceChannels, deviceBits)(converted->data, old->data, size,
                                                                              srcFrames, ratio);
    // The converted block takes over the rest of the chain, and the old block is cut from it
    // before it is deleted.
    converted->next = old->next;
    old->next = nullptr;
    delete old;
    *block = converted;
}

void CMediaSource::copyDecodedPicture(const CBufferElem* picture, int pitch, const uint8_t* background,
                                      int backgroundWidth, int backgroundHeight, uint8_t* dst) {
    if (!picture || !dst)
        return;
    CVidStreamPayloadDesc* desc = nullptr;
    CIOStrmPin::getDesc(const_cast<CBufferElem*>(picture), &desc);
    const int w = desc->getWidth(), h = desc->getHeight();
    // The alpha path needs RGB32 and a picture of exactly the buffer's size; anything else goes to
    // the plain copies below.
    if (hasAlpha() && outputFormat == OF_RGB32 && w == pictureWidth && h == pictureHeight) {
        composite(picture->data(), w, h, background, backgroundWidth, backgroundHeight, pitch, dst);
        return;
    }
    // The destination holds pictureWidth x pictureHeight: a picture of another size is cut to it,
    // never copied past it.
    const double bpp = bytesPerPixel(outputFormat);
    const int rowLength = static_cast<int>(bpp * w);
    const int destRow = static_cast<int>(bpp * pictureWidth);
    // A picture still in the decoder's form is converted straight into the destination.
    if (picture->deferred() && w == pictureWidth && h == pictureHeight && pitch >= rowLength &&
        picture->writePicture(dst, pitch))
        return;
    // A single memcpy when pitch and size match, never reading more than the element holds.
    if (pitch == rowLength && w == pictureWidth && h == pictureHeight) {
        std::memcpy(dst, picture->data(), std::min<size_t>(picture->size(), static_cast<size_t>(rowLength) * h));
        return;
    }
    const int rows = std::min(h, pictureHeight);
    // Example: a stream that grew to 352 wide in RGB24, into a 320-wide buffer, gives rowLength
    // 1056 and destRow 960, so each row copies min(1056, 960, pitch) bytes.
    const int bytes = std::min({rowLength, destRow, pitch});
    for (int y = 0; y < rows && bytes > 0; ++y) {
        // Stops at the first row the element does not hold in full, so the rest of dst keeps its
        // previous contents.
        if (static_cast<int64_t>(y) * rowLength + bytes > picture->size())
            break;
        std::memcpy(dst + static_cast<std::ptrdiff_t>(y) * pitch,
                    picture->data() + static_cast<std::ptrdiff_t>(y) * rowLength, bytes);
    }
}

void CMediaSource::copyAudioOnlyPicture(int pitch, uint8_t* dst) const {
    // Only the 4-byte layouts take the picture, one uint32_t per pixel; other formats leave dst
    // untouched.
    if (!audioOnlyPicture || !dst || bytesPerPixel(outputFormat) != 4.0 || pictureWidth <= 0 || pictureHeight <= 0)
        return;
    const size_t row = static_cast<size_t>(pictureWidth) * 4;
    const auto* src = reinterpret_cast<const uint8_t*>(audioOnlyPicture);
    if (pitch == static_cast<int>(row)) {
        std::memcpy(dst, src, row * pictureHeight);
        return;
    }
    // Rows wider than pitch are cut to pitch bytes.
    for (int y = 0; y < pictureHeight; ++y)
        std::memcpy(dst + static_cast<std::ptrdiff_t>(y) * pitch, src + row * y, std::min<size_t>(row, pitch));
}
