#include "AlbumFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A small HTTP server on loopback: answers each request with the text a handler gives, or
// keeps the connection silent when the handler gives nothing.
class LocalHttpServer {
public:
    explicit LocalHttpServer(std::function<std::string(const std::string& requestLine)> handler)
        : handler_(std::move(handler)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 8);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~LocalHttpServer() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    int port() const { return port_; }
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    void run() {
        while (!stop_) {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0)
                return;
            std::string req;
            char buf[4096];
            while (req.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                req.append(buf, static_cast<size_t>(n));
            }
            const std::string line = req.substr(0, req.find("\r\n"));
            {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(line);
            }
            const std::string reply = handler_(line);
            if (reply.empty()) {
                // Silent peer: hold the connection until the client gives up.
                while (!stop_ && ::recv(c, buf, sizeof buf, 0) > 0) {}
            } else {
                ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
            ::close(c);
        }
    }

    std::function<std::string(const std::string&)> handler_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

std::string http(const std::string& status, const std::string& body, const std::string& extra = {}) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n" + extra + "Connection: close\r\n\r\n" + body;
}

// The real transfer control, recording what reaches the window and whether a network callback
// is running at the moment (to catch anything that runs nested inside one).
class ObservedTransfer : public sys::InternetTransfer {
public:
    explicit ObservedTransfer(int timeoutMs) : real(timeoutMs) {}
    sys::QtInternetTransfer real;
    std::vector<int> states;
    int callbacks = 0;          // handler calls that reached the window
    bool insideCallback = false;
    void execute(const QString& url, const QString& op, QObject* context, std::function<void(int)> onState) override {
        real.execute(url, op, context, [this, onState](int state) {
            states.push_back(state);
            run([&] { onState(state); });
        });
    }
    void openUrl(const QString& url, QObject* context, std::function<void(const Reply&)> onReply) override {
        real.openUrl(url, context, [this, onReply](const Reply& r) { run([&] { onReply(r); }); });
    }
    // The check is over once the request has answered and no fetch is left running.
    bool finished() const {
        return std::any_of(states.begin(), states.end(), [](int s) { return s != Connecting; }) && real.pending() == 0;
    }

private:
    template <class F> void run(F f) {
        ++callbacks;
        insideCallback = true;
        f();
        insideCallback = false;
    }
};

// Runs the event loop until a condition holds; the limit only ends a broken run.
template <class F> bool waitFor(F done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class VersionCheckTest : public AlbumFixture {
protected:
    // Points the window at the server and starts it; the check then runs in the background.
    Form1& launch(int port, int timeoutMs = 5000) {
        transfer = std::make_unique<ObservedTransfer>(timeoutMs);
        internet = transfer.get();
        registry->write("HKEY_CURRENT_USER\\SOFTWARE\\Kelvo\\zu", "VersionServer",
                        QString("http://127.0.0.1:%1/").arg(port));
        writePicture("JPG/1/a.png", 8, 8, qRgb(0, 0, 0));
        return start();
    }
    Form1& check(int port, int timeoutMs = 5000) {
        Form1& f = launch(port, timeoutMs);
        EXPECT_TRUE(waitFor([this] { return transfer->finished(); }));
        return f;
    }
    void expectLatest(Form1& f) {
        EXPECT_EQ(f.ver.Caption(), "现在是最新版本");
        EXPECT_FALSE(f.ver.Opaque());
    }
    std::unique_ptr<ObservedTransfer> transfer;
};

TEST_F(VersionCheckTest, NewerVersionChangesTheLabel) {
    LocalHttpServer server([](const std::string&) { return http("200 OK", "3.2\r\n"); });
    Form1& f = check(server.port());
    EXPECT_EQ(f.ver.Caption(), "发现新版本，建议升级>>>>");
    EXPECT_EQ(f.ver.ForeColor(), qRgb(255, 99, 99));
    EXPECT_EQ(f.ver.BackColor(), qRgb(222, 222, 222));
    EXPECT_TRUE(f.ver.Opaque());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].rfind("POST /mysoft/qx/ver.asp?t=", 0), 0u);
    EXPECT_EQ(requests[1].rfind("GET /mysoft/qx/ver.asp?t=", 0), 0u);
    EXPECT_EQ(requests[2].rfind("GET /mysoft/qx/ver.asp?t=", 0), 0u);
    // The time stamp is percent-encoded: no blank splits the request line.
    const std::string stamp = requests[0].substr(std::string("POST /mysoft/qx/ver.asp?t=").size());
    EXPECT_EQ(stamp.find(' '), stamp.rfind(' '));
    EXPECT_NE(stamp.find("%20"), std::string::npos);
    EXPECT_NE(stamp.find("%3A"), std::string::npos);
}

