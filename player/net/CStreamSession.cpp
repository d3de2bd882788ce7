// The stream session's life and RTSP control: creation, the streams chosen, SETUP of each
// medium (or listening for an SDP alone), PLAY and TEARDOWN.
#include "player/net/CStreamSession.h"
#include "player/net/SessionCommon.h"

#include "platform/log/Log.h"
#include "platform/rtp/RTPSession.h"
#include "platform/sdp/sdp.h"

#include <SDL_mutex.h>
#include <SDL_thread.h>

#include <arpa/inet.h>

#include <charconv>
#include <memory>
#include <new>
#include <string>
#include <string_view>

using streamsession::failed;

namespace {

// Ports tried run from basePort_ to basePort_ + 98 in steps of two, shared by all media, so a
// later medium starts where the earlier one's search stopped.
constexpr int kMaxPortOffset = 100;   // 50 port pairs for all media together

// Seconds with six decimals, independent of the process locale.
std::string formatSeconds(double v)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    // A value that does not fit the 64-byte buffer comes out as 0.000000.
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.000000");
}

bool isMulticast(uint32_t address)
{
    return (address & 0xF0000000u) == 0xE0000000u;
}

// Replies of servers that take PLAY and TEARDOWN only for single media (455 Method Not Valid
// in This State, 459 Aggregate Operation Not Allowed, and 460 as some servers use it).
bool refusesAggregate(const rtsp_decode_t* reply)
{
    if (!reply)
        return false;
    // Only the first three characters of the reply's code are compared.
    const std::string_view code(reply->retcode, 3);
    return code == "455" || code == "459" || code == "460";
}

} // namespace

int CStreamSession::createInstance(CStreamSession** session, RtpFrameCallback frameCallback,
                                   RtpAllocCallback allocCallback, RtpDataCallback dataCallback, void* user)
{
    if (!session)
        return STREAM_ERR_BAD_ARGUMENT;
    *session = nullptr;
    // *session is already null here, so every failure below leaves the caller with null; the frame
    // callback may be null, as long as each node brings its own.
    if (!allocCallback || !dataCallback)
        return STREAM_ERR_BAD_ARGUMENT;
    // An allocation failure comes back as a code instead of an exception.
    auto* s = new (std::nothrow) CStreamSession;
    if (!s)
        return STREAM_ERR_OUT_OF_MEMORY;
    s->defaultFrameCallback_ = frameCallback;
    s->allocCallback_ = allocCallback;
    s->dataCallback_ = dataCallback;
    s->userData_ = user;
    // The mutex comes after the fields are set, so nothing clears it afterwards.
    s->mutex_ = SDL_CreateMutex();
    if (!s->mutex_) {
        // The destructor skips SDL_DestroyMutex for a null mutex.
        delete s;
        return STREAM_ERR_OUT_OF_MEMORY;
    }
    *session = s;
    return 0;
}

void CStreamSession::destroyInstance(CStreamSession* session)
{
    if (!session)
        return;
    // An opened session is closed first, which joins the receive thread before the object's memory
    // goes.
    if (session->opened_)
        session->close();
    delete session;
}

CStreamSession::~CStreamSession()
{
    if (mutex_)
        SDL_DestroyMutex(mutex_);
}

int CStreamSession::addStream(CMediaNode* node)
{
    if (!node)
        return STREAM_ERR_BAD_ARGUMENT;
    // A node without its own callback needs the session default; with neither, a finished frame
    // would have no taker.
    if (!node->frameCallback && !defaultFrameCallback_)
        return STREAM_ERR_BAD_ARGUMENT;
    // A node already bound to a record is refused, so each node has at most one record.
    if (node->stream)
        return STREAM_ERR_HAS_STREAM;
    std::unique_ptr<CStreamRecord> owned(new (std::nothrow) CStreamRecord);
    if (!owned)
        return STREAM_ERR_OUT_OF_MEMORY;
    CStreamRecord* record = owned.get();
    // records_ owns the record; the list linked through next only orders the records for the
    // loops.
    records_.push_back(std::move(owned));
    record->node = node;
    node->setStream(record);
    streamsession::appendLinked(streamFirst_, streamLast_, record);
    return 0;
}

