// The session's mutex seen from its owner. The owner's callbacks move elements into real
// stream pins under the owner's own lock, as the network source does, while the owner's other
// thread holds that lock and calls back into the session. The session must call nobody while it
// holds its mutex, or this deadlocks; and the held packets keep one lock whoever touches them.
#include "player/net/CStreamSession.h"
#include "platform/pipexa/CInStrmPin.h"
#include "tests/platform/rtp/UdpTestPeer.h"

#include <gtest/gtest.h>

#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

using nettest::Bytes;
using nettest::rtpPacket;
using namespace std::chrono_literals;

constexpr uint32_t kSsrc = 0x5151;

// A deadlock would hang the run: past the limit the process ends with a failure instead.
class Watchdog {
public:
    Watchdog(std::string what, std::chrono::seconds limit) : what_(std::move(what)), limit_(limit)
    {
        thread_ = std::thread([this] {
            std::unique_lock<std::mutex> l(m_);
            if (!cv_.wait_for(l, limit_, [this] { return done_; })) {
                std::fprintf(stderr, "[  FAILED  ] %s: no progress in %lld s, the threads are deadlocked\n",
                             what_.c_str(), static_cast<long long>(limit_.count()));
                std::fflush(stderr);
                std::_Exit(1);
            }
        });
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> l(m_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

private:
    std::string what_;
    std::chrono::seconds limit_;
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

// Where the receive thread meets the owner's thread, and what the owner's thread calls then.
enum class Step { None, Alloc, Data, Frame };
enum class Call { ResetCounters, Play, FreeHeld };

// The network source's side: elements from the pins' allocator, finished frames into the video
// input pin under the source's lock.
struct NetOwner {
    ~NetOwner()
    {
        CStreamSession::destroyInstance(session);   // stops the receive thread first
        CInStrmPin::destroyInstance(&pin);
    }

    static void onAlloc(CRtpFrame* frame, uint32_t size, void* user)
    {
        auto* self = static_cast<NetOwner*>(user);
        CBufferElem* elem = nullptr;
        CIOStrmPin::allocateBufferElem(&elem, static_cast<int>(size));
        frame->element = elem;
        if (self->callBackIn)
            self->session->resetCounters();
        if (self->step == Step::Alloc)
            self->meet();
    }
    static void onData(CBufferElem* element, uint8_t** data, void* user)
    {
        auto* self = static_cast<NetOwner*>(user);
        unsigned char* bytes = nullptr;
        CIOStrmPin::getData(element, &bytes, nullptr);
        *data = bytes;
        if (self->step == Step::Data)
            self->meet();
    }
    static void onFrame(CRtpFrame* frame, void* user)
    {
        auto* self = static_cast<NetOwner*>(user);
        if (self->step == Step::Frame)
            self->meet();
        CBufferElem* elem = frame->element;
        if (frame->discontinuity) {
            CIOStrmPin::freeBufferElem(&elem);
        } else {
            std::lock_guard<std::mutex> g(self->lock);
            self->pin->put(elem);
        }
        delete frame;
    }
    static void onRelease(CBufferElem* element, void*) { CIOStrmPin::freeBufferElem(&element); }

    // Receive thread, first frame only: let the owner's thread take its lock, then wait for
    // that lock as a source putting a unit into its pin does.
    void meet()
    {
        if (!armed.exchange(false))
            return;
        {
            std::lock_guard<std::mutex> l(meetMutex);
            go = true;
        }
        meetCv.notify_all();
        {
            std::unique_lock<std::mutex> l(meetMutex);
            meetCv.wait(l, [this] { return holding; });
        }
        std::lock_guard<std::mutex> g(lock);
        (void)pin->getCount();
    }

    // The owner's thread: under its own lock, call into the session.
    void ownerThread(Call call)
    {
        {
            std::unique_lock<std::mutex> l(meetMutex);
            meetCv.wait(l, [this] { return go; });
        }
        std::lock_guard<std::mutex> g(lock);
        {
            std::lock_guard<std::mutex> l(meetMutex);
            holding = true;
        }
        meetCv.notify_all();
        switch (call) {
        case Call::ResetCounters:
            session->resetCounters();
            break;
        case Call::Play:
            session->play();
            break;
        case Call::FreeHeld:
            session->freeHeldPackets(record);
            break;
        }
    }

    // SDP-only session with one video medium on a free port pair, playing.
    void start()
    {
        port = nettest::freeEvenPortPair(1);
        ASSERT_GT(port, 0);
        pin = CInStrmPin::createInstance(1024);
        ASSERT_NE(pin, nullptr);
        std::string sdp = "buff://v=0\r\nc=IN IP4 127.0.0.1\r\nm=video " + std::to_string(port) +
                          " RTP/AVP 96\r\na=rtpmap:96 MP4V-ES/90000\r\na=fmtp:96 config=000001B0\r\n";
        ASSERT_EQ(CStreamSession::createInstance(&session, nullptr, onAlloc, onData, this), 0);
        session->setReleaseCallback(onRelease);
        ASSERT_EQ(session->openSdp(sdp.c_str(), 0), 0);
        CMediaNode* node = nullptr;
        session->getMediaList(&node);
        ASSERT_NE(node, nullptr);
        video = node;
        video->setFrameCallback(onFrame);
        ASSERT_EQ(session->addStream(video), 0);
        record = video->stream;
        ASSERT_EQ(session->setup(nullptr), 0);
        ASSERT_EQ(session->play(), 0);
    }
    void send(uint16_t seq, bool marker, const Bytes& payload)
    {
        ASSERT_TRUE(sender.send(rtpPacket(96, seq, 9000u * seq, kSsrc, marker, payload), port, INADDR_LOOPBACK));
    }
    // The units waiting in the pin, oldest first.
    std::vector<Bytes> takeUnits()
    {
        std::vector<Bytes> units;
        std::lock_guard<std::mutex> g(lock);
        while (CBufferElem* e = pin->take()) {
            unsigned char* d = nullptr;
            int n = 0;
            CIOStrmPin::getData(e, &d, &n);
            units.emplace_back(d, d + n);
            CIOStrmPin::freeBufferElem(&e);
        }
        return units;
    }
    int waiting()
    {
        std::lock_guard<std::mutex> g(lock);
        return pin->getCount();
    }

    Step step = Step::None;
    std::atomic<bool> callBackIn{false};   // the allocation callback resets the counters itself
    std::atomic<bool> armed{true};
    std::mutex meetMutex;
    std::condition_variable meetCv;
    bool go = false;
    bool holding = false;

    std::mutex lock;   // the source's lock around its pin
    CInStrmPin* pin = nullptr;
    CStreamSession* session = nullptr;
    CMediaNode* video = nullptr;
    CStreamRecord* record = nullptr;
    nettest::UdpSender sender;
    int port = 0;
};

struct MeetCase {
    const char* name;
    Step step;
    Call call;
};

// The frame callback always ran outside the mutex; the allocation and data callbacks must too.
TEST(SessionLock, CallbacksRunOutsideTheMutexWhileTheOwnerCallsIn)
{
    const MeetCase cases[] = {
        {"allocation callback waits while the owner resets the counters", Step::Alloc, Call::ResetCounters},
        {"allocation callback waits while the owner plays", Step::Alloc, Call::Play},
        {"allocation callback waits while the owner frees held packets", Step::Alloc, Call::FreeHeld},
        {"data callback waits while the owner resets the counters", Step::Data, Call::ResetCounters},
        {"data callback waits while the owner plays", Step::Data, Call::Play},
        {"data callback waits while the owner frees held packets", Step::Data, Call::FreeHeld},
        {"frame callback waits while the owner resets the counters", Step::Frame, Call::ResetCounters},
        {"frame callback waits while the owner plays", Step::Frame, Call::Play},
        {"frame callback waits while the owner frees held packets", Step::Frame, Call::FreeHeld},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Watchdog dog(c.name, 30s);
        NetOwner owner;
        owner.step = c.step;
        owner.start();
        ASSERT_FALSE(HasFatalFailure());
        std::thread other([&] { owner.ownerThread(c.call); });
        owner.send(10, false, {1, 2});
        owner.send(11, false, {3});
        owner.send(12, true, {4});
        other.join();   // returns once the owner's call went through the session's mutex
        owner.send(13, true, {5});
        ASSERT_TRUE(nettest::waitFor([&] { return owner.waiting() == 2; }, 60000));
        EXPECT_EQ(owner.takeUnits(), (std::vector<Bytes>{{1, 2, 3, 4}, {5}}));
        EXPECT_EQ(owner.video->getLostCount(), 0);
    }
}

// A callback may call the session on the receive thread itself.
TEST(SessionLock, CallbackMayCallTheSessionOnTheReceiveThread)
{
    Watchdog dog("callback calling the session", 30s);
    NetOwner owner;
    owner.callBackIn = true;
    owner.start();
    ASSERT_FALSE(HasFatalFailure());
    owner.send(20, false, {7});
    owner.send(21, true, {8});
    ASSERT_TRUE(nettest::waitFor([&] { return owner.waiting() == 1; }, 60000));
    EXPECT_EQ(owner.takeUnits(), (std::vector<Bytes>{{7, 8}}));
    EXPECT_EQ(owner.video->getRecvCount(), 0);   // the callback's reset came after packet 21 was counted
}

// The held packets have one lock: the owner's thread may free them or build a frame from them
// while the receive thread collects the next ones. (A race here is what the thread sanitizer
// build reports.)
TEST(SessionLock, HeldPacketsHaveOneLockOnEveryPath)
{
    Watchdog dog("held packets", 30s);
    NetOwner owner;
    owner.start();
    ASSERT_FALSE(HasFatalFailure());

    owner.send(10, false, {1});
    owner.send(11, false, {2});
    ASSERT_TRUE(nettest::waitFor([&] { return owner.video->getRecvCount() == 2; }, 60000));
    owner.session->freeHeldPackets(owner.record);
    owner.send(12, true, {3});   // the next in sequence: a frame of its own packet only
    ASSERT_TRUE(nettest::waitFor([&] { return owner.waiting() == 1; }, 60000));
    EXPECT_EQ(owner.takeUnits(), (std::vector<Bytes>{{3}}));

    owner.send(13, false, {4, 5});
    owner.send(14, false, {6});
    ASSERT_TRUE(nettest::waitFor([&] { return owner.video->getRecvCount() == 5; }, 60000));
    auto* frame = new CRtpFrame;
    ASSERT_EQ(owner.session->buildFrameFromHeld(frame, owner.record), 0);
    NetOwner::onFrame(frame, &owner);   // the frame callback takes it over, on this thread
    EXPECT_EQ(owner.takeUnits(), (std::vector<Bytes>{{4, 5, 6}}));
    CRtpFrame none;
    EXPECT_EQ(owner.session->buildFrameFromHeld(&none, owner.record), STREAM_ERR_BAD_ARGUMENT);

    owner.send(15, true, {7});
    ASSERT_TRUE(nettest::waitFor([&] { return owner.waiting() == 1; }, 60000));
    EXPECT_EQ(owner.takeUnits(), (std::vector<Bytes>{{7}}));
    EXPECT_EQ(owner.video->getLostCount(), 0);
}

} // namespace
