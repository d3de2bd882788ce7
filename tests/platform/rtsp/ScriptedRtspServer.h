/*
 * Runs a one-thread TCP server whose answers each test scripts through a Responder callback. The
 * constructor binds to port 0 so the kernel picks the port, reads the port back and starts serve
 * on a thread. serve accepts connections one at a time, and handle reads each one until it ends.
 * Requests are split at the blank line, recorded under mutex_ for the test thread to copy through
 * requests(), and answered with the responder's text. Both loops wake every 50 ms to check
 * running_, which the destructor clears before joining.
 */
#pragma once
// An RTSP server for tests: listens on an ephemeral loopback port, records every request
// and answers each with what the test's responder returns (an empty answer closes the
// connection without replying).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

class ScriptedRtspServer {
public:
    using Responder = std::function<std::string(const std::string& request, int index)>;

    explicit ScriptedRtspServer(Responder responder) : responder_(std::move(responder))
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 4);
        socklen_t len = sizeof a;
        // Reads back the port the kernel assigned to the port-0 bind.
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // The thread starts last, after port_ is set and listen_ is listening.
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedRtspServer()
    {
        // serve and handle see running_ go false within one 50 ms poll, so join returns even while
        // a client keeps its connection open.
        running_ = false;
        thread_.join();
        ::close(listen_);
    }
    ScriptedRtspServer(const ScriptedRtspServer&) = delete;
    ScriptedRtspServer& operator=(const ScriptedRtspServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const
    {
        return "rtsp://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::vector<std::string> requests() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    // Connections that the client closed (or that ended) so far.
    int closedConnections() const { return closed_.load(); }
    // Set true to end connections with a reset after the next answer.
    std::atomic<bool> resetAfterAnswer{false};

    static std::string cseqOf(const std::string& request)
    {
        // Example: a request with CSeq: 12 yields "12". A request with no CSeq yields "0".
        size_t p = request.find("CSeq: ");
        if (p == std::string::npos)
            return "0";
        size_t e = request.find("\r\n", p);
        return request.substr(p + 6, e - p - 6);
    }
    // Returns the whole request when it holds no space.
    static std::string methodOf(const std::string& request) { return request.substr(0, request.find(' ')); }
    static std::string reply(const std::string& request, const std::string& status, const std::string& headers = "",
                             const std::string& body = "")
    {
        // Each header in headers must end in CRLF. Content-Length is added only for a non-empty
        // body. For example, status 200 OK for CSeq 3 with nothing else gives the status line, the
        // CSeq line and a blank line.
        std::string r = "RTSP/1.0 " + status + "\r\nCSeq: " + cseqOf(request) + "\r\n" + headers;
        if (!body.empty())
            r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        return r + "\r\n" + body;
    }

private:
    void serve()
    {
        while (running_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            // Connections are served in turn: a second client waits in the listen backlog of 4
            // until handle returns.
            int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            handle(c);
        }
    }
    void handle(int c)
    {
        std::string buffer;
        bool open = true;
        while (running_ && open) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char tmp[4096];
            ssize_t n = ::recv(c, tmp, sizeof tmp, 0);
            if (n <= 0)
                break;
            // Bytes accumulate across recv calls, so a request split over several reads and
            // several requests in one read are both handled.
            buffer.append(tmp, static_cast<size_t>(n));
            size_t end;
            while ((end = buffer.find("\r\n\r\n")) != std::string::npos) {
                // A request ends at the first blank line. Request bodies are not separated out by
                // Content-Length.
                std::string request = buffer.substr(0, end + 4);
                buffer.erase(0, end + 4);
                int index;
                {
                    // The request is recorded before the responder runs, so requests() shows it
                    // even when the answer closes the connection.
                    std::lock_guard<std::mutex> lock(mutex_);
                    requests_.push_back(request);
                    // index counts requests across all connections this server has seen, starting
                    // at 0.
                    index = static_cast<int>(requests_.size()) - 1;
                }
                std::string answer = responder_(request, index);
                if (answer.empty()) {
                    open = false;
                    break;
                }
                ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
                if (resetAfterAnswer) {
                    // A linger with zero timeout makes the close below send a reset instead of a
                    // normal shutdown.
                    linger l{1, 0};
                    setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
                    open = false;
                    break;
                }
            }
        }
        ::close(c);
        // Incremented only after close, so a nonzero closedConnections means the socket is already
        // shut on the server side.
        ++closed_;
    }

    // Called on the server thread, so whatever a responder captures is touched from that thread.
    Responder responder_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> running_{true};
    std::atomic<int> closed_{0};
    // Guards requests_. It is mutable so the const requests() can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

} // namespace nettest