int CStreamSession::setAggregate(int flag)
{
    // Aggregate control can be chosen only when the description offers it, and it cannot change
    // while playing.
    if (flag && !aggregateAvailable_)
        return STREAM_ERR_BAD_ARGUMENT;
    if (playing_.load())
        return STREAM_ERR_PLAYING;
    useAggregate_ = flag;
    return 0;
}

RTPSession* CStreamSession::newRtpSession()
{
    std::unique_ptr<RTPSession> rtp(new (std::nothrow) RTPSession);
    if (!rtp)
        return nullptr;
    // The returned pointer stays valid until the session is popped in setup or close clears
    // rtpSessions_.
    rtpSessions_.push_back(std::move(rtp));
    return rtpSessions_.back().get();
}

int CStreamSession::setup(const char* localAddress)
{
    if (!opened_ || !streamFirst_)
        return STREAM_ERR_NOT_READY;
    // A started receive thread means setup has already run.
    if (thread_)
        return STREAM_ERR_BAD_ARGUMENT;   // set up once
    uint32_t local = 0;
    in_addr a{};
    // An address that does not parse as IPv4 leaves local at 0; a parsed one is turned into host
    // order.
    if (localAddress && inet_pton(AF_INET, localAddress, &a) == 1)
        local = ntohl(a.s_addr);
    if (sdpOnly_)
        return listenSdp(local);

    int offset = 0;
    for (CStreamRecord* record = streamFirst_; record; record = record->next) {
        media_desc_t* m = record->node->medium;
        currentMedium_ = m;
        if (!m || !m->control_string)
            continue;
        int kind = record->node->getMediaKind();
        // Media the player cannot decode get no RTP session and no SETUP.
        if (kind == CMediaNode::KIND_OTHER)
            continue;
        RTPSession* rtp = nullptr;
        while (offset < kMaxPortOffset) {
            RTPSession* candidate = newRtpSession();
            if (!candidate)
                return failed("RTP session", STREAM_ERR_OUT_OF_MEMORY);
            int rc = candidate->Create(int(basePort_) + offset, local, 0);
            // offset moves on before the result is checked, so a failed pair is never tried again
            // for a later medium.
            offset += 2;
            if (rc == 0) {
                rtp = candidate;
                break;
            }
            // The failed session is dropped at once, so rtpSessions_ keeps only the sessions that
            // were created.
            rtpSessions_.pop_back();
            // Only a socket that cannot bind moves on to the next pair; any other error gives up
            // on this medium.
            if (rc != ERR_RTP_CANTBINDSOCKET) {
                // offset - 2 is the port just tried, since offset has already moved on.
                qCDebug(lcNet) << "RTP session on port" << int(basePort_) + offset - 2 << "failed:" << rc;
                break;
            }
        }
        if (!rtp) {
            qCDebug(lcNet) << "no RTP port pair for medium" << (m->media ? m->media : "?") << "from" << basePort_;
            continue;   // the stream goes without this medium
        }
        // With several media of one kind, the one set up last is kept here.
        if (kind == CMediaNode::KIND_VIDEO)
            videoSession_ = rtp;
        else
            audioSession_ = rtp;
        record->rtp = rtp;

        int p = rtp->GetLocalPortBase();
        // The server is asked to send to the pair p and p + 1: a base of 5000 gives
        // client_port=5000-5001.
        transportText_ = "RTP/AVP;unicast;client_port=" + std::to_string(unsigned(p)) + "-" +
                         std::to_string(unsigned(p + 1));
        // options_ points into transportText_, which must outlive the request; the pointer is
        // cleared right after it.
        options_.transport = transportText_.c_str();
        rtsp_session_t* rs = nullptr;
        // Every SETUP after the first carries the session the first one made: the media of a
        // stream share one RTSP session (a server that keys sessions on the header would
        // otherwise make one per medium, and PLAY would start only the last).
        int rc = rtsp_send_setup(client_, m->control_string, &options_, &rs, &lastResponse_, 1);
        // Only a good reply records the RTSP session, but the reply is read for the server port
        // and freed either way before the result is checked.
        if (rc == RTSP_RESPONSE_GOOD)
            rtspSession_ = rs;
        record->port = parseServerPort(lastResponse_);
        free_decode_response(lastResponse_);
        lastResponse_ = nullptr;
        options_.transport = nullptr;
        if (rc != RTSP_RESPONSE_GOOD)
            return failed("SETUP", STREAM_ERR_RTSP_BASE + rc);

        int e = rtp->SetReceiveMode(RECEIVEMODE_ACCEPTSOME);
        // With the server's port known, packets are accepted from that port and the next one, and
        // that port becomes the destination.
        if (e == 0 && record->port > 0) {
            e = rtp->AddToAcceptList(serverAddress_, false, record->port);
            if (e == 0)
                e = rtp->AddToAcceptList(serverAddress_, false, record->port + 1);
            if (e == 0)
                e = rtp->AddDestination(serverAddress_, record->port);
        } else if (e == 0) {
            // No server port: take the server's packets from any port and go on with the
            // other media.
            e = rtp->AddToAcceptList(serverAddress_, true, 0);
        }
        // A failure here aborts the whole setup, whereas a medium without a port pair is only
        // skipped.
        if (e != 0)
            return failed("RTP accept list", STREAM_ERR_RTP_BASE + e);
    }
    currentMedium_ = nullptr;
    // The receive thread starts only after every medium has been handled.
    return startThread();
}

