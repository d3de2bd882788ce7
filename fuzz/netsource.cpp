// The network source's frame handling: assembled RTP frames of MP4V-ES video and AAC audio
// (mpeg4-generic AU headers or MP4A-LATM, by the input's first byte) handed to the source's
// frame callbacks as the receive thread hands them, then the pictures and sound blocks the
// engine asks for. The source is opened from the SDP of a real sender (the ffmpeg CLI and
// GStreamer's RTSP server) with its real decoders, set up for frames handed in: no sockets and
// no receive thread, which cost more per input than the frames. The whole source, set-up and
// receive thread included, opens once per process from the same SDP on a local port pair that
// nothing sends to.
// Records after the first byte: u8 flags (bit 0 audio, bit 1 discontinuity), u8 timestamp
// step, u16 length (big-endian), payload.
#include <QLoggingCategory>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "fuzz/GuardedBuffer.h"
#include "fuzz/KeptDecoderContexts.h"
#include "platform/pipexa/CIOStrmPin.h"
#include "player/media/CAudioBuffer.h"
#include "player/media/CNetSource.h"
#include "player/net/CRtpFrame.h"

namespace {

bool udpPortFree(int port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Two even port pairs (video, audio) free now, for the whole sources opened at start.
int portBase()
{
    static const int base = [] {
        std::mt19937 rng(std::random_device{}());
        std::uniform_int_distribution<int> pick(15000, 19999);
        for (int attempt = 0; attempt < 1000; ++attempt) {
            const int p = pick(rng) * 2;
            if (udpPortFree(p) && udpPortFree(p + 1) && udpPortFree(p + 2) && udpPortFree(p + 3))
                return p;
        }
        return 0;
    }();
    return base;
}

// Configurations as the ffmpeg CLI (MP4V-ES + mpeg4-generic) and GStreamer (MP4A-LATM) announce them.
const char kVolConfig[] = "000001B001000001B58913000001000000012000C48D8800CD0584121443000001B24C61766335392E33372E313030";

std::string sdp(bool latm)
{
    const int port = portBase();
    std::string s = "buff://v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=fuzz\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                    "m=video " + std::to_string(port) + " RTP/AVP 96\r\na=rtpmap:96 MP4V-ES/90000\r\n"
                    "a=fmtp:96 profile-level-id=1;config=" + kVolConfig + "\r\n"
                    "m=audio " + std::to_string(port + 2) + " RTP/AVP 97\r\n";
    if (latm)
        s += "a=rtpmap:97 MP4A-LATM/16000\r\na=fmtp:97 cpresent=0;config=40002810adca00\r\n";
    else
        s += "a=rtpmap:97 MPEG4-GENERIC/16000/1\r\na=fmtp:97 profile-level-id=1;mode=AAC-hbr;sizelength=13;"
             "indexlength=3;indexdeltalength=3; config=140856E500\r\n";
    return s;
}

// The whole source as the engine opens it, once for each SDP.
bool wholeSourcesOpen(const std::string (&sdps)[2])
{
    for (const std::string& text : sdps) {
        std::unique_ptr<CMediaSource> source(CMediaSource::createInstance(
            nullptr, text.c_str(), OF_IYUV, 0, 0, 0, 0, "", "", "", "", 0, 0, 0, nullptr));
        if (!source || !source->hasVideo || !source->hasAudio)
            return false;
    }
    return true;
}

} // namespace

// libFuzzer's set-up hook, which the corpus replays do not call: only a fuzzing run keeps
// decoder contexts across inputs; a replay opens fresh decoders for every input, so an input
// that fails there fails alone too.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::KeptDecoderContexts::install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string sdps[2] = {
        [] {
            QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
            av_log_set_level(AV_LOG_QUIET);
            return sdp(false);
        }(),
        sdp(true)};
    if (size < 1)
        return 0;
    // On the first input, not at the empty call before the corpus, so that its code counts.
    static const bool opened = portBase() != 0 && wholeSourcesOpen(sdps);
    if (!opened)
        __builtin_trap();   // the fixed SDP always opens
    const bool latm = data[0] & 1;
    static const int formats[] = {OF_IYUV, OF_YUY2, OF_RGB24, 11};
    const int format = formats[(data[0] >> 1) % 4];
    auto net = std::make_unique<CNetSource>(CNetSource::FramesHandedIn{}, sdps[latm].c_str(), format);
    if (!net->hasVideo || !net->hasAudio)
        __builtin_trap();   // the fixed SDP always opens
    size_t pos = 1;
    uint64_t videoTime = 0, audioTime = 0;
    int frames = 0;
    while (pos + 4 <= size && frames < 64) {
        const uint8_t flags = data[pos], step = data[pos + 1];
        size_t length = size_t(data[pos + 2]) << 8 | data[pos + 3];
        pos += 4;
        if (length > size - pos)
            length = size - pos;
        auto* frame = new CRtpFrame;
        if (CIOStrmPin::allocateBufferElem(&frame->element, static_cast<int>(length)) != 0) {
            delete frame;
            break;
        }
        if (length)
            std::memcpy(frame->element->data(), data + pos, length);
        pos += length;
        frame->discontinuity = (flags & 2) ? 1 : 0;
        if (flags & 1) {
            audioTime += uint64_t(step) * 64;
            frame->timestamp = audioTime;
            CNetSource::audioFrameCallback(frame, net.get());
        } else {
            videoTime += uint64_t(step) * 360;
            frame->timestamp = videoTime;
            CNetSource::videoFrameCallback(frame, net.get());
        }
        ++frames;
    }
    // What the engine does next: pictures into the renderer's buffer, sound blocks to the device.
    const double bpp = CMediaSource::bytesPerPixel(net->outputFormat);
    const int64_t w = net->pictureWidth, h = net->pictureHeight;
    if (bpp > 0 && w > 0 && h > 0 && w * h <= 1920 * 1088) {
        const int pitch = static_cast<int>(bpp * static_cast<double>(w));
        fuzz::GuardedBuffer picture(static_cast<size_t>(pitch) * static_cast<size_t>(h));
        int at = 0;
        // Eight pictures reach every edge sixteen did (one corpus replay, per function); the
        // pictures after them only repeated the decoding.
        for (int i = 0; i < 8; ++i)
            if (!net->getVideoFrame(FM_NEXT, pitch, nullptr, 0, 0, picture.data(), &at) &&
                !net->isBuffering())
                break;
    }
    for (int i = 0; i < 16; ++i) {
        CAudioBuffer* blocks = nullptr;
        int at = 0;
        const bool got = net->getAudioFrame(FM_NEXT, &blocks, &at);
        while (blocks) {
            CAudioBuffer* next = blocks->next;
            delete blocks;
            blocks = next;
        }
        if (!got && !net->isBuffering())
            break;
    }
    return 0;
}
