// vencode: converts the album's AVI (and music) into an MP4 or 3GP file through the ffmpeg CLI.
// The output appears under its name only when the conversion succeeded and the new file reads
// back with the codec and size asked; the status is 0 only then. The last line on standard
// error says why a run failed (the ffmpeg CLI's own last line included).
#include "Vencode.h"
#include "tools/common/RunProgram.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}


namespace {

std::string errorText(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// What a file holds; false with `why` when it cannot be read.
bool probe(const std::string& path, vencode::InputInfo& info, std::string& why, AVCodecID* videoCodec = nullptr,
           int* width = nullptr, int* height = nullptr) {
    AVFormatContext* fmt = nullptr;
    if (const int e = avformat_open_input(&fmt, vencode::fileArg(path).c_str(), nullptr, nullptr); e < 0) {
        why = errorText(e);
        return false;
    }
    if (const int e = avformat_find_stream_info(fmt, nullptr); e < 0) {
        why = errorText(e);
        avformat_close_input(&fmt);
        return false;
    }
    auto seconds = [&](const AVStream* st) {
        if (st->duration > 0 && st->duration != AV_NOPTS_VALUE)
            return double(st->duration) * av_q2d(st->time_base);
        return fmt->duration > 0 ? double(fmt->duration) / AV_TIME_BASE : 0.0;
    };
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        const AVMediaType type = st->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && info.videoStream < 0 && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            info.videoStream = int(i);
            info.videoSeconds = seconds(st);
            if (videoCodec)
                *videoCodec = st->codecpar->codec_id;
            if (width)
                *width = st->codecpar->width;
            if (height)
                *height = st->codecpar->height;
        } else if (type == AVMEDIA_TYPE_AUDIO && info.audioStream < 0) {
            info.audioStream = int(i);
            info.audioSeconds = seconds(st);
        }
    }
    avformat_close_input(&fmt);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    std::string error;
    const auto job = vencode::parse(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!job) {
        std::fprintf(stderr, "vencode: %s\n", error.c_str());
        return 2;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::symlink_status(job->output, ec).type() != fs::file_type::not_found && !job->overwrite) {
        std::fprintf(stderr, "vencode: %s exists\n", job->output.c_str());
        return 1;
    }
    if (job->width && (job->asked.width != job->width || job->asked.height != job->height))
        std::fprintf(stderr, "vencode: %dx%d has an odd side and the encoder needs even sides: scaled to %dx%d\n",
                     job->asked.width, job->asked.height, job->width, job->height);
    std::vector<vencode::InputInfo> inputs(job->inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i)
        if (std::string why; !probe(job->inputs[i], inputs[i], why)) {
            std::fprintf(stderr, "vencode: cannot read %s: %s\n", job->inputs[i].c_str(), why.c_str());
            return 1;
        }
    const fs::path out = fs::absolute(job->output);
    const fs::path temporary =
        out.parent_path() / (".vencode-" + std::to_string(::getpid()) + "-" + out.filename().string());
    const auto plan = vencode::plan(*job, inputs, temporary.string(), error);
    if (!plan) {
        std::fprintf(stderr, "vencode: %s\n", error.c_str());
        return 1;
    }
    std::string ffmpegSaid;
    const int status = tools::runProgram(plan->argv, false, nullptr, &ffmpegSaid);
    if (status != 0) {
        fs::remove(temporary, ec);
        if (status < 0)
            std::fprintf(stderr, "vencode: cannot start ffmpeg\n");
        else
            std::fprintf(stderr, "vencode: ffmpeg failed (status %d): %s\n", status,
                         ffmpegSaid.empty() ? "no message" : ffmpegSaid.c_str());
        return 1;
    }
    // The new file must read back as what was asked for before it takes the output's name.
    {
        vencode::InputInfo made;
        std::string why;
        AVCodecID codec = AV_CODEC_ID_NONE;
        int w = 0, h = 0;
        const AVCodecID wanted = job->threeGp ? AV_CODEC_ID_H263 : AV_CODEC_ID_MPEG4;
        if (!probe(temporary.string(), made, why, &codec, &w, &h))
            why = "cannot read it: " + why;
        else if (made.videoStream < 0 || codec != wanted)
            why = "no video of the codec asked";
        else if (job->width && (w != job->width || h != job->height))
            why = "its pictures are " + std::to_string(w) + "x" + std::to_string(h);
        else if (made.videoSeconds <= 0)
            why = "its video is empty";
        if (!why.empty()) {
            fs::remove(temporary, ec);
            std::fprintf(stderr, "vencode: the new %s failed its check: %s\n", out.filename().c_str(), why.c_str());
            return 1;
        }
    }
    // Without -y an output that appeared meanwhile is kept: link() never replaces.
    const bool placed = job->overwrite ? ::rename(temporary.c_str(), out.c_str()) == 0
                                       : ::link(temporary.c_str(), out.c_str()) == 0;
    const int e = errno;
    fs::remove(temporary, ec);
    if (!placed) {
        std::fprintf(stderr, "vencode: cannot write %s: %s\n", out.c_str(), std::strerror(e));
        return 1;
    }
    return 0;
}
