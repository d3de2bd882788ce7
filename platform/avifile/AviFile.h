#pragma once
#include <QString>
#include <cstdint>

class QWidget;

// The AVIFile calls the album program writes its video with, over libavformat's AVI muxer and
// libavcodec. The muxer switches to the OpenDML extension past 1 GB, so files have no size limit.
//
// What the calls accept:
//  - AVIFileOpen creates a file for writing only (OF_WRITE | OF_CREATE).
//  - AVIStreamSetFormat takes a BITMAPINFOHEADER (or a larger V4/V5 header) of a 24-bit BI_RGB
//    picture; its width and height fix the stream for good. Set again at a later position, a
//    header of the same size may only turn the row order (a top-down picture among bottom-up ones).
//  - AVIStreamWrite takes exactly the format's image bytes (rows padded to 4 bytes, bottom-up
//    unless the height is negative), one frame per call, at positions that only grow.
//  - Releasing a compressed stream drains its encoder; releasing the file writes the index.
//    Unlike the Windows calls, both releases return 0 or an error: buffered frames and the index
//    reach the disk only then, and a full disk shows up there.
//  - Errors are the non-zero AVIERR_ codes; AVIFileErrorText names the file error behind a
//    AVIERR_FILEWRITE or AVIERR_FILEOPEN.
//
// Not thread-safe: one thread creates, uses and releases a file and its streams.
namespace avi {

using HRESULT = int32_t;
using FOURCC = uint32_t;

constexpr HRESULT AVIERR_OK = 0;
constexpr HRESULT AVIERR_UNSUPPORTED = int32_t(0x80044065);
constexpr HRESULT AVIERR_BADFORMAT = int32_t(0x80044066);
constexpr HRESULT AVIERR_MEMORY = int32_t(0x80044067);
constexpr HRESULT AVIERR_BADPARAM = int32_t(0x80044069);
constexpr HRESULT AVIERR_BADSIZE = int32_t(0x8004406A);
constexpr HRESULT AVIERR_FILEWRITE = int32_t(0x8004406E);
constexpr HRESULT AVIERR_FILEOPEN = int32_t(0x8004406F);
constexpr HRESULT AVIERR_NOCOMPRESSOR = int32_t(0x80044071);

constexpr unsigned OF_WRITE = 0x0001;
constexpr unsigned OF_CREATE = 0x1000;
constexpr unsigned AVIIF_KEYFRAME = 0x10;
constexpr unsigned ICMF_CHOOSE_KEYFRAME = 0x1;
constexpr unsigned ICMF_CHOOSE_DATARATE = 0x2;
constexpr unsigned AVICOMPRESSF_DATARATE = 0x2;
constexpr unsigned AVICOMPRESSF_KEYFRAMES = 0x4;
constexpr unsigned AVICOMPRESSF_VALID = 0x8;

constexpr FOURCC makeFourcc(char a, char b, char c, char d) {
    return FOURCC(uint8_t(a)) | FOURCC(uint8_t(b)) << 8 | FOURCC(uint8_t(c)) << 16 | FOURCC(uint8_t(d)) << 24;
}
// The compressors the dialog offers.
constexpr FOURCC kFullFrames = makeFourcc('D', 'I', 'B', ' ');
constexpr FOURCC kMotionJpeg = makeFourcc('M', 'J', 'P', 'G');
constexpr FOURCC kMpeg4Part2 = makeFourcc('F', 'M', 'P', '4');

// The first four characters, blank-padded; flags 1 upper-cases them.
FOURCC mmioStringToFOURCC(const char* text, unsigned flags);

struct RECT {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct AVISTREAMINFO {
    FOURCC fccType = 0;
    FOURCC fccHandler = 0;
    uint32_t dwFlags = 0, dwCaps = 0;
    uint16_t wPriority = 0, wLanguage = 0;
    uint32_t dwScale = 0, dwRate = 0;   // dwRate / dwScale frames per second
    uint32_t dwStart = 0, dwLength = 0, dwInitialFrames = 0;
    uint32_t dwSuggestedBufferSize = 0, dwQuality = 0, dwSampleSize = 0;
    RECT rcFrame;
    uint32_t dwEditCount = 0, dwFormatChangeCount = 0;
    char szName[64] = {};
};

struct AVICOMPRESSOPTIONS {
    FOURCC fccType = 0;
    FOURCC fccHandler = 0;          // kFullFrames, kMotionJpeg or kMpeg4Part2
    uint32_t dwKeyFrameEvery = 0;   // with AVICOMPRESSF_KEYFRAMES
    uint32_t dwQuality = 7500;      // 0..10000 where no data rate is set
    uint32_t dwBytesPerSecond = 0;  // with AVICOMPRESSF_DATARATE
    uint32_t dwFlags = 0;
};

// The compression-options dialog: fills the options and returns true when the user confirms.
// `flags` are the ICMF_CHOOSE_ bits: which of key frames and data rate the dialog offers.
class CompressorDialog {
public:
    virtual ~CompressorDialog() = default;
    virtual bool choose(AVICOMPRESSOPTIONS& options, unsigned flags) = 0;
};

class QtCompressorDialog : public CompressorDialog {
public:
    explicit QtCompressorDialog(QWidget* parent = nullptr) : parent_(parent) {}
    bool choose(AVICOMPRESSOPTIONS& options, unsigned flags) override;

private:
    QWidget* parent_;
};

struct AviFile;
struct AviStream;
using PAVIFILE = AviFile*;
using PAVISTREAM = AviStream*;

void AVIFileInit();
void AVIFileExit();
HRESULT AVIFileOpen(PAVIFILE* file, const QString& path, unsigned mode, const void* handler);
HRESULT AVIFileCreateStream(PAVIFILE file, PAVISTREAM* stream, const AVISTREAMINFO* info);
// Shows the dialog for the first stream; 1 when the user confirms, 0 otherwise.
int AVISaveOptions(CompressorDialog& dialog, unsigned flags, int streams, PAVISTREAM* stream,
                   AVICOMPRESSOPTIONS** options);
HRESULT AVISaveOptionsFree(int streams, AVICOMPRESSOPTIONS** options);
HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, const AVICOMPRESSOPTIONS* options,
                                const void* handler);
HRESULT AVIStreamSetFormat(PAVISTREAM stream, int32_t position, const void* format, int32_t size);
HRESULT AVIStreamWrite(PAVISTREAM stream, int32_t start, int32_t samples, const void* buffer, int32_t size,
                       unsigned flags, int32_t* samplesWritten, int32_t* bytesWritten);
HRESULT AVIStreamRelease(PAVISTREAM stream);
// `errorText`, when given, receives the file error behind a failure ("File too large").
HRESULT AVIFileRelease(PAVIFILE file, QString* errorText = nullptr);

// The system's description of the last file error of an open file ("No space left on device"),
// or empty; for a null file, why the last AVIFileOpen failed ("Permission denied").
QString AVIFileErrorText(PAVIFILE file);

} // namespace avi
