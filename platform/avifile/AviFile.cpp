/*
 * Writes AVI files through a Video-for-Windows-style interface built on libavformat and
 * libavcodec. A file is opened for writing and video streams are created on it; each stream may be
 * wrapped in a compressed stream, then given a 24-bit bitmap format and fed one frame per call.
 * AVIStreamSetFormat opens an encoder (raw BGR24, Motion JPEG or MPEG-4 Part 2) and, for the YUV
 * codecs, a swscale converter. AVIStreamWrite turns rows upright, converts and encodes them, and
 * writes the AVI header on the first frame. A compressed stream has no muxer stream of its own and
 * writes into its source's. AviFile is reference-counted by the file handle and each stream, so it
 * is freed once AVIFileRelease and every AVIStreamRelease have run, in either order.
 */
#include "AviFile.h"

#include "platform/log/Log.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace avi {

namespace {

// The bitmap header's compression value for uncompressed pixels, the only one AVIStreamSetFormat
// accepts.
constexpr uint32_t kBiRgb = 0;

// Little-endian reads from the bitmap header; AVIStreamSetFormat checks for at least 40 bytes
// before reading offsets up to 20.
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The buffer starts zeroed, so an error av_strerror cannot describe still gives a terminated
// string.
QString errText(int averr) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averr, buf, sizeof buf);
    return QString::fromLocal8Bit(buf);
}

} // namespace

// The object behind a PAVISTREAM: either a plain stream with its own muxer stream, or a compressed
// stream whose encoder writes into its source's muxer stream.
struct AviStream {
    AviFile* file = nullptr;
    AVISTREAMINFO info;
    AviStream* source = nullptr;    // set on a compressed stream
    AVICOMPRESSOPTIONS options;
    bool released = false;

    // The muxer's stream; a compressed stream writes into its source's.
    AVStream* st = nullptr;
    // Set by AVIStreamSetFormat.
    bool formatSet = false;
    int width = 0, height = 0;
    bool topDown = false;
    // Bytes per source row, rounded up to four as bitmap rows are: width 3 gives (72 + 31) / 32 *
    // 4 = 12.
    int srcStride = 0;
    AVCodecContext* enc = nullptr;
    SwsContext* sws = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Frame index the next write may use at the earliest; positions only rise, and gaps are
    // allowed.
    int64_t nextPosition = 0;
    // Set once the encoder has been flushed, so a stream release followed by the file release
    // flushes only once.
    bool drained = false;

    // Where codec parameters and packets go, so that a source and its compressed stream make up a
    // single AVI stream.
    AVStream* target() { return source ? source->st : st; }

    // Frees only the encoding objects; the AVStream belongs to the format context and goes with
    // it.
    ~AviStream() {
        avcodec_free_context(&enc);
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
};

// The object behind a PAVIFILE. It owns the muxer context and, through streams, every stream
// created on it.
struct AviFile {
    QString path;
    AVFormatContext* fmt = nullptr;
    std::vector<std::unique_ptr<AviStream>> streams;
    bool headerWritten = false;
    bool fileReleased = false;
    bool failed = false;       // a write failed: the file is broken, nothing more goes in
    int lastError = 0;         // AVERROR of the last file error
    int refs = 1;              // the file and each stream not yet released

