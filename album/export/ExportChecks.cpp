/*
 * Checks an export before it starts and words its failures in Chinese. A table of errno values
 * with Chinese texts serves three lookups: by number, by finding the C library's English text
 * inside a tool's output line, and by replacing every such text. musicProblem opens the music file
 * with Qt, then with the C library for its errno, then with the FFmpeg libraries until one audio
 * frame decodes. aviBytes and outputBytes estimate the AVI file and the finished outputs, and
 * roomProblem compares that total with the free space of a folder's disk.
 */
#include "ExportChecks.h"

#include "platform/log/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace exportcheck {

namespace {

// Pairs one errno value with its Chinese text. All three lookups walk the table in order, so an
// earlier entry wins.
struct ErrorName {
    int errnum;
    const char* text;
};

// The system errors a file, a disk or a program start can meet.
const ErrorName kErrors[] = {
    {ENOSPC, "磁盘空间不足"},
    {EDQUOT, "超出磁盘配额"},
    {EFBIG, "文件过大"},
    {EACCES, "没有访问权限"},
    {EPERM, "不允许的操作"},
    {EROFS, "磁盘只读，不能写入"},
    {ENOENT, "文件或目录不存在"},
    {ENOTDIR, "路径中的一项不是目录"},
    {EISDIR, "这是一个目录"},
    {ENAMETOOLONG, "文件名过长"},
    {EEXIST, "文件已存在"},
    {EIO, "读写错误"},
    {ENOMEM, "内存不足"},
    {EMFILE, "打开的文件过多"},
    {ENFILE, "系统打开的文件过多"},
    {ENOEXEC, "不是可以运行的程序"},
    {ETXTBSY, "程序文件正被使用"},
    {EBUSY, "设备或文件正忙"},
    {EXDEV, "不能跨磁盘移动"},
    {EINVAL, "参数无效"},
    {EPIPE, "管道已断开"},
    {EINTR, "被中断"},
};

// The C library's English text, whatever the process locale.
QString englishText(int errnum) {
    // A number the C library has no text for gives an empty string, which systemErrorIn and
    // withChineseSystemErrors skip.
    const char* d = strerrordesc_np(errnum);
    return d ? QString::fromUtf8(d) : QString();
}

// Maps quality 0..10000 onto a quantiser from 31 down to 2; values above 10000 count as 10000. For
// example, quality 7500 gives 7500 * 29 / 10000 = 21 and a quantiser of 10, while 10000 gives 2.
int qscale(const avi::AVICOMPRESSOPTIONS& o) {
    return 31 - int(std::min<uint32_t>(o.dwQuality, 10000) * 29 / 10000);
}

} // namespace

// For example, EACCES gives its listed text, and an unlisted 9999 gives "系统错误 9999".
QString systemErrorText(int errnum) {
    for (const ErrorName& e : kErrors)
        if (e.errnum == errnum)
            return QString::fromUtf8(e.text);
    return QStringLiteral("系统错误 %1").arg(errnum);
}

QString systemErrorIn(const QString& line) {
    // Table order, not position in the line, decides which error is reported when the line names
    // several.
    for (const ErrorName& e : kErrors) {
        const QString english = englishText(e.errnum);
        if (!english.isEmpty() && line.contains(english, Qt::CaseInsensitive))
            return QString::fromUtf8(e.text);
    }
    return {};
}

QString withChineseSystemErrors(QString text) {
    // Unlike systemErrorIn, this replaces every listed error found, case-insensitively, wherever
    // it appears in the text.
    for (const ErrorName& e : kErrors) {
        const QString english = englishText(e.errnum);
        if (!english.isEmpty())
            text.replace(english, QString::fromUtf8(e.text), Qt::CaseInsensitive);
    }
    return text;
}

QString musicProblem(const QString& file) {
    const QString again = QStringLiteral("\n请重新选择背景音乐。");
    const QFileInfo info(file);
    if (!info.exists())
        return QStringLiteral("找不到背景音乐文件：") + file + again;
    if (!info.isFile())
        return QStringLiteral("背景音乐不是文件：") + file + again;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        // Qt words the reason in English: the C library's number gives it in Chinese.
        FILE* c = std::fopen(QFile::encodeName(file).constData(), "rb");
        const int e = c ? 0 : errno;
        if (c)
            std::fclose(c);
        return QStringLiteral("无法读取背景音乐文件：") + file + QStringLiteral("（") +
               (e ? systemErrorText(e) : QStringLiteral("不能打开")) + QStringLiteral("）") + again;
    }
    f.close();

    // Some sound must decode: the converter reads the same file with the same libraries.
    const QString undecodable = QStringLiteral("背景音乐文件无法解码，不是可用的声音文件：") + file + again;
    AVFormatContext* fmt = nullptr;
    // The explicit file: protocol keeps FFmpeg from reading a colon in the absolute path as the
    // start of another protocol.
    const QByteArray url = "file:" + QFile::encodeName(info.absoluteFilePath());
    if (avformat_open_input(&fmt, url.constData(), nullptr, nullptr) < 0)
        return undecodable;
    // Frees whatever was allocated, in reverse order, on every return below. The three pointers
    // start null, so returns made before they are allocated free only the format context.
    struct Close {
        AVFormatContext** f;
        AVCodecContext* c = nullptr;
        AVPacket* p = nullptr;
        AVFrame* fr = nullptr;
        ~Close() {
            av_frame_free(&fr);
            av_packet_free(&p);
            avcodec_free_context(&c);
            avformat_close_input(f);
        }
    } close{&fmt};
    if (avformat_find_stream_info(fmt, nullptr) < 0)
        return undecodable;
    const AVCodec* codec = nullptr;
    // Only the best audio stream is tried; a file with video and no sound is refused.
    const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return undecodable;
    close.c = avcodec_alloc_context3(codec);
    close.p = av_packet_alloc();
    close.fr = av_frame_alloc();
    if (!close.c || !close.p || !close.fr ||
        avcodec_parameters_to_context(close.c, fmt->streams[stream]->codecpar) < 0 ||
        avcodec_open2(close.c, codec, nullptr) < 0)
        return undecodable;
    // Reads at most 500 packets. The file passes as soon as one packet of the audio stream yields
    // a frame with samples. A packet that gives no frame yet, or belongs to another stream, just
    // moves the loop on.
    for (int packets = 0; packets < 500 && av_read_frame(fmt, close.p) >= 0; ++packets) {
        const bool ours = close.p->stream_index == stream;
        const int sent = ours ? avcodec_send_packet(close.c, close.p) : 0;
        av_packet_unref(close.p);
        if (ours && sent >= 0 && avcodec_receive_frame(close.c, close.fr) >= 0 && close.fr->nb_samples > 0)
            return {};
    }
    return undecodable;
}

