// vencode: converts the album's AVI (and music) into an MP4 or 3GP file through the ffmpeg CLI.
// The output appears under its name only when the conversion succeeded; the status is 0 only then.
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

bool probe(const std::string& path, vencode::InputInfo& info) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, vencode::fileArg(path).c_str(), nullptr, nullptr) < 0)
        return false;
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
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
    std::vector<vencode::InputInfo> inputs(job->inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i)
        if (!probe(job->inputs[i], inputs[i])) {
            std::fprintf(stderr, "vencode: cannot read %s\n", job->inputs[i].c_str());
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
    const int status = tools::runProgram(plan->argv);
    if (status != 0) {
        fs::remove(temporary, ec);
        std::fprintf(stderr, "vencode: ffmpeg failed (%d)\n", status);
        return 1;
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
