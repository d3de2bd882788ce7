#pragma once
#include <optional>
#include <string>
#include <vector>

// The converter's command line ("vencode -i music -i z.avi -ab 64000 ... -s 800*600 z.mp4") and
// its translation into an argv for the ffmpeg CLI: MPEG-4 Part 2 + AAC in MP4, H.263 in 3GP.
namespace vencode {

// Picture sizes: the size lists' texts ("800*600", also "800x600") and what the encoders take.
struct Size {
    int width = 0, height = 0;
    bool operator==(const Size&) const = default;
};
// MPEG-4 Part 2 codes each side in 13 bits and works on 16-pixel macroblocks: 16 to 8190.
inline constexpr int kMinSide = 16, kMaxSide = 8190;
// The only sizes H.263 (the 3GP video) can code.
inline constexpr Size kH263Sizes[] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};

// "W*H" or "WxH", blanks around it allowed; nullopt when the text is no size.
std::optional<Size> parseSize(const std::string& text);
// The size the encoders write for a size asked: odd sides one pixel more (yuv420p needs even
// sides), so a picture is never more than one pixel from the size chosen.
Size evenSize(Size asked);
// True when MPEG-4 Part 2 can code the size (after evening).
bool mpeg4Takes(Size asked);
bool h263Takes(Size asked);

struct Job {
    std::vector<std::string> inputs;
    std::string output;
    bool overwrite = false;          // -y
    long audioBitrate = 0;           // -ab, bit/s (a value below 1000 is kbit/s: "23.85")
    int audioRate = 0;               // -ar
    int audioChannels = 0;           // -ac
    long videoBitrate = 0;           // -b
    std::optional<long> sceneThreshold;  // -sc_threshold
    int width = 0, height = 0;       // -s W*H or WxH, as written by the encoder (even sides)
    Size asked;                      // -s as given
    std::string frameRate;           // -r
    std::string audioCodec;          // -acodec: taken as a wish; only AAC can be written here
    bool threeGp = false;            // by the output's extension: .3gp, else .mp4
};

// Parses the arguments after the program name; on failure returns nullopt and sets `error`.
std::optional<Job> parse(const std::vector<std::string>& args, std::string& error);

// What the inputs hold, as probed.
struct InputInfo {
    int videoStream = -1;            // first video stream that is not cover art
    int audioStream = -1;            // first audio stream
    double videoSeconds = 0;         // length of that video stream
    double audioSeconds = 0;
};

struct Plan {
    std::vector<std::string> argv;   // ffmpeg ... (argv[0] is "ffmpeg")
};

// The ffmpeg argv that writes `temporary` for the job, or nullopt with `error`.
std::optional<Plan> plan(const Job& job, const std::vector<InputInfo>& inputs, const std::string& temporary,
                         std::string& error);

// Absolute path with "file:" in front, so no name is read as an option or a protocol.
std::string fileArg(const std::string& path);

} // namespace vencode