int CStreamSession::listenSdp(uint32_t localAddress)
{
    for (CStreamRecord* record = streamFirst_; record; record = record->next) {
        media_desc_t* m = record->node->medium;
        currentMedium_ = m;
        // The port comes from the description's medium; a record without a medium gets 0, and even
        // skipped media get theirs set.
        record->port = m ? m->port : 0;
        int kind = record->node->getMediaKind();
        if (kind == CMediaNode::KIND_OTHER)
            continue;
        RTPSession* rtp = newRtpSession();
        if (!rtp)
            return failed("RTP session", STREAM_ERR_OUT_OF_MEMORY);
        if (kind == CMediaNode::KIND_VIDEO)
            videoSession_ = rtp;
        else
            audioSession_ = rtp;
        record->rtp = rtp;
        // Unlike setup, no other port is tried: a port that cannot be had fails the whole listen.
        int e = rtp->Create(record->port, localAddress, 1);
        if (e != 0)
            return failed("RTP session", STREAM_ERR_RTP_BASE + e);
        e = rtp->SetReceiveMode(RECEIVEMODE_ALL);
        if (e == 0)
            e = rtp->AddToAcceptList(serverAddress_, false, record->port);
        if (e != 0)
            return failed("RTP accept list", STREAM_ERR_RTP_BASE + e);
        if (isMulticast(serverAddress_)) {
            // A session that is not active cannot join the group and counts as not created.
            if (!rtp->IsActive())
                return failed("multicast session", STREAM_ERR_RTP_BASE + ERR_RTP_SESSIONNOTCREATED);
            e = rtp->JoinMulticastGroup(serverAddress_);
            if (e != 0)
                return failed("multicast join", STREAM_ERR_RTP_BASE + e);
        }
    }
    currentMedium_ = nullptr;
    return startThread();
}

