/*
 * Runs a receive-only RTP endpoint on two non-blocking UDP sockets, with RTP on an even port and
 * RTCP on the next one. Create binds both sockets and picks a random local SSRC. PollData then
 * drains RTCP and RTP datagrams through one shared buffer, filters senders by the receive mode,
 * queues parsed RTP packets per SSRC and records sender reports and BYEs. Every RTCP interval it
 * also sends a compound receiver report to the destination. Callers walk the sources with the Goto
 * methods and take packets with GetNextPacket; Destroy sends a final BYE and clears sources, lists
 * and destination.
 */
#include "platform/rtp/RTPSession.h"

#include "platform/rtp/RTCPCompoundPacket.h"

#include "platform/log/Log.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <new>
#include <random>
#include <string>

namespace {

// Each datagram is read whole into a buffer of this size, which is at least as large as any UDP
// datagram, so none is cut short.
constexpr size_t kBufferSize = 65536;
// Caps each of readRTCP and readRTP per PollData call, so a steady flood on one socket cannot keep
// PollData from returning.
constexpr int kMaxDatagramsPerPoll = 4096;

// Appends v as four bytes, most significant first, in network order: 0x01020304 gives 01 02 03 04.
void put32(std::string& out, uint32_t v)
{
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

// Writes the RTCP length field of the packet that begins at start: its size in 32-bit words minus
// one. A receiver report with one block is 4 + 4 + 24 = 32 bytes, so 7. The packet must already be
// padded to a multiple of four bytes.
void setLength(std::string& out, size_t start)
{
    size_t words = (out.size() - start) / 4 - 1;
    out[start + 2] = static_cast<char>(words >> 8);
    out[start + 3] = static_cast<char>(words);
}

// Opens a non-blocking UDP socket bound to port on localip (host order, 0 for any address) and
// stores it in fd. Returns 0, or an RTP error code with fd left negative.
int openBound(int port, unsigned long localip, bool reuse, int& fd)
{
    // Non-blocking, so recvfrom reports EAGAIN instead of waiting when nothing is queued.
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        qCDebug(lcNet) << "RTP: no UDP socket:" << std::strerror(errno);
        return ERR_RTP_CANTCREATESOCKET;
    }
    int one = 1;
    if (reuse)
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Room for the packets that arrive while the receive loop sleeps; the kernel caps it.
    int size = 4 * 1024 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(static_cast<uint32_t>(localip));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        qCDebug(lcNet) << "RTP: cannot bind UDP port" << port << ":" << std::strerror(errno);
        ::close(fd);
        fd = -1;
        return ERR_RTP_CANTBINDSOCKET;
    }
    return 0;
}

} // namespace

RTPSession::RTPSession() = default;

RTPSession::~RTPSession()
{
    Destroy();
}

// Checks every argument before opening anything, then opens the RTP socket and after it the RTCP
// socket. If the second fails, the first is closed, so the session stays inactive (IsActive tests
// rtpSocket_).
int RTPSession::Create(int localportbase, unsigned long localip, int reuseaddr)
{
    if (IsActive())
        return ERR_RTP_CONNALREADYCREATED;
    // The base must leave room for base + 1 as the RTCP port, hence at most 65534; with the even
    // check, 2 is the smallest accepted base.
    if (localportbase <= 0 || localportbase > 65534)
        return ERR_RTP_INVALIDPORT;
    if (localportbase % 2 != 0)
        return ERR_RTP_PORTBASENOTEVEN;
    // unsigned long may be 64 bits wide; a value above 32 bits is no IPv4 address.
    if (localip > 0xFFFFFFFFul)
        return ERR_RTP_CANTBINDSOCKET;
    // Allocated before the sockets, so a failed allocation leaves nothing open.
    buffer_.reset(new (std::nothrow) uint8_t[kBufferSize]);
    if (!buffer_)
        return ERR_RTP_OUTOFMEM;
    int rc = openBound(localportbase, localip, reuseaddr != 0, rtpSocket_);
    if (rc != 0)
        return rc;
    rc = openBound(localportbase + 1, localip, reuseaddr != 0, rtcpSocket_);
    if (rc != 0) {
        ::close(rtpSocket_);
        rtpSocket_ = -1;
        return rc;
    }
    portBase_ = localportbase;
    std::random_device rd;
    ssrc_ = rd();
    // The first receiver report is due one RTCP interval after Create, not at the first poll.
    lastReport_ = std::chrono::steady_clock::now();
    return 0;
}

