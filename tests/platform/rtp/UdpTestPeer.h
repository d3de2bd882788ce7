/*
 * Gives RTP tests loopback plumbing. freeEvenPortPair draws random candidates and checks each with
 * udpPortFree, which binds and closes a throwaway socket, so a port is only known to be free at
 * that moment. rtpPacket and rtcpSenderReport write their header fields through put16 and put32.
 * UdpSender owns one socket for sending, and waitFor is the bounded polling loop tests use to wait
 * for traffic.
 */
#pragma once
// Loopback helpers for tests that talk RTP/RTCP: free port pairs, crafted packets and a sender.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

using Bytes = std::vector<uint8_t>;

inline bool udpPortFree(int port)
{
    // Also returns false when no socket can be made, so that port is treated as taken.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    // The address is zeroed, so the bind covers all local addresses on that port.
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// An even port whose pair is free now, away from the fixed ports 40000-40199 that some tests use.
inline int freeEvenPortPair(int pairs = 1)
{
    // Seeded once per process; later calls continue the same sequence.
    static std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> pick(10000, 29999);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // Doubling the pick gives even ports from 20000 to 59998.
        int p = pick(rng) * 2;
        if (p >= 40000 && p < 40200)
            continue;
        bool ok = true;
        // All 2 * pairs consecutive ports from p must bind; with pairs = 1, that is p and p + 1.
        for (int i = 0; i < 2 * pairs && ok; ++i)
            ok = udpPortFree(p + i);
        if (ok)
            return p;
    }
    return -1;
}

inline void put16(Bytes& b, uint32_t v)
{
    // Most significant byte first, as network order requires. Only the low 16 bits of v are
    // written.
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

inline void put32(Bytes& b, uint32_t v)
{
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}

inline Bytes rtpPacket(uint8_t pt, uint16_t seq, uint32_t ts, uint32_t ssrc, bool marker, const Bytes& payload)
{
    Bytes b;
    // 0x80 sets only the version bits, so there are no CSRCs, padding or extension, and the header
    // is 12 bytes before the payload.
    b.push_back(0x80);
    // Example: marker true with pt 96 gives 0x80 | 0x60 = 0xE0. pt is masked to 7 bits, so it
    // cannot set the marker bit.
    b.push_back(uint8_t((marker ? 0x80 : 0) | (pt & 0x7F)));
    put16(b, seq);
    put32(b, ts);
    put32(b, ssrc);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

inline Bytes rtcpSenderReport(uint32_t ssrc, uint32_t ntpSec, uint32_t ntpFrac, uint32_t rtpTs)
{
    // Length 6 counts 32-bit words minus one, giving 7 words: the 4-byte header plus the six
    // 4-byte fields that follow.
    Bytes b{0x80, 200, 0, 6};
    put32(b, ssrc);
    put32(b, ntpSec);
    put32(b, ntpFrac);
    put32(b, rtpTs);
    // The last two words are the sender's packet count and octet count.
    put32(b, 10);
    put32(b, 1000);
    return b;
}

class UdpSender {
public:
    UdpSender()
    {
        // fd_ stays -1 if socket creation fails.
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    }
    ~UdpSender()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Not copyable, because the destructor closes the descriptor.
    UdpSender(const UdpSender&) = delete;
    UdpSender& operator=(const UdpSender&) = delete;

    // Binds the sending socket (for tests that need a known source port).
    bool bindTo(int port, uint32_t ip = INADDR_LOOPBACK)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(ip);
        return ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    bool send(const Bytes& b, int port, uint32_t ip = INADDR_LOOPBACK)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(ip);
        // Returns true only when the whole datagram was sent. MSG_NOSIGNAL keeps a send error from
        // raising SIGPIPE.
        return ::sendto(fd_, b.data(), b.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
               static_cast<ssize_t>(b.size());
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// Polls cond every 5 ms for up to ms milliseconds.
template <class F> bool waitFor(F cond, int ms = 5000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last check after the deadline, so a condition met during the final sleep still counts.
    return cond();
}

} // namespace nettest