TEST_F(VersionCheckTest, PublishedDocumentsThatAreNotNewerLeaveTheLabel) {
    for (const char* body : {"3.1", "3.10", "3", "<html>3.5</html>", ""}) {
        SCOPED_TRACE(body);
        LocalHttpServer server([body](const std::string&) { return http("200 OK", body); });
        Form1& f = check(server.port());
        expectLatest(f);
        EXPECT_EQ(server.requests().size(), 3u);
    }
    LocalHttpServer beta([](const std::string&) { return http("200 OK", "4.0 beta"); });
    EXPECT_EQ(check(beta.port()).ver.Caption(), "发现新版本，建议升级>>>>");
}

TEST_F(VersionCheckTest, AnyHeaderWith404StopsTheCheck) {
    const std::string replies[] = {http("404 Not Found", "3.2"), http("200 OK", "3.2", "X-Request: 7404\r\n")};
    for (const std::string& reply : replies) {
        LocalHttpServer server([reply](const std::string&) { return reply; });
        Form1& f = check(server.port());
        expectLatest(f);
        EXPECT_EQ(server.requests().size(), 2u);   // the version document is never fetched
    }
}

TEST_F(VersionCheckTest, NoServerLeavesTheLabelAndTheWindowWorking) {
    int port;
    {
        LocalHttpServer gone([](const std::string&) { return std::string(); });
        port = gone.port();
    }
    Form1& f = check(port);
    expectLatest(f);
    EXPECT_EQ(transfer->states.back(), sys::InternetTransfer::Error);
    EXPECT_TRUE(f.Timer2.Running());
}

TEST_F(VersionCheckTest, SilentServerTimesOut) {
    std::atomic<int> calls{0};
    LocalHttpServer server([&calls](const std::string&) {
        // The request completes; the fetches that follow get no answer.
        return calls++ == 0 ? http("200 OK", "3.2") : std::string();
    });
    Form1& f = check(server.port(), 400);
    expectLatest(f);
    EXPECT_EQ(server.requests().size(), 2u);
}

// A server that holds back its answer to one request until the test lets it go.
class HeldAnswer {
public:
    explicit HeldAnswer(int heldRequest) : held_(heldRequest) {}
    std::string answer(const std::string&) {
        if (++count_ == held_) {
            std::unique_lock<std::mutex> lock(mutex_);
            released_.wait(lock, [this] { return free_; });
        }
        return http("200 OK", "3.2");
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            free_ = true;
        }
        released_.notify_all();
    }

private:
    const int held_;
    std::atomic<int> count_{0};
    std::mutex mutex_;
    std::condition_variable released_;
    bool free_ = false;
};

// Lets a held answer go when the test ends, however it ends, so the server can stop.
struct ReleaseOnExit {
    HeldAnswer& answer;
    ~ReleaseOnExit() { answer.release(); }
};

TEST_F(VersionCheckTest, ClosingTheWindowWhileAStepIsPendingEndsTheCheckQuietly) {
    // Held at the request, at the fetch of its headers, and at the fetch of the published version.
    for (int held : {1, 2, 3}) {
        SCOPED_TRACE(held);
        HeldAnswer answer(held);
        LocalHttpServer server([&answer](const std::string& line) { return answer.answer(line); });
        const ReleaseOnExit guard{answer};
        launch(server.port());
        ASSERT_TRUE(waitFor([&] { return server.requests().size() == static_cast<size_t>(held); }));
        const int callbacksBefore = transfer->callbacks;

        form.reset();
        answer.release();
        ASSERT_TRUE(waitFor([&] { return transfer->real.pending() == 0; }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // Nothing reached the gone window, and the check asked for nothing more.
        EXPECT_EQ(transfer->callbacks, callbacksBefore);
        EXPECT_EQ(server.requests().size(), static_cast<size_t>(held));
        transfer.reset();
        internet = &offline;
    }
}

TEST_F(VersionCheckTest, SlideshowTicksRunBetweenTheStepsNeverInsideThem) {
    // The fetch of the headers is answered only once the slideshow has ticked twice meanwhile,
    // so the check cannot end without ticks; none of them may run nested in a network callback.
    HeldAnswer answer(2);
    LocalHttpServer server([&answer](const std::string& line) { return answer.answer(line); });
    const ReleaseOnExit guard{answer};
    Form1& f = launch(server.port());
    f.fff[6].setText("无");
    int ticks = 0, ticksInsideCallback = 0;
    const std::function<void()> tick = f.Timer2.Tick;
    f.Timer2.Tick = [&] {
        if (transfer->insideCallback)
            ++ticksInsideCallback;
        if (++ticks == 2)
            answer.release();
        tick();
    };
    f.Timer2.setInterval(5);
    ASSERT_TRUE(f.Timer2.Running());

    ASSERT_TRUE(waitFor([this] { return transfer->finished(); }));
    EXPECT_GE(ticks, 2);
    EXPECT_EQ(ticksInsideCallback, 0);
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(f.ver.Caption(), "发现新版本，建议升级>>>>");
}

} // namespace