// The BYE must go out before the RTCP socket closes. Clearing sources_ destroys each
// RTPSourceData, which deletes the packets still queued in it. bySsrc_ is cleared with it because
// it holds raw pointers into sources_.
void RTPSession::Destroy()
{
    if (!IsActive())
        return;
    if (hasDestination_)
        sendReceiverReport(true);
    ::close(rtpSocket_);
    ::close(rtcpSocket_);
    rtpSocket_ = rtcpSocket_ = -1;
    portBase_ = 0;
    sources_.clear();
    bySsrc_.clear();
    current_ = 0;
    acceptList_.clear();
    ignoreList_.clear();
    hasDestination_ = false;
    receiveMode_ = RECEIVEMODE_ALL;
}

// The lists are kept when the mode changes; admitted only consults the list that belongs to the
// current mode.
int RTPSession::SetReceiveMode(int mode)
{
    if (mode != RECEIVEMODE_ALL && mode != RECEIVEMODE_IGNORESOME && mode != RECEIVEMODE_ACCEPTSOME)
        return ERR_RTP_INVALIDRECEIVEMODE;
    receiveMode_ = mode;
    return 0;
}

// An all-ports entry and a single-port entry for the same ip count as different and may both be
// present. All-port entries store port 0.
int RTPSession::AddToAcceptList(unsigned long ip, bool allports, int port)
{
    if (!allports && (port < 0 || port > 65535))
        return ERR_RTP_INVALIDPORT;
    for (const AddressEntry& e : acceptList_)
        if (e.ip == ip && e.allPorts == allports && (allports || e.port == port))
            return ERR_RTP_ADDRESSALREADYINLIST;
    acceptList_.push_back({static_cast<uint32_t>(ip), allports, allports ? 0 : port});
    return 0;
}

int RTPSession::AddToIgnoreList(unsigned long ip, bool allports, int port)
{
    if (!allports && (port < 0 || port > 65535))
        return ERR_RTP_INVALIDPORT;
    ignoreList_.push_back({static_cast<uint32_t>(ip), allports, allports ? 0 : port});
    return 0;
}

// Only one destination is kept, and a later call replaces it. From then on PollData sends receiver
// reports and Destroy sends a BYE.
int RTPSession::AddDestination(unsigned long ip, int portbase)
{
    if (!IsActive())
        return ERR_RTP_SESSIONNOTCREATED;
    if (portbase <= 0 || portbase > 65534)
        return ERR_RTP_INVALIDPORT;
    hasDestination_ = true;
    destIp_ = static_cast<uint32_t>(ip);
    destPort_ = portbase;
    return 0;
}

int RTPSession::JoinMulticastGroup(unsigned long mcastip)
{
    if (!IsActive())
        return ERR_RTP_SESSIONNOTCREATED;
    if ((mcastip & 0xF0000000ul) != 0xE0000000ul)
        return ERR_RTP_NOTMULTICASTADDRESS;
    ip_mreq mreq{};
    mreq.imr_multiaddr.s_addr = htonl(static_cast<uint32_t>(mcastip));
    mreq.imr_interface.s_addr = htonl(INADDR_ANY);
    // Both sockets join, so RTP and RTCP sent to the group both arrive; INADDR_ANY lets the kernel
    // choose the interface.
    for (int fd : {rtpSocket_, rtcpSocket_})
        if (setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) != 0) {
            qCDebug(lcNet) << "RTP: joining multicast group" << Qt::hex << mcastip << "failed:" << std::strerror(errno);
            return ERR_RTP_MULTICASTJOINFAILED;
        }
    return 0;
}

// ip and port are in host order, as receive passes them. In RECEIVEMODE_ALL both lists are
// ignored.
bool RTPSession::admitted(uint32_t ip, int port) const
{
    auto inList = [&](const std::vector<AddressEntry>& list) {
        for (const AddressEntry& e : list)
            if (e.ip == ip && (e.allPorts || e.port == port))
                return true;
        return false;
    };
    switch (receiveMode_) {
    case RECEIVEMODE_ACCEPTSOME:
        return inList(acceptList_);
    case RECEIVEMODE_IGNORESOME:
        return !inList(ignoreList_);
    default:
        return true;
    }
}

// Finds or makes the record of an SSRC. sources_ owns the records in order of first appearance,
// which is the order the Goto methods walk, and bySsrc_ indexes them. Once MAX_SOURCES records
// exist, a new SSRC gets null; only Destroy removes records.
RTPSourceData* RTPSession::sourceFor(uint32_t ssrc)
{
    auto it = bySsrc_.find(ssrc);
    if (it != bySsrc_.end())
        return it->second;
    if (sources_.size() >= MAX_SOURCES)
        return nullptr;
    sources_.push_back(std::make_unique<RTPSourceData>(ssrc));
    RTPSourceData* s = sources_.back().get();
    bySsrc_[ssrc] = s;
    return s;
}