    // Closes the output if AVIFileRelease did not get to close it, then frees the context together
    // with its streams.
    ~AviFile() {
        if (fmt) {
            if (fmt->pb)
                avio_closep(&fmt->pb);
            avformat_free_context(fmt);
        }
    }
};

namespace {

// Why the last AVIFileOpen failed; only the one thread that writes files sets it.
QString lastOpenError;

// Dropping the last reference deletes the file and, through its vector, every stream it owns.
void unref(AviFile* f) {
    if (--f->refs == 0)
        delete f;
}

// Marks the file broken and keeps the error for AVIFileErrorText; AVIStreamWrite then refuses
// every later frame.
HRESULT fileError(AviFile* f, int averr) {
    f->failed = true;
    f->lastError = averr;
    qCDebug(lcExport) << "AVI file error" << f->path << errText(averr);
    return AVIERR_FILEWRITE;
}

// Checks the pb error flag too: a buffered write that failed reports only there.
HRESULT checkIo(AviFile* f, int ret) {
    if (ret < 0)
        return fileError(f, ret);
    if (f->fmt->pb && f->fmt->pb->error < 0)
        return fileError(f, f->fmt->pb->error);
    return AVIERR_OK;
}

// Runs at most once: lazily on the first frame written, or at file release when no frame was
// written.
HRESULT writeHeader(AviFile* f) {
    if (f->headerWritten)
        return AVIERR_OK;
    // A stream without a format yet (the options dialog cancelled) is written as full frames of
    // its frame rectangle, so the file stays a valid AVI with its stream and no frames.
    for (auto& s : f->streams) {
        // Skips compressed streams, which have no muxer stream, and streams whose format already
        // set a codec.
        if (s->source || !s->st || s->st->codecpar->codec_id != AV_CODEC_ID_NONE)
            continue;
        AVCodecParameters* par = s->st->codecpar;
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = AV_CODEC_ID_RAWVIDEO;
        par->format = AV_PIX_FMT_BGR24;
        // A frame rectangle that is empty or inverted still gives at least 1 x 1.
        par->width = std::max(1, s->info.rcFrame.right - s->info.rcFrame.left);
        par->height = std::max(1, s->info.rcFrame.bottom - s->info.rcFrame.top);
        par->bits_per_coded_sample = 24;
    }
    const HRESULT hr = checkIo(f, avformat_write_header(f->fmt, nullptr));
    if (hr == AVIERR_OK)
        f->headerWritten = true;
    return hr;
}

HRESULT writePackets(AviStream* s) {
    AviFile* f = s->file;
    for (;;) {
        // Takes every packet the encoder has ready: EAGAIN means it wants more input, EOF that the
        // flush is done.
        int ret = avcodec_receive_packet(s->enc, s->packet);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return AVIERR_OK;
        if (ret < 0) {
            qCDebug(lcExport) << "encoder failed" << errText(ret);
            return AVIERR_NOCOMPRESSOR;
        }
        AVStream* st = s->target();
        // The encoder's time base was copied to the stream, but the muxer may change the stream's
        // when it writes the header.
        av_packet_rescale_ts(s->packet, s->enc->time_base, st->time_base);
        s->packet->stream_index = st->index;
        ret = av_write_frame(f->fmt, s->packet);
        av_packet_unref(s->packet);
        if (const HRESULT hr = checkIo(f, ret))
            return hr;
    }
}

// Nothing is flushed without an encoder, twice, after a write error, or before the header exists
// (which would mean no frame was written).
HRESULT drain(AviStream* s) {
    if (!s->enc || s->drained || s->file->failed || !s->file->headerWritten)
        return AVIERR_OK;
    s->drained = true;
    // A null frame puts the encoder into draining mode; writePackets then empties it.
    if (avcodec_send_frame(s->enc, nullptr) < 0)
        return AVIERR_NOCOMPRESSOR;
    return writePackets(s);
}

} // namespace

// Pads to four characters with spaces, so "ab" gives "ab  " and a null text four spaces; flag bit
// 0 upper-cases ASCII letters.
FOURCC mmioStringToFOURCC(const char* text, unsigned flags) {
    char c[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; i < 4 && text && text[i]; ++i)
        c[i] = (flags & 1) && text[i] >= 'a' && text[i] <= 'z' ? char(text[i] - 32) : text[i];
    return makeFourcc(c[0], c[1], c[2], c[3]);
}

void AVIFileInit() {
    // A write past the file-size limit must fail with EFBIG, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    zulog::routeFfmpegLog(lcExport());
}

void AVIFileExit() {}

// Only creating a file for writing is supported; *out stays null on every failure.
HRESULT AVIFileOpen(PAVIFILE* out, const QString& path, unsigned mode, const void*) {
    if (!out)
        return AVIERR_BADPARAM;
    *out = nullptr;
    if ((mode & (OF_WRITE | OF_CREATE)) != (OF_WRITE | OF_CREATE))
        return AVIERR_UNSUPPORTED;
    auto f = std::make_unique<AviFile>();
    f->path = path;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_alloc_output_context2(&f->fmt, nullptr, "avi", nullptr) < 0 || !f->fmt)
        return AVIERR_MEMORY;
    // "file:" keeps a name with a ':' from being taken for a protocol.
    const int ret = avio_open(&f->fmt->pb, ("file:" + name).constData(), AVIO_FLAG_WRITE);
    // The unique_ptr frees the half-built file; the reason is kept for AVIFileErrorText(nullptr).
    if (ret < 0) {
        lastOpenError = errText(ret);
        qCDebug(lcExport) << "cannot create" << path << lastOpenError;
        return AVIERR_FILEOPEN;
    }
    *out = f.release();
    return AVIERR_OK;
}

