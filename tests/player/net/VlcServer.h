#pragma once
// VLC serving a file over RTSP on loopback: its "rtp" stream output with an rtsp:// description.
// VLC gives video and audio the same payload type (96), each in its own m= line. It refuses to
// run as root, so as root it runs as nobody, with a home of its own; the file it serves must be
// readable by that user. It streams live from its start, in real time, to whoever has set up.
#include "ChildProcess.h"

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

// A TCP port on loopback that nothing listens on right now.
inline int freeTcpPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// Whether the RTSP server at the port describes url with both media. VLC listens before its
// input has made its streams, and answers 500 until then.
inline bool describesBothMedia(int port, const std::string& url)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const std::string request = "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n\r\n";
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
            timeval tv{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            char buf[4096];
            // Until both media lines are in, the server closes, or a read times out.
            while (reply.find("m=video") == std::string::npos || reply.find("m=audio") == std::string::npos) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                reply.append(buf, size_t(n));
            }
        }
    }
    ::close(fd);
    return reply.rfind("RTSP/1.0 200", 0) == 0 && reply.find("m=video") != std::string::npos &&
           reply.find("m=audio") != std::string::npos;
}

class VlcRtspServer {
public:
    // Serves clip (readable by nobody when run as root) from workDir, where it keeps its home.
    // latm: AAC as MP4A-LATM instead of mpeg4-generic.
    VlcRtspServer(const std::string& clip, const std::filesystem::path& workDir, bool latm)
    {
        namespace fs = std::filesystem;
        const bool root = ::geteuid() == 0;
        home_ = workDir / ("vlc-home-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        std::error_code ec;
        fs::create_directories(home_, ec);
        if (root) {
            const passwd* user = ::getpwnam("nobody");
            const group* grp = ::getgrnam("nogroup");
            if (!user || !grp || ::chown(home_.c_str(), user->pw_uid, grp->gr_gid) != 0) {
                error_ = "no user nobody to run VLC as";
                return;
            }
        }
        port_ = freeTcpPort();
        if (port_ <= 0) {
            error_ = "no free TCP port";
            return;
        }
        std::vector<std::string> argv;
        if (root)
            argv = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
        const std::string h = home_.string();
        argv.insert(argv.end(), {"env", "HOME=" + h, "XDG_CONFIG_HOME=" + h + "/.config", "XDG_CACHE_HOME=" + h + "/.cache",
                                 "XDG_DATA_HOME=" + h + "/.local/share", "cvlc", "--quiet", "--no-dbus",
                                 "--play-and-exit", "--no-loop", clip, "--sout",
                                 "#rtp{sdp=rtsp://127.0.0.1:" + std::to_string(port_) + "/" + kName +
                                     (latm ? ",mp4a-latm}" : "}")});
        process_ = std::make_unique<ChildProcess>(argv);
        if (!process_->started()) {
            error_ = "cvlc could not be started";
            return;
        }
        // The first start builds VLC's caches: give it time.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!describesBothMedia(port_, base() + "/" + kName)) {
            if (std::chrono::steady_clock::now() > end) {
                error_ = "VLC did not describe its stream on port " + std::to_string(port_);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~VlcRtspServer()
    {
        if (process_ && process_->pid() > 0)
            ::kill(process_->pid(), SIGTERM);
        process_.reset();
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
    }
    VlcRtspServer(const VlcRtspServer&) = delete;
    VlcRtspServer& operator=(const VlcRtspServer&) = delete;

    // Empty when it serves.
    const std::string& error() const { return error_; }
    std::string base() const { return "rtsp://127.0.0.1:" + std::to_string(port_); }
    static constexpr const char* kName = "x";

private:
    static int& counter()
    {
        static int n = 0;
        return n;
    }
    std::filesystem::path home_;
    int port_ = -1;
    std::unique_ptr<ChildProcess> process_;
    std::string error_;
};

} // namespace nettest