avi::AVICOMPRESSOPTIONS smallestCompressor() {
    avi::AVICOMPRESSOPTIONS o;
    // Only the handler is set; the other fields keep what AVICOMPRESSOPTIONS gives a new object.
    o.fccHandler = avi::kMpeg4Part2;
    return o;
}

int64_t aviBytes(int width, int height, int64_t frames, int rate, const avi::AVICOMPRESSOPTIONS& o) {
    // 64 KiB for headers, plus 8 bytes of chunk header and 16 of index entry for each frame.
    constexpr int64_t kHeaders = 64 * 1024, kPerFrame = 8 + 16;   // chunk header, index entry
    const int64_t pixels = int64_t(width) * height;
    int64_t frameBytes = 0;
    if (o.fccHandler == avi::kMotionJpeg || o.fccHandler == avi::kMpeg4Part2) {
        // With a data rate of 500000 bytes a second at 1 frame a second, a frame is estimated at
        // 600000 bytes.
        if ((o.dwFlags & avi::AVICOMPRESSF_DATARATE) && o.dwBytesPerSecond > 0)
            // Rate control overshoots on still pictures: a fifth more.
            frameBytes = int64_t(o.dwBytesPerSecond) * 6 / 5 / std::max(rate, 1);
        else
            // About one byte per pixel at the finest quantiser (2), less in proportion above it.
            frameBytes = pixels * 2 / qscale(o);
    } else {
        // Uncompressed frames. An 801-pixel row is 2403 bytes and is padded to 2404, while an
        // 800-pixel row stays 2400.
        frameBytes = int64_t((width * 3 + 3) / 4 * 4) * height;   // 24-bit rows padded to 4 bytes
    }
    // For example, 800 x 600 MPEG-4 at quantiser 10 gives 96000 bytes a frame, so 50 frames come
    // to 65536 + 50 * 96024 = 4866736 bytes.
    return kHeaders + frames * (frameBytes + kPerFrame);
}

int64_t outputBytes(double seconds, bool mp4, bool threeGp, bool program, int64_t moduleBytes) {
    // The MP4 at the batch's 3.7 Mbit/s and 64 kbit/s, the 3GP at ffmpeg's H.263 default
    // (200 kbit/s), a tenth more each for containers and rate control.
    const int64_t mp4Bytes = int64_t(seconds * (3700000 + 64000) / 8 * 1.1) + 65536;
    // 60 seconds gives 60 * 200000 / 8 * 1.1 + 65536 = 1715536 bytes.
    const int64_t threeGpBytes = int64_t(seconds * 200000 / 8 * 1.1) + 65536;
    int64_t total = 0;
    if (mp4)
        total += mp4Bytes;
    if (threeGp)
        total += threeGpBytes;
    if (program)
        total += moduleBytes + mp4Bytes;
    return total;
}

QString roomProblem(const QString& folder, int64_t bytes) {
    std::error_code ec;
    const std::filesystem::space_info space = std::filesystem::space(QFile::encodeName(folder).constData(), ec);
    // When free space cannot be read, the export is not refused; the reason is only logged.
    if (ec) {
        qCDebug(lcExport) << "free space of" << folder << "unknown:" << QString::fromStdString(ec.message());
        return {};
    }
    if (int64_t(space.available) >= bytes)
        return {};
    // Mebibytes with one decimal in the C locale, so the point never turns into a comma: 1572864
    // bytes give "1.5".
    auto mb = [](int64_t b) { return QLocale::c().toString(double(b) / (1024 * 1024), 'f', 1); };
    return QStringLiteral("磁盘空间不足：制作视频约需 %1 MB，%2 所在的磁盘只剩 %3 MB。\n请清理磁盘后再试。")
        .arg(mb(bytes), folder, mb(int64_t(space.available)));
}

} // namespace exportcheck