// Any error other than EINTR, EAGAIN included, is reported as nothing waiting, which ends the
// caller's loop.
ssize_t RTPSession::receive(int sock)
{
    for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(sock, buffer_.get(), kBufferSize, MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return kNothing;
        }
        // The rejected datagram has already been taken off the socket, so the caller just moves on
        // to the next one.
        if (!admitted(ntohl(from.sin_addr.s_addr), ntohs(from.sin_port))) {
            ++rejected_;
            return kRejected;
        }
        return n;
    }
}

void RTPSession::readRTP()
{
    for (int i = 0; i < kMaxDatagramsPerPoll; ++i) {
        const ssize_t n = receive(rtpSocket_);
        if (n == kNothing)
            return;
        if (n == kRejected)
            continue;
        int err = 0;
        RTPPacket* p = RTPPacket::Parse(buffer_.get(), static_cast<size_t>(n), &err);
        if (!p) {
            qCDebug(lcNet) << "RTP: datagram of" << n << "bytes on port" << portBase_ << "is no RTP packet:" << err;
            ++invalid_;
            continue;
        }
        RTPSourceData* s = sourceFor(p->GetSSRC());
        // A full queue drops the new packet, not an old one; drops are counted as rejected.
        if (!s || s->packets_.size() >= MAX_WAITING_PACKETS) {
            qCDebug(lcNet) << "RTP: packet dropped on port" << portBase_ << (s ? "(queue full)" : "(too many sources)");
            delete p;
            ++rejected_;
            continue;
        }
        // ExtendSequenceNumber also counts the packet as received. Dropped packets are therefore
        // not counted and show up as lost in the reports.
        p->SetExtendedSequenceNumber(s->ExtendSequenceNumber(p->GetSequenceNumber()));
        s->packets_.push_back(p);
    }
}

void RTPSession::readRTCP()
{
    RTCPCompoundPacket compound;
    for (int i = 0; i < kMaxDatagramsPerPoll; ++i) {
        const ssize_t n = receive(rtcpSocket_);
        if (n == kNothing)
            return;
        if (n == kRejected)
            continue;
        if (compound.Parse(buffer_.get(), static_cast<size_t>(n)) != 0) {
            qCDebug(lcNet) << "RTP: datagram of" << n << "bytes on port" << portBase_ + 1 << "is no RTCP packet";
            ++invalid_;
            continue;
        }
        // A sender report can create a record for an SSRC that has sent no RTP yet. Such a source
        // has received_ 0 and is left out of receiver reports.
        auto now = std::chrono::steady_clock::now();
        for (const auto& sr : compound.senderReports) {
            RTPSourceData* s = sourceFor(sr.ssrc);
            if (!s)
                continue;
            s->srReceived_ = true;
            s->srNtpMSW_ = sr.ntpMSW;
            s->srNtpLSW_ = sr.ntpLSW;
            s->srRtpTimestamp_ = sr.rtpTimestamp;
            s->srPacketCount_ = sr.packetCount;
            s->srOctetCount_ = sr.octetCount;
            s->srArrival_ = now;
        }
        // A BYE only marks a known source; it neither creates one nor removes its queued packets.
        for (uint32_t ssrc : compound.byeSources) {
            auto it = bySsrc_.find(ssrc);
            if (it != bySsrc_.end())
                it->second->bye_ = true;
        }
    }
}

// RTCP is read before RTP, and a due report goes out after both, so it counts the packets of this
// poll. The interval runs from the last report sent, or from Create.
int RTPSession::PollData()
{
    if (!IsActive())
        return ERR_RTP_SESSIONNOTCREATED;
    readRTCP();
    readRTP();
    if (hasDestination_) {
        auto now = std::chrono::steady_clock::now();
        if (now - lastReport_ >= rtcpInterval_) {
            lastReport_ = now;
            sendReceiverReport(false);
        }
    }
    return 0;
}