int CStreamSession::play()
{
    if (!opened_)
        return STREAM_ERR_NOT_READY;
    // The counters restart on every play, on both paths.
    resetCounters();
    if (sdpOnly_) {
        startPosition_ = 0.0f;
        // An SDP-only session sends no RTSP request; playing simply begins.
        playing_ = 1;
        return 0;
    }
    rangeText_ = "npt=0.0-";
    const range_desc_t& r = description_->session_range;
    // Only an NPT range is copied, and anything else keeps "npt=0.0-"; a start of 12.5 and an end
    // of 60 give "npt=12.500000-60.000000".
    if (r.have_range && r.range_is_npt) {
        // An open end stays open: "npt=<start>-".
        rangeText_ = "npt=" + formatSeconds(r.range_start) + "-";
        if (!r.range_end_infinite)
            rangeText_ += formatSeconds(r.range_end);
    }
    // options_.range points into rangeText_ and is cleared once the request returns.
    options_.range = rangeText_.c_str();
    options_.transport = nullptr;
    startPosition_ = 0.0f;
    const int rc = sendToAllMedia("PLAY", rtsp_send_aggregate_play, &options_);
    options_.range = nullptr;
    if (rc != RTSP_RESPONSE_GOOD)
        return failed("PLAY", STREAM_ERR_RTSP_BASE + rc);
    // playing_ is set only after a good reply, so setAggregate is still allowed after a failed
    // PLAY.
    playing_ = 1;
    return 0;
}

int CStreamSession::close()
{
    if (!opened_)
        return STREAM_ERR_NOT_READY;
    // The receive thread is told to stop and is joined before any state it reads is freed.
    if (run_.load()) {
        run_ = 0;
        SDL_WaitThread(thread_, nullptr);
    }
    thread_ = nullptr;
    if (!sdpOnly_ && client_) {
        // TEARDOWN is sent only when a SETUP got a good reply, and a failed TEARDOWN does not stop
        // the close.
        if (rtspSession_) {
            const int rc = sendToAllMedia("TEARDOWN", rtsp_send_aggregate_teardown, nullptr);
            if (rc != RTSP_RESPONSE_GOOD)
                qCDebug(lcNet) << "TEARDOWN failed with" << rc << "(ignored)";
        }
    }
    // The thread has ended; the lock keeps the one rule for the held packets all the same.
    for (CStreamRecord* record = streamFirst_; record; record = record->next)
        freeHeldPackets(record);
    // The list heads are cleared before records_ frees the records they link.
    streamFirst_ = streamLast_ = nullptr;
    records_.clear();
    freeOpenState();   // reply, nodes, description (it owns every medium), client
    for (auto& rtp : rtpSessions_)
        rtp->Destroy();   // BYE to the server, sockets closed
    rtpSessions_.clear();
    videoSession_ = audioSession_ = nullptr;
    rtspSession_ = nullptr;
    currentMedium_ = nullptr;
    // options_ is emptied so that no pointer into freed strings is left behind.
    options_ = rtsp_command_t{};
    playing_ = 0;
    opened_ = 0;
    return 0;
}

int CStreamSession::sendToAllMedia(const char* method, RtspStreamRequest request, rtsp_command_t* options)
{
    // Each request frees the previous reply first, so lastResponse_ holds the latest reply only.
    auto send = [&](const char* url) {
        free_decode_response(lastResponse_);
        lastResponse_ = nullptr;
        return request(client_, url, options, &lastResponse_);
    };
    // The session-level control where the description has one, else the base URL.
    int rc = send(useAggregate_ ? description_->control_string : baseUrl_.c_str());
    // Only a bad reply with code 455, 459 or 460 falls back to one request per medium; any other
    // result is returned as it is.
    if (rc == RTSP_RESPONSE_BAD && refusesAggregate(lastResponse_)) {
        qCDebug(lcNet) << method << "for the whole stream answered" << lastResponse_->retcode
                       << ": sent to each medium";
        rc = RTSP_RESPONSE_GOOD;
        for (CStreamRecord* record = streamFirst_; record; record = record->next) {
            const media_desc_t* m = record->node->medium;
            if (!record->rtp || !m || !m->control_string)
                continue;   // not set up
            const int one = send(m->control_string);
            // The first failing medium's code is kept, but the remaining media are still sent:
            // good, then bad, then good returns bad.
            if (rc == RTSP_RESPONSE_GOOD)
                rc = one;
        }
    }
    // The last reply is freed here, so no caller sees it.
    free_decode_response(lastResponse_);
    lastResponse_ = nullptr;
    return rc;
}