HRESULT AVIFileCreateStream(PAVIFILE file, PAVISTREAM* out, const AVISTREAMINFO* info) {
    if (!file || !out || !info)
        return AVIERR_BADPARAM;
    *out = nullptr;
    if (file->headerWritten || file->fileReleased)
        return AVIERR_UNSUPPORTED;
    // Only video streams with a nonzero rate and scale: dwRate 30000 and dwScale 1001 give a time
    // base of 1001/30000, about 29.97 frames a second.
    if (info->fccType != mmioStringToFOURCC("vids", 0) || info->dwRate == 0 || info->dwScale == 0)
        return AVIERR_BADFORMAT;
    auto s = std::make_unique<AviStream>();
    s->file = file;
    s->info = *info;
    s->st = avformat_new_stream(file->fmt, nullptr);
    if (!s->st)
        return AVIERR_MEMORY;
    s->st->time_base = AVRational{int(info->dwScale), int(info->dwRate)};
    s->st->avg_frame_rate = AVRational{int(info->dwRate), int(info->dwScale)};
    *out = s.get();
    file->streams.push_back(std::move(s));
    ++file->refs;
    return AVIERR_OK;
}

// Only the first stream's options are used. The dialog edits a copy, so a cancel leaves the
// caller's options as they were; 1 means accepted.
int AVISaveOptions(CompressorDialog& dialog, unsigned flags, int streams, PAVISTREAM* stream,
                   AVICOMPRESSOPTIONS** options) {
    if (streams < 1 || !stream || !stream[0] || !options || !options[0])
        return 0;
    AVICOMPRESSOPTIONS chosen = *options[0];
    chosen.fccType = stream[0]->info.fccType;
    if (!dialog.choose(chosen, flags))
        return 0;
    chosen.dwFlags |= AVICOMPRESSF_VALID;
    *options[0] = chosen;
    return 1;
}

HRESULT AVISaveOptionsFree(int streams, AVICOMPRESSOPTIONS** options) {
    for (int i = 0; options && i < streams; ++i)
        if (options[i])
            *options[i] = AVICOMPRESSOPTIONS{};
    return AVIERR_OK;
}

HRESULT AVIMakeCompressedStream(PAVISTREAM* out, PAVISTREAM source, const AVICOMPRESSOPTIONS* options, const void*) {
    // Only a plain stream can be wrapped, and only before the header is written, because the
    // header fixes the streams.
    if (!out || !source || !options || source->source)
        return AVIERR_BADPARAM;
    *out = nullptr;
    const FOURCC h = options->fccHandler;
    if (h != kFullFrames && h != kMotionJpeg && h != kMpeg4Part2 && h != 0)
        return AVIERR_NOCOMPRESSOR;
    AviFile* file = source->file;
    if (file->headerWritten || file->fileReleased)
        return AVIERR_UNSUPPORTED;
    auto s = std::make_unique<AviStream>();
    s->file = file;
    s->info = source->info;
    s->source = source;
    s->options = *options;
    // A handler of 0 means full frames, stored raw.
    if (s->options.fccHandler == 0)
        s->options.fccHandler = kFullFrames;
    *out = s.get();
    file->streams.push_back(std::move(s));
    ++file->refs;
    return AVIERR_OK;
}

