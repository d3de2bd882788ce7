#pragma once
#include "platform/rtp/RTPErrors.h"
#include "platform/rtp/RTPPacket.h"
#include "platform/rtp/RTPSourceData.h"

#include <chrono>
#include <cstdint>
#include <sys/types.h>
#include <memory>
#include <unordered_map>
#include <vector>

#define RECEIVEMODE_ALL 0
#define RECEIVEMODE_IGNORESOME 1
#define RECEIVEMODE_ACCEPTSOME 2

// A receiving RTP session on an even/odd UDP port pair (RTP on the even port, RTCP on
// the next). Addresses are IPv4 in host byte order. Nothing here blocks: PollData reads
// whatever waits in the two sockets, and sends a receiver report to the destination's
// RTCP port every RTCP interval.
//
// Threads. No lock: one thread at a time. The streaming session sets it up on its owner's
// thread, hands it to the receive thread (thread start orders the two) and destroys it after
// joining that thread. Its owner frees it; packets taken out belong to the taker.
class RTPSession {
public:
    RTPSession();
    ~RTPSession();
    RTPSession(const RTPSession&) = delete;
    RTPSession& operator=(const RTPSession&) = delete;

    // Binds localportbase and localportbase + 1 on localip (0: any address), with
    // SO_REUSEADDR when reuseaddr is non-zero; ERR_RTP_CANTBINDSOCKET when a port is in use.
    int Create(int localportbase, unsigned long localip = 0, int reuseaddr = 0);
    // Sends a BYE to the destination (when there is one), closes the sockets and drops every source.
    void Destroy();
    bool IsActive() const { return rtpSocket_ >= 0; }
    int GetLocalPortBase() const { return portBase_; }
    uint32_t GetLocalSSRC() const { return ssrc_; }

    int SetReceiveMode(int mode);
    // allports: every port of ip; otherwise only datagrams sent from (ip, port).
    int AddToAcceptList(unsigned long ip, bool allports, int port);
    int AddToIgnoreList(unsigned long ip, bool allports, int port);
    // Receiver reports and the BYE go to ip, portbase + 1.
    int AddDestination(unsigned long ip, int portbase);
    int JoinMulticastGroup(unsigned long mcastip);
    void SetRTCPInterval(std::chrono::milliseconds interval) { rtcpInterval_ = interval; }

    int PollData();

    bool GotoFirstSourceWithData();
    bool GotoNextSourceWithData();
    RTPSourceData* GetCurrentSourceInfo();
    // The oldest waiting packet of the current source, or null; the caller deletes it.
    RTPPacket* GetNextPacket();

    // Datagrams dropped: not on the accept list, or not well formed.
    uint64_t GetRejectedCount() const { return rejected_; }
    uint64_t GetInvalidCount() const { return invalid_; }

    static constexpr size_t MAX_SOURCES = 64;
    static constexpr size_t MAX_WAITING_PACKETS = 16384;

private:
    struct AddressEntry {
        uint32_t ip;
        bool allPorts;
        int port;
    };
    bool admitted(uint32_t ip, int port) const;
    RTPSourceData* sourceFor(uint32_t ssrc);
    // The next datagram on a socket into the buffer: its size, kRejected when its sender is not
    // admitted (counted), kNothing when none waits.
    static constexpr ssize_t kNothing = -1, kRejected = -2;
    ssize_t receive(int sock);
    void readRTP();
    void readRTCP();
    void sendReceiverReport(bool withBye);

    int rtpSocket_ = -1;
    int rtcpSocket_ = -1;
    int portBase_ = 0;
    uint32_t ssrc_ = 0;
    int receiveMode_ = RECEIVEMODE_ALL;
    std::vector<AddressEntry> acceptList_;
    std::vector<AddressEntry> ignoreList_;
    bool hasDestination_ = false;
    uint32_t destIp_ = 0;
    int destPort_ = 0;
    std::vector<std::unique_ptr<RTPSourceData>> sources_;
    std::unordered_map<uint32_t, RTPSourceData*> bySsrc_;
    size_t current_ = 0;
    std::chrono::milliseconds rtcpInterval_{5000};
    std::chrono::steady_clock::time_point lastReport_{};
    std::unique_ptr<uint8_t[]> buffer_;
    uint64_t rejected_ = 0;
    uint64_t invalid_ = 0;
};
