#pragma once
// What the stream tests serve and who serves it.
#include "ChildProcess.h"

#include <string>
#include <vector>

namespace nettest {

// A clip for the stream tests to serve: a moving test picture in MPEG-4 Visual at 25 pictures a
// second and a 440 Hz tone in AAC at 44100 Hz. ffmpeg's status.
// encoderThreads > 0 fixes the video encoder's threads: by default ffmpeg takes one more than the
// CPUs the process may use, and each count gives other picture sizes (so other RTP packets).
inline int makeServedClip(const std::string& path, const std::string& size, int seconds,
                          const std::string& videoBitrate, int encoderThreads = 0)
{
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc=size=" + size + ":rate=25", "-f", "lavfi", "-i",
                                  "sine=frequency=440:sample_rate=44100", "-t", std::to_string(seconds), "-c:v", "mpeg4",
                                  "-b:v", videoBitrate};
    if (encoderThreads > 0)
        argv.insert(argv.end(), {"-threads:v", std::to_string(encoderThreads)});
    argv.insert(argv.end(), {"-c:a", "aac", "-b:a", "64k", "-shortest", path});
    return ChildProcess::run(argv);
}

// The GStreamer RTSP server on loopback, serving the clip: its first line is its port, then a
// line "media" for every session it sets up. Video has payload type 96, audio audioPayloadType.
inline std::vector<std::string> rtspServerCommand(const std::string& clip, int audioPayloadType = 97)
{
    return {"/usr/bin/python3", std::string(ZU_TEST_SOURCE_DIR) + "/tests/player/net/rtsp_server.py", clip,
            std::to_string(audioPayloadType)};
}

// The ffmpeg CLI sending the clip as RTP on loopback, video to port and audio to port + 2, and
// writing its description to the SDP file sdp. whole: the whole clip in real time; else a tenth
// of a second as fast as it goes, enough for the description.
inline std::vector<std::string> rtpSenderCommand(const std::string& clip, int port, const std::string& sdp,
                                                 bool whole)
{
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-y"};
    if (whole)
        argv.push_back("-re");
    argv.insert(argv.end(), {"-i", clip});
    if (!whole)
        argv.insert(argv.end(), {"-t", "0.1"});
    argv.insert(argv.end(), {"-map", "0:v", "-c:v", "copy", "-f", "rtp", "rtp://127.0.0.1:" + std::to_string(port),
                             "-map", "0:a", "-c:a", "copy", "-f", "rtp", "rtp://127.0.0.1:" + std::to_string(port + 2),
                             "-sdp_file", sdp});
    return argv;
}

} // namespace nettest