// The first call, at position 0, fixes the picture size and opens the encoder; later calls may
// only switch the row order.
HRESULT AVIStreamSetFormat(PAVISTREAM s, int32_t position, const void* format, int32_t size) {
    if (!s || !format || position < 0 || size < 40)
        return AVIERR_BADPARAM;
    if (s->released)
        return AVIERR_UNSUPPORTED;
    const auto* b = static_cast<const uint8_t*>(format);
    if (s->formatSet || position != 0) {
        // Later on only the row order may change: the same picture size, stored the other way up.
        if (!s->formatSet || position < s->nextPosition)
            return AVIERR_UNSUPPORTED;
        const int32_t h = int32_t(le32(b + 8));
        // The new header must describe the same 24-bit uncompressed picture; INT32_MIN is refused
        // because std::abs of it overflows.
        if (le32(b) < 40 || le32(b) > uint32_t(size) || int32_t(le32(b + 4)) != s->width || le16(b + 12) != 1 ||
            le16(b + 14) != 24 || le32(b + 16) != kBiRgb || h == INT32_MIN || std::abs(h) != s->height)
            return AVIERR_BADFORMAT;
        s->topDown = h < 0;
        return AVIERR_OK;
    }
    // The header already carries each stream's parameters, so a first format after it cannot be
    // recorded.
    if (s->file->headerWritten)
        return AVIERR_UNSUPPORTED;
    const uint32_t biSize = le32(b);
    const int32_t width = int32_t(le32(b + 4));
    const int32_t height = int32_t(le32(b + 8));
    const uint16_t planes = le16(b + 12), bits = le16(b + 14);
    const uint32_t compression = le32(b + 16);
    // Width 1 to 16384 and height ±1 to ±16384; a negative height marks rows stored top-down.
    if (biSize < 40 || biSize > uint32_t(size) || planes != 1 || bits != 24 || compression != kBiRgb ||
        width <= 0 || width > 16384 || height == 0 || height == INT32_MIN || std::abs(height) > 16384)
        return AVIERR_BADFORMAT;
    s->width = width;
    s->height = std::abs(height);
    s->topDown = height < 0;
    s->srcStride = ((width * 24 + 31) / 32) * 4;

    // A plain stream always stores raw BGR24; only a compressed stream's handler picks a codec.
    const FOURCC handler = s->source ? s->options.fccHandler : kFullFrames;
    AVCodecID id = AV_CODEC_ID_RAWVIDEO;
    AVPixelFormat pix = AV_PIX_FMT_BGR24;
    if (handler == kMotionJpeg) {
        id = AV_CODEC_ID_MJPEG;
        pix = AV_PIX_FMT_YUVJ420P;
    } else if (handler == kMpeg4Part2) {
        id = AV_CODEC_ID_MPEG4;
        pix = AV_PIX_FMT_YUV420P;
        // 4:2:0 chroma halves both dimensions, so MPEG-4 needs even sizes.
        if (s->width % 2 || s->height % 2)
            return AVIERR_BADFORMAT;
    }
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec)
        return AVIERR_NOCOMPRESSOR;
    s->enc = avcodec_alloc_context3(codec);
    s->frame = av_frame_alloc();
    s->packet = av_packet_alloc();
    if (!s->enc || !s->frame || !s->packet)
        return AVIERR_MEMORY;
    AVCodecContext* c = s->enc;
    c->width = s->width;
    c->height = s->height;
    c->pix_fmt = pix;
    c->time_base = AVRational{int(s->info.dwScale), int(s->info.dwRate)};
    c->framerate = AVRational{int(s->info.dwRate), int(s->info.dwScale)};
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    if (id != AV_CODEC_ID_RAWVIDEO) {
        const AVICOMPRESSOPTIONS& o = s->options;
        c->max_b_frames = 0;
        // A key frame every dwKeyFrameEvery frames when that is asked for and positive, otherwise
        // every 12.
        c->gop_size = (o.dwFlags & AVICOMPRESSF_KEYFRAMES) && o.dwKeyFrameEvery > 0 ? int(o.dwKeyFrameEvery) : 12;
        if ((o.dwFlags & AVICOMPRESSF_DATARATE) && o.dwBytesPerSecond > 0) {
            // Bytes per second to bits: 250000 gives 2000000.
            c->bit_rate = int64_t(o.dwBytesPerSecond) * 8;
        } else {
            // Quality 10000 is the finest quantiser (2), 0 the coarsest (31).
            const int q = 31 - int(std::min<uint32_t>(o.dwQuality, 10000) * 29 / 10000);
            c->flags |= AV_CODEC_FLAG_QSCALE;
            c->global_quality = FF_QP2LAMBDA * q;
        }
    }
    AVStream* st = s->target();
    if (s->file->fmt->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int ret = avcodec_open2(c, codec, nullptr);
    if (ret < 0) {
        qCDebug(lcExport) << "cannot open encoder" << errText(ret);
        return AVIERR_NOCOMPRESSOR;
    }
    // Written to the target, so a compressed stream's codec replaces what its source's stream had.
    if (avcodec_parameters_from_context(st->codecpar, c) < 0)
        return AVIERR_MEMORY;
    // A tag of 0 lets the AVI muxer choose the tag that fits the codec id.
    st->codecpar->codec_tag = 0;
    st->time_base = c->time_base;
    s->frame->format = pix;
    s->frame->width = c->width;
    s->frame->height = c->height;
    if (av_frame_get_buffer(s->frame, 0) < 0)
        return AVIERR_MEMORY;
    // The raw format needs no converter; AVIStreamWrite copies its rows directly.
    if (pix != AV_PIX_FMT_BGR24) {
        // Motion JPEG takes full-range 4:2:0: the same planes as YUV420P, converted to full range.
        const bool full = pix == AV_PIX_FMT_YUVJ420P;
        s->sws = sws_getContext(s->width, s->height, AV_PIX_FMT_BGR24, s->width, s->height,
                                full ? AV_PIX_FMT_YUV420P : pix, SWS_BICUBIC | SWS_BITEXACT | SWS_ACCURATE_RND,
                                nullptr, nullptr, nullptr);
        if (!s->sws)
            return AVIERR_MEMORY;
        if (full) {
            const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
            // Range flag 1 on both sides makes the output full-range, as YUVJ420P expects.
            sws_setColorspaceDetails(s->sws, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
        }
    }
    s->formatSet = true;
    return AVIERR_OK;
}

HRESULT AVIStreamWrite(PAVISTREAM s, int32_t start, int32_t samples, const void* buffer, int32_t size,
                       unsigned, int32_t* samplesWritten, int32_t* bytesWritten) {
    if (samplesWritten)
        *samplesWritten = 0;
    if (bytesWritten)
        *bytesWritten = 0;
    // Exactly one frame per call, at a position that becomes its pts, so a skipped position leaves
    // a gap in time.
    if (!s || !buffer || samples != 1 || start < 0)
        return AVIERR_BADPARAM;
    AviFile* f = s->file;
    if (!s->formatSet || s->released || f->fileReleased)
        return AVIERR_UNSUPPORTED;
    if (f->failed)
        return AVIERR_FILEWRITE;
    if (start < s->nextPosition)
        return AVIERR_BADPARAM;
    // Exactly one frame of the format: anything else is another picture.
    if (int64_t(size) != int64_t(s->srcStride) * s->height)
        return AVIERR_BADSIZE;
    // The first frame of any stream writes the header; streams without a format are then stored as
    // raw.
    if (const HRESULT hr = writeHeader(f))
        return hr;

    const auto* src = static_cast<const uint8_t*>(buffer);
    // Bottom-up rows read from the last row with a negative stride, so every frame goes upright.
    const uint8_t* first = s->topDown ? src : src + int64_t(s->srcStride) * (s->height - 1);
    const int stride = s->topDown ? s->srcStride : -s->srcStride;
    // The encoder may still hold a reference to the last frame's buffers; this gives fresh ones if
    // it does.
    if (av_frame_make_writable(s->frame) < 0)
        return AVIERR_MEMORY;
    if (s->sws) {
        const uint8_t* planes[1] = {first};
        const int strides[1] = {stride};
        sws_scale(s->sws, planes, strides, 0, s->height, s->frame->data, s->frame->linesize);
    } else {
        // Copies width * 3 bytes per row, since the frame's linesize may be wider than the
        // picture.
        for (int y = 0; y < s->height; ++y)
            std::memcpy(s->frame->data[0] + int64_t(y) * s->frame->linesize[0], first + int64_t(y) * stride,
                        size_t(s->width) * 3);
    }
    s->frame->pts = start;
    int ret = avcodec_send_frame(s->enc, s->frame);
    if (ret < 0) {
        qCDebug(lcExport) << "encoder refused a frame" << errText(ret);
        return AVIERR_NOCOMPRESSOR;
    }
    if (const HRESULT hr = writePackets(s))
        return hr;
    s->nextPosition = int64_t(start) + 1;
    if (samplesWritten)
        *samplesWritten = 1;
    if (bytesWritten)
        *bytesWritten = size;
    return AVIERR_OK;
}

// A stream can be released only once. It flushes its encoder and drops its file reference, and the
// object lives on until the file is freed.
HRESULT AVIStreamRelease(PAVISTREAM s) {
    if (!s || s->released)
        return AVIERR_BADPARAM;
    s->released = true;
    const HRESULT hr = drain(s);
    unref(s->file);
    return hr;
}

// Flushes every stream, writes the header if no frame did, then the trailer, then closes the
// output; the first error found is the one returned.
HRESULT AVIFileRelease(PAVIFILE f, QString* errorText) {
    if (!f || f->fileReleased)
        return AVIERR_BADPARAM;
    f->fileReleased = true;
    HRESULT hr = AVIERR_OK;
    for (auto& s : f->streams)
        if (const HRESULT d = drain(s.get()); d && !hr)
            hr = d;
    if (!f->failed && f->fmt) {
        if (const HRESULT h = writeHeader(f); h && !hr)
            hr = h;
        if (f->headerWritten && !f->failed)
            if (const HRESULT t = checkIo(f, av_write_trailer(f->fmt)); t && !hr)
                hr = t;
    }
    // A failed buffered write may only show at the flush or the close, so both the pb error and
    // the close result are checked.
    if (f->fmt && f->fmt->pb) {
        avio_flush(f->fmt->pb);
        const int perr = f->fmt->pb->error;
        const int cerr = avio_closep(&f->fmt->pb);
        if (!f->failed && (perr < 0 || cerr < 0) && !hr)
            hr = fileError(f, perr < 0 ? perr : cerr);
    }
    if (f->failed && !hr)
        hr = AVIERR_FILEWRITE;
    // Read before unref, which may delete the file.
    if (errorText)
        *errorText = AVIFileErrorText(f);
    unref(f);
    return hr;
}

// A null file gives why the last AVIFileOpen failed; otherwise the last file error, or an empty
// string when there was none.
QString AVIFileErrorText(PAVIFILE f) {
    if (!f)
        return lastOpenError;
    if (f->lastError == 0)
        return {};
    return errText(f->lastError);
}

} // namespace avi
