/*
 * Turns the converter's arguments into a Job, and the Job into an ffmpeg argv. parse checks each
 * option, and checks the picture size against the codec that the output's extension picks. The
 * caller then probes each input in job.inputs order and hands the InputInfo list to plan. plan
 * picks the streams, the fade and the length from that list.
 */
#include "Vencode.h"

#include <charconv>
#include <cstdio>
#include <filesystem>

namespace vencode {

namespace {

// Only the whole text is accepted: "12abc", " 12" and "+12" fail, since from_chars neither skips
// blanks nor takes a plus sign.
bool toLong(const std::string& s, long& out) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool toDouble(const std::string& s, double& out) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Only ASCII letters change, which is enough for the extension test.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// Three decimals for the fade and length times: 12.5 gives "12.500".
std::string fmt(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

} // namespace

std::optional<Size> parseSize(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    if (first == std::string::npos)
        return std::nullopt;
    // Only surrounding spaces and tabs are trimmed; a blank inside, as in "800 x 600", makes a
    // number fail.
    const std::string s = text.substr(first, last - first + 1);
    const auto sep = s.find_first_of("*xX");
    if (sep == std::string::npos)
        return std::nullopt;
    long a = 0, b = 0;
    // Each side must lie in 1 to 100000, so the int conversion below is exact.
    if (!toLong(s.substr(0, sep), a) || !toLong(s.substr(sep + 1), b) || a <= 0 || b <= 0 || a > 100000 || b > 100000)
        return std::nullopt;
    return Size{int(a), int(b)};
}

// Sides are positive, so % 2 adds 0 or 1: 801x600 becomes 802x600.
Size evenSize(Size asked) { return {asked.width + asked.width % 2, asked.height + asked.height % 2}; }

bool mpeg4Takes(Size asked) {
    const Size s = evenSize(asked);
    // The test runs on the evened size, so 15x15 becomes 16x16 and passes.
    return s.width >= kMinSide && s.height >= kMinSide && s.width <= kMaxSide && s.height <= kMaxSide;
}

bool h263Takes(Size asked) {
    // The size as asked must match exactly.
    for (const Size& s : kH263Sizes)
        if (s == asked)
            return true;
    return false;
}

std::optional<Job> parse(const std::vector<std::string>& args, std::string& error) {
    Job job;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves i past it, so the loop resumes
        // after the value; it sets error itself when the value is missing.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = "option " + a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "-y") {
            job.overwrite = true;
        } else if (a == "-i") {
            if (!value(v)) return std::nullopt;
            job.inputs.push_back(v);
        } else if (a == "-ab") {
            double d = 0;
            if (!value(v) || !toDouble(v, d) || d <= 0) {
                error = "bad audio bit rate";
                return std::nullopt;
            }
            // A value below 1000 is read as kbit/s and rounded: "23.85" gives 23850 and "64" gives
            // 64000, while "64000" stays as it is.
            job.audioBitrate = long(d < 1000 ? d * 1000 + 0.5 : d);
        } else if (a == "-ar" || a == "-ac") {
            long n = 0;
            if (!value(v) || !toLong(v, n) || n <= 0 || n > 192000) {
                error = "bad value for " + a;
                return std::nullopt;
            }
            (a == "-ar" ? job.audioRate : job.audioChannels) = int(n);
            if (a == "-ac" && n > 2) {
                error = "at most two audio channels";
                return std::nullopt;
            }
        } else if (a == "-b") {
            long n = 0;
            if (!value(v) || !toLong(v, n) || n <= 0) {
                error = "bad video bit rate";
                return std::nullopt;
            }
            job.videoBitrate = n;
        } else if (a == "-sc_threshold") {
            long n = 0;
            if (!value(v) || !toLong(v, n)) {
                error = "bad scene-change threshold";
                return std::nullopt;
            }
            // Any whole number is kept, zero and negatives included; as an optional, even 0 later
            // reaches ffmpeg.
            job.sceneThreshold = n;
        } else if (a == "-s") {
            if (!value(v))
                return std::nullopt;
            const std::optional<Size> size = parseSize(v);
            if (!size) {
                error = "bad picture size: " + v;
                return std::nullopt;
            }
            job.asked = *size;
            job.width = evenSize(*size).width;
            job.height = evenSize(*size).height;
        } else if (a == "-r") {
            double d = 0;
            if (!value(v) || !toDouble(v, d) || d <= 0 || d > 120) {
                error = "bad frame rate";
                return std::nullopt;
            }
            // Kept as the text given once it parses within 0 to 120, so "29.97" reaches ffmpeg
            // unchanged.
            job.frameRate = v;
        } else if (a == "-acodec") {
            if (!value(v)) return std::nullopt;
            job.audioCodec = v;
        } else if (!a.empty() && a[0] == '-') {
            error = "unknown option " + a;
            return std::nullopt;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 1) {
        error = positional.empty() ? "no output file" : "more than one output file";
        return std::nullopt;
    }
    if (job.inputs.empty()) {
        error = "no input file";
        return std::nullopt;
    }
    job.output = positional[0];
    for (const std::string& in : job.inputs)
        if (in.empty()) {
            error = "empty input name";
            return std::nullopt;
        }
    if (job.output.empty()) {
        error = "empty output name";
        return std::nullopt;
    }
    // The extension is compared without regard to case, so "Z.3GP" picks 3GP.
    const std::string ext = lower(std::filesystem::path(job.output).extension().string());
    if (ext == ".3gp") {
        job.threeGp = true;
    } else if (ext != ".mp4") {
        error = "output must end in .mp4 or .3gp";
        return std::nullopt;
    }
    // job.width is non-zero only when -s was given, so without it neither size test runs.
    if (job.threeGp && job.width && !h263Takes(job.asked)) {
        error = "H.263 takes only 128x96, 176x144, 352x288, 704x576 and 1408x1152";
        return std::nullopt;
    }
    if (!job.threeGp && job.width && !mpeg4Takes(job.asked)) {
        error = "MPEG-4 takes sides from " + std::to_string(kMinSide) + " to " + std::to_string(kMaxSide) + " pixels";
        return std::nullopt;
    }
    return job;
}

std::string fileArg(const std::string& path) {
    // With the current folder /x, "a/../b.avi" gives "file:/x/b.avi".
    return "file:" + std::filesystem::absolute(path).lexically_normal().string();
}

std::optional<Plan> plan(const Job& job, const std::vector<InputInfo>& inputs, const std::string& temporary,
                         std::string& error) {
    // The pictures come from the last input that has some (the AVI follows the music); every
    // other input is there for its sound, so one without sound is an error, not a silent movie.
    int video = -1, audio = -1;
    // Each later match overwrites video, so the last input with a video stream wins.
    for (size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i].videoStream >= 0)
            video = int(i);
    if (video < 0) {
        error = "no video in the inputs";
        return std::nullopt;
    }
    // inputs must run parallel to job.inputs. Sound comes from the first other input, so a single
    // input yields -an even if it holds sound.
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (int(i) == video)
            continue;
        if (inputs[i].audioStream < 0) {
            error = "no sound in " + job.inputs[i];
            return std::nullopt;
        }
        if (audio < 0)
            audio = int(i);
    }
    // parse lets a 3GP job without -s through; it is refused here.
    if (job.threeGp && !job.width) {
        error = "H.263 needs a picture size (-s)";
        return std::nullopt;
    }
    Plan p;
    auto& a = p.argv;
    a = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error"};
    for (const std::string& in : job.inputs)
        a.insert(a.end(), {"-i", fileArg(in)});
    // The numbers index the -i list: stream 0 of input 1 gives "-map 1:0".
    a.insert(a.end(), {"-map", std::to_string(video) + ":" + std::to_string(inputs[size_t(video)].videoStream)});
    if (audio >= 0)
        a.insert(a.end(), {"-map", std::to_string(audio) + ":" + std::to_string(inputs[size_t(audio)].audioStream)});
    a.insert(a.end(), {"-c:v", job.threeGp ? "h263" : "mpeg4"});
    if (job.videoBitrate)
        a.insert(a.end(), {"-b:v", std::to_string(job.videoBitrate)});
    // This tests whether the optional holds a value, so an explicit 0 is passed on.
    if (job.sceneThreshold)
        a.insert(a.end(), {"-sc_threshold", std::to_string(*job.sceneThreshold)});
    if (job.width)
        a.insert(a.end(), {"-s", std::to_string(job.width) + "x" + std::to_string(job.height)});
    if (!job.frameRate.empty())
        a.insert(a.end(), {"-r", job.frameRate});
    if (audio >= 0) {
        // No AMR encoder here: AAC stands in for every codec asked for.
        a.insert(a.end(), {"-c:a", "aac"});
        if (job.audioBitrate)
            a.insert(a.end(), {"-b:a", std::to_string(job.audioBitrate)});
        if (job.audioRate)
            a.insert(a.end(), {"-ar", std::to_string(job.audioRate)});
        if (job.audioChannels)
            a.insert(a.end(), {"-ac", std::to_string(job.audioChannels)});
        // The movie ends with its pictures: longer music is cut there with a short fade-out.
        const double v = inputs[size_t(video)].videoSeconds;
        // With 10 s of video and 30 s of music, fade is 2 and the filter reads
        // "afade=t=out:st=8.000:d=2.000"; with 3 s of video, fade is 1.5.
        if (v > 0 && inputs[size_t(audio)].audioSeconds > v) {
            const double fade = std::min(2.0, v / 2);
            a.insert(a.end(), {"-af", "afade=t=out:st=" + fmt(v - fade) + ":d=" + fmt(fade)});
        }
    } else {
        a.push_back("-an");
    }
    // A length of 0 means unknown, and then no -t limit is set.
    if (inputs[size_t(video)].videoSeconds > 0)
        a.insert(a.end(), {"-t", fmt(inputs[size_t(video)].videoSeconds)});
    // -f names the container outright, so the temporary's file name has no say in it.
    a.insert(a.end(), {"-f", job.threeGp ? "3gp" : "mp4", fileArg(temporary)});
    return p;
}

} // namespace vencode