// Builds one compound RTCP datagram and sends it to the destination's base port + 1. It holds a
// receiver report (type 201) with up to 31 blocks, an SDES (type 202) with the CNAME, and a BYE
// (type 203) when withBye is set.
void RTPSession::sendReceiverReport(bool withBye)
{
    std::string out;
    auto now = std::chrono::steady_clock::now();
    size_t start = out.size();
    int count = 0;
    out.append(4, '\0');
    put32(out, ssrc_);
    for (auto& s : sources_) {
        // The count field has five bits, so at most 31 blocks; any further sources are left out of
        // this report.
        if (count == 31)
            break;
        if (s->received_ == 0)
            continue;
        ++count;
        uint32_t highest = s->GetExtendedHighestSequenceNumber();
        // Example: base 100 and highest 199 give expected 100; with 95 received, lost is 5. Say
        // the previous report saw 50 expected and 48 received. The intervals are then 50 and 47,
        // so 3 were lost, and fraction = (3 << 8) / 50 = 15, meaning 15/256.
        int64_t expected = int64_t(highest) - int64_t(s->baseSeq_) + 1;
        int64_t lost = expected - int64_t(s->received_);
        int64_t expectedInterval = expected - int64_t(s->expectedPrior_);
        int64_t receivedInterval = int64_t(s->received_) - int64_t(s->receivedPrior_);
        int64_t lostInterval = expectedInterval - receivedInterval;
        s->expectedPrior_ = static_cast<uint32_t>(expected);
        s->receivedPrior_ = s->received_;
        // No loss, or a negative interval caused by duplicates, gives fraction 0.
        uint32_t fraction = (expectedInterval <= 0 || lostInterval <= 0)
                                ? 0
                                : static_cast<uint32_t>((lostInterval << 8) / expectedInterval);
        // Cumulative loss is a signed 24-bit field, so it is clamped to that range before masking;
        // duplicates can make it negative.
        if (lost > 0x7FFFFF)
            lost = 0x7FFFFF;
        if (lost < -0x800000)
            lost = -0x800000;
        uint32_t lsr = 0, dlsr = 0;
        if (s->srReceived_) {
            // LSR is the middle 32 bits of the last sender report's NTP timestamp. DLSR is the
            // time since that report arrived, in units of 1/65536 s: 0.5 s = 500000 us gives
            // 32768.
            lsr = (s->srNtpMSW_ << 16) | (s->srNtpLSW_ >> 16);
            auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - s->srArrival_).count();
            dlsr = static_cast<uint32_t>((uint64_t(us) * 65536) / 1000000);
        }
        put32(out, s->ssrc_);
        put32(out, (std::min<uint32_t>(fraction, 255) << 24) | (static_cast<uint32_t>(lost) & 0xFFFFFF));
        put32(out, highest);
        put32(out, 0);   // jitter: arrival times are not kept
        put32(out, lsr);
        put32(out, dlsr);
    }
    // Version 2 in the top two bits plus the block count. The count is only known after the loop,
    // which is why placeholder bytes were written first.
    out[start] = static_cast<char>(0x80 | count);
    out[start + 1] = static_cast<char>(201);
    setLength(out, start);

    // SDES with the CNAME every compound packet must carry.
    static const char cname[] = "vistrel@localhost";
    start = out.size();
    out.push_back(static_cast<char>(0x81));
    out.push_back(static_cast<char>(202));
    out.append(2, '\0');
    put32(out, ssrc_);
    // Item type 1 (CNAME), then its length and text, then a zero byte that ends the item list. The
    // padding after it keeps the packet a multiple of four bytes long.
    out.push_back(1);
    out.push_back(static_cast<char>(sizeof cname - 1));
    out.append(cname, sizeof cname - 1);
    out.push_back(0);
    while (out.size() % 4)
        out.push_back(0);
    setLength(out, start);

    if (withBye) {
        start = out.size();
        out.push_back(static_cast<char>(0x81));
        out.push_back(static_cast<char>(203));
        out.append(2, '\0');
        put32(out, ssrc_);
        setLength(out, start);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(destPort_ + 1));
    to.sin_addr.s_addr = htonl(destIp_);
    if (::sendto(rtcpSocket_, out.data(), out.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
        qCDebug(lcNet) << "RTP: receiver report to port" << destPort_ + 1 << "not sent:" << std::strerror(errno);
}

// Setting current_ to sources_.size() means no source is current; GetCurrentSourceInfo and
// GetNextPacket then return null.
bool RTPSession::GotoFirstSourceWithData()
{
    for (size_t i = 0; i < sources_.size(); ++i) {
        if (sources_[i]->HasData()) {
            current_ = i;
            return true;
        }
    }
    current_ = sources_.size();
    return false;
}

bool RTPSession::GotoNextSourceWithData()
{
    // The search starts after the current source. When current_ is already at the end, current_ +
    // 1 exceeds the size and nothing is found.
    for (size_t i = current_ + 1; i < sources_.size(); ++i) {
        if (sources_[i]->HasData()) {
            current_ = i;
            return true;
        }
    }
    current_ = sources_.size();
    return false;
}

RTPSourceData* RTPSession::GetCurrentSourceInfo()
{
    return current_ < sources_.size() ? sources_[current_].get() : nullptr;
}

// Ownership of the packet passes to the caller. The source stays current, so the caller can repeat
// until null and then move on.
RTPPacket* RTPSession::GetNextPacket()
{
    RTPSourceData* s = GetCurrentSourceInfo();
    if (!s || s->packets_.empty())
        return nullptr;
    RTPPacket* p = s->packets_.front();
    s->packets_.pop_front();
    return p;
}
