#include "player/net/CStreamSession.h"

#include "platform/log/Log.h"
#include "platform/rtp/RTPSession.h"
#include "platform/sdp/sdp.h"

#include <SDL.h>
#include <SDL_mutex.h>
#include <SDL_thread.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int kMaxPortOffset = 100;   // 50 port pairs for all media together

class MutexLock {
public:
    explicit MutexLock(SDL_mutex* m) : m_(m) { SDL_mutexP(m_); }
    ~MutexLock() { SDL_mutexV(m_); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    SDL_mutex* m_;
};

bool startsNoCase(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix) {
        char a = *text, b = *prefix;
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (!a || a != b)
            return false;
    }
    return true;
}

// Seconds with six decimals, independent of the process locale.
std::string formatSeconds(double v)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.000000");
}

// One "%d" as sscanf reads it: blanks, an optional sign, digits; false on overflow.
bool scanInt(const char*& p, int& out)
{
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        if (v > 2147483648LL)
            return false;
    }
    v = negative ? -v : v;
    if (v > 2147483647LL)
        return false;
    out = static_cast<int>(v);
    return true;
}

bool isMulticast(uint32_t address)
{
    return (address & 0xF0000000u) == 0xE0000000u;
}

// A failure handed back to the owner as a code still leaves a line for diagnosis.
int failed(const char* what, int code)
{
    qCDebug(lcNet) << "stream session:" << what << "failed with" << code;
    return code;
}

} // namespace

int receiveThreadProc(void* session)
{
    static_cast<CStreamSession*>(session)->receiveLoop();
    return 0;
}

int CStreamSession::createInstance(CStreamSession** session, RtpFrameCallback frameCallback,
                                   RtpAllocCallback allocCallback, RtpDataCallback dataCallback, void* user)
{
    if (!session)
        return STREAM_ERR_BAD_ARGUMENT;
    *session = nullptr;
    if (!allocCallback || !dataCallback)
        return STREAM_ERR_BAD_ARGUMENT;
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
    if (session->opened_)
        session->close();
    delete session;
}

CStreamSession::~CStreamSession()
{
    if (mutex_)
        SDL_DestroyMutex(mutex_);
}

uint32_t CStreamSession::resolveServer(const char* text)
{
    if (!text)
        return 0;
    std::string host;
    if (const char* p = std::strstr(text, "rtsp://")) {
        p += 7;
        host.assign(p, std::strcspn(p, ":/"));
    } else {
        // A connection address may carry "/ttl" (and "/count") after it.
        host.assign(text, std::strcspn(text, "/"));
    }
    if (host.empty() || host.size() > 255)
        return 0;
    in_addr a{};
    if (inet_pton(AF_INET, host.c_str(), &a) == 1)
        return ntohl(a.s_addr);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res)
        return 0;
    uint32_t result = ntohl(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(res);
    return result;
}

int CStreamSession::parseServerPort(const rtsp_decode_t* reply)
{
    if (!reply || !reply->transport)
        return -1;
    const char* p = std::strstr(reply->transport, "server_port=");
    if (!p)
        return -1;
    p += 12;
    int v = 0, digits = 0;
    while (*p >= '0' && *p <= '9' && digits < 6) {
        v = v * 10 + (*p++ - '0');
        ++digits;
    }
    // The RTCP port p + 1 must exist too.
    if (digits == 0 || digits > 5 || v <= 0 || v > 65534)
        return -1;
    return v;
}

void CStreamSession::appendNode(media_desc_t* m)
{
    std::unique_ptr<CMediaNode> owned(new (std::nothrow) CMediaNode);
    if (!owned) {
        qCDebug(lcNet) << "medium left out: out of memory";
        return;
    }
    CMediaNode* node = owned.get();
    nodes_.push_back(std::move(owned));
    node->setMedia(m);
    if (nodeLast_)
        nodeLast_->next = node;
    else
        nodeFirst_ = node;
    nodeLast_ = node;
}

// Undoes a failed open: the client (and its connection), the reply and the description go.
void CStreamSession::freeOpenState()
{
    if (decodeInfo_) {
        sdp_decode_info_free(decodeInfo_);
        decodeInfo_ = nullptr;
    }
    if (lastResponse_) {
        free_decode_response(lastResponse_);
        lastResponse_ = nullptr;
    }
    nodes_.clear();
    nodeFirst_ = nodeLast_ = nullptr;
    if (description_) {
        sdp_free_session_desc(description_);
        description_ = nullptr;
    }
    if (client_) {
        free_rtsp_client(client_);
        client_ = nullptr;
    }
    aggregateAvailable_ = 0;
    serverAddress_ = 0;
}

int CStreamSession::openUrl(const char* url, uint16_t basePort)
{
    if (!url || !std::strstr(url, "rtsp://") || opened_)
        return STREAM_ERR_BAD_ARGUMENT;
    serverAddress_ = resolveServer(url);
    basePort_ = basePort;
    int err = 0;
    client_ = rtsp_create_client(url, &err);
    if (!client_) {
        serverAddress_ = 0;
        return failed("RTSP client", STREAM_ERR_RTSP_BASE + err);
    }
    options_ = rtsp_command_t{};
    options_.accept = "application/sdp";
    int rc = rtsp_send_describe(client_, &options_, &lastResponse_);
    if (rc != RTSP_RESPONSE_GOOD) {
        freeOpenState();
        return failed("DESCRIBE", STREAM_ERR_RTSP_BASE + rc);
    }
    decodeInfo_ = set_sdp_decode_from_memory(lastResponse_->body ? lastResponse_->body : "");
    if (!decodeInfo_) {
        freeOpenState();
        return failed("SDP of DESCRIBE", STREAM_ERR_SDP_BASE + ESDP_NO_MEM);
    }
    int translated = 0;
    rc = sdp_decode(decodeInfo_, &description_, &translated);
    if (rc != 0) {
        freeOpenState();
        return failed("SDP of DESCRIBE", STREAM_ERR_SDP_BASE + rc);
    }
    if (description_->control_string)
        aggregateAvailable_ = 1;
    // Aggregate requests go to the URL that was described.
    if (!sdp_replace_string(&description_->control_string, url)) {
        freeOpenState();
        return failed("control URL", STREAM_ERR_OUT_OF_MEMORY);
    }
    sdp_decode_info_free(decodeInfo_);
    decodeInfo_ = nullptr;
    rc = buildMediaList(lastResponse_);
    free_decode_response(lastResponse_);
    lastResponse_ = nullptr;
    if (rc != 0) {
        freeOpenState();
        return failed("media list", rc);
    }
    opened_ = 1;
    sdpOnly_ = 0;
    return 0;
}

int CStreamSession::buildMediaList(const rtsp_decode_t* reply)
{
    if (!description_)
        return STREAM_ERR_NOT_READY;
    const char* base = nullptr;
    if (reply && reply->content_base)
        base = reply->content_base;
    else if (reply && reply->content_location)
        base = reply->content_location;
    if (!base)
        return STREAM_ERR_NO_BASE_OR_CONFIG;
    for (media_desc_t* m = description_->media; m; m = m->next) {
        currentMedium_ = m;
        if (!m->control_string)
            continue;
        if (!startsNoCase(m->control_string, "rtsp://")) {
            std::string full = std::string(base) + m->control_string;
            if (!sdp_replace_string(&m->control_string, full.c_str()))
                return STREAM_ERR_OUT_OF_MEMORY;
        }
        appendNode(m);
    }
    currentMedium_ = nullptr;
    return 0;
}

int CStreamSession::openSdp(const char* sdp, uint16_t basePort)
{
    if (!sdp || opened_)
        return STREAM_ERR_BAD_ARGUMENT;
    basePort_ = basePort;
    if (std::strncmp(sdp, "buff://", 7) == 0)
        decodeInfo_ = set_sdp_decode_from_memory(sdp + 7);
    else
        decodeInfo_ = set_sdp_decode_from_filename(sdp);
    if (!decodeInfo_)
        return failed("SDP text", STREAM_ERR_SDP_BASE + ESDP_NO_MEM);
    int translated = 0;
    int rc = sdp_decode(decodeInfo_, &description_, &translated);
    if (rc != 0) {
        freeOpenState();
        return failed("SDP", STREAM_ERR_SDP_BASE + rc);
    }
    if (description_->control_string)
        aggregateAvailable_ = 1;
    sdp_decode_info_free(decodeInfo_);
    decodeInfo_ = nullptr;
    serverAddress_ = resolveServer(description_->session_connect.conn_addr);
    for (media_desc_t* m = description_->media; m; m = m->next) {
        appendNode(m);
        if (serverAddress_ == 0)
            serverAddress_ = resolveServer(m->media_connect.conn_addr);
    }
    opened_ = 1;
    sdpOnly_ = 1;
    return 0;
}

int CStreamSession::getMediaList(CMediaNode** first)
{
    if (first)
        *first = nodeFirst_;
    return 0;
}

int CStreamSession::addStream(CMediaNode* node)
{
    if (!node)
        return STREAM_ERR_BAD_ARGUMENT;
    if (!node->frameCallback && !defaultFrameCallback_)
        return STREAM_ERR_BAD_ARGUMENT;
    if (node->stream)
        return STREAM_ERR_HAS_STREAM;
    std::unique_ptr<CStreamRecord> owned(new (std::nothrow) CStreamRecord);
    if (!owned)
        return STREAM_ERR_OUT_OF_MEMORY;
    CStreamRecord* record = owned.get();
    records_.push_back(std::move(owned));
    record->node = node;
    node->setStream(record);
    if (streamLast_)
        streamLast_->next = record;
    else
        streamFirst_ = record;
    streamLast_ = record;
    return 0;
}

int CStreamSession::setAggregate(int flag)
{
    if (flag && !aggregateAvailable_)
        return STREAM_ERR_BAD_ARGUMENT;
    if (playing_.load())
        return STREAM_ERR_PLAYING;
    useAggregate_ = flag;
    return 0;
}

double CStreamSession::getRangeStart() const
{
    if (!opened_ || !description_)
        return 0.0;
    if (description_->session_range.have_range)
        return description_->session_range.range_start;
    for (CMediaNode* n = nodeFirst_; n; n = n->next)
        if (n->medium && n->medium->media_range.have_range)
            return n->medium->media_range.range_start;
    return 0.0;
}

double CStreamSession::getRangeEnd() const
{
    if (!opened_ || !description_)
        return 0.0;
    if (description_->session_range.have_range)
        return description_->session_range.range_end;
    for (CMediaNode* n = nodeFirst_; n; n = n->next)
        if (n->medium && n->medium->media_range.have_range)
            return n->medium->media_range.range_end;
    return 0.0;
}

bool CStreamSession::getClipRect(int* a, int* b, int* c, int* d) const
{
    CStreamRecord* record = streamFirst_;
    while (record && record->node->getMediaKind() != CMediaNode::KIND_VIDEO)
        record = record->next;
    if (!record || !record->node->medium)
        return false;
    const char* text = nullptr;
    for (string_list_t* s = record->node->medium->unparsed_a_lines; s && !text; s = s->next)
        if (s->string_val)
            if (const char* hit = std::strstr(s->string_val, "cliprect:"))
                text = hit + std::strlen("cliprect") + 1;
    if (!text)
        return false;
    int v[4];
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && *p++ != ',')
            return false;
        if (!scanInt(p, v[i]))
            return false;
    }
    // top, left, bottom, right: the right edge is the width, the bottom the height.
    int ra = v[0], rb = v[1], rd = v[2], rc = v[3];
    for (int x : v)
        if (x < 0 || x > 2048)
            return false;
    if (a)
        *a = ra;
    if (b)
        *b = rb;
    if (c)
        *c = rc;
    if (d)
        *d = rd;
    return true;
}

RTPSession* CStreamSession::newRtpSession()
{
    std::unique_ptr<RTPSession> rtp(new (std::nothrow) RTPSession);
    if (!rtp)
        return nullptr;
    rtpSessions_.push_back(std::move(rtp));
    return rtpSessions_.back().get();
}

int CStreamSession::startThread()
{
    run_ = 1;
    thread_ = SDL_CreateThread(receiveThreadProc, this);
    if (!thread_) {
        run_ = 0;
        return failed("receive thread", STREAM_ERR_THREAD);
    }
    return 0;
}

int CStreamSession::setup(const char* localAddress)
{
    if (!opened_ || !streamFirst_)
        return STREAM_ERR_NOT_READY;
    if (thread_)
        return STREAM_ERR_BAD_ARGUMENT;   // set up once
    uint32_t local = 0;
    in_addr a{};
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
        if (kind == CMediaNode::KIND_OTHER)
            continue;
        RTPSession* rtp = nullptr;
        while (offset < kMaxPortOffset) {
            RTPSession* candidate = newRtpSession();
            if (!candidate)
                return failed("RTP session", STREAM_ERR_OUT_OF_MEMORY);
            int rc = candidate->Create(int(basePort_) + offset, local, 0);
            offset += 2;
            if (rc == 0) {
                rtp = candidate;
                break;
            }
            rtpSessions_.pop_back();
            if (rc != ERR_RTP_CANTBINDSOCKET) {
                qCDebug(lcNet) << "RTP session on port" << int(basePort_) + offset - 2 << "failed:" << rc;
                break;
            }
        }
        if (!rtp) {
            qCDebug(lcNet) << "no RTP port pair for medium" << (m->media ? m->media : "?") << "from" << basePort_;
            continue;   // the stream goes without this medium
        }
        if (kind == CMediaNode::KIND_VIDEO)
            videoSession_ = rtp;
        else
            audioSession_ = rtp;
        record->rtp = rtp;

        int p = rtp->GetLocalPortBase();
        transportText_ = "RTP/AVP;unicast;client_port=" + std::to_string(unsigned(p)) + "-" +
                         std::to_string(unsigned(p + 1));
        options_.transport = transportText_.c_str();
        rtsp_session_t* rs = nullptr;
        int rc = rtsp_send_setup(client_, m->control_string, &options_, &rs, &lastResponse_, useAggregate_);
        if (rc == RTSP_RESPONSE_GOOD)
            rtspSession_ = rs;
        record->port = parseServerPort(lastResponse_);
        free_decode_response(lastResponse_);
        lastResponse_ = nullptr;
        options_.transport = nullptr;
        if (rc != RTSP_RESPONSE_GOOD)
            return failed("SETUP", STREAM_ERR_RTSP_BASE + rc);

        int e = rtp->SetReceiveMode(RECEIVEMODE_ACCEPTSOME);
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
        if (e != 0)
            return failed("RTP accept list", STREAM_ERR_RTP_BASE + e);
    }
    currentMedium_ = nullptr;
    return startThread();
}

int CStreamSession::listenSdp(uint32_t localAddress)
{
    for (CStreamRecord* record = streamFirst_; record; record = record->next) {
        media_desc_t* m = record->node->medium;
        currentMedium_ = m;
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
        int e = rtp->Create(record->port, localAddress, 1);
        if (e != 0)
            return failed("RTP session", STREAM_ERR_RTP_BASE + e);
        e = rtp->SetReceiveMode(RECEIVEMODE_ALL);
        if (e == 0)
            e = rtp->AddToAcceptList(serverAddress_, false, record->port);
        if (e != 0)
            return failed("RTP accept list", STREAM_ERR_RTP_BASE + e);
        if (isMulticast(serverAddress_)) {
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
    resetCounters();
    if (sdpOnly_) {
        startPosition_ = 0.0f;
        playing_ = 1;
        return 0;
    }
    rangeText_ = "npt=0.0-";
    const range_desc_t& r = description_->session_range;
    if (r.have_range && r.range_is_npt) {
        // An open end stays open: "npt=<start>-".
        rangeText_ = "npt=" + formatSeconds(r.range_start) + "-";
        if (!r.range_end_infinite)
            rangeText_ += formatSeconds(r.range_end);
    }
    options_.range = rangeText_.c_str();
    options_.transport = nullptr;
    startPosition_ = 0.0f;
    int rc;
    if (useAggregate_)
        rc = rtsp_send_aggregate_play(client_, description_->control_string, &options_, &lastResponse_);
    else
        rc = rtsp_send_play(rtspSession_, &options_, &lastResponse_);
    free_decode_response(lastResponse_);
    lastResponse_ = nullptr;
    options_.range = nullptr;
    if (rc != RTSP_RESPONSE_GOOD)
        return failed("PLAY", STREAM_ERR_RTSP_BASE + rc);
    playing_ = 1;
    return 0;
}

int CStreamSession::close()
{
    if (!opened_)
        return STREAM_ERR_NOT_READY;
    if (run_.load()) {
        run_ = 0;
        SDL_WaitThread(thread_, nullptr);
    }
    thread_ = nullptr;
    if (!sdpOnly_ && client_) {
        if (rtspSession_) {
            rtsp_decode_t* reply = nullptr;
            int rc = useAggregate_
                         ? rtsp_send_aggregate_teardown(client_, description_->control_string, nullptr, &reply)
                         : rtsp_send_teardown(rtspSession_, nullptr, &reply);
            if (rc != RTSP_RESPONSE_GOOD)
                qCDebug(lcNet) << "TEARDOWN failed with" << rc << "(ignored)";
            free_decode_response(reply);
        }
    }
    // The thread has ended; the lock keeps the one rule for the held packets all the same.
    for (CStreamRecord* record = streamFirst_; record; record = record->next)
        freeHeldPackets(record);
    streamFirst_ = streamLast_ = nullptr;
    records_.clear();
    freeOpenState();   // reply, nodes, description (it owns every medium), client
    for (auto& rtp : rtpSessions_)
        rtp->Destroy();   // BYE to the server, sockets closed
    rtpSessions_.clear();
    videoSession_ = audioSession_ = nullptr;
    rtspSession_ = nullptr;
    currentMedium_ = nullptr;
    options_ = rtsp_command_t{};
    playing_ = 0;
    opened_ = 0;
    return 0;
}

int CStreamSession::resetCounters()
{
    MutexLock lock(mutex_);
    for (CStreamRecord* r = streamFirst_; r; r = r->next) {
        r->firstSequence = -1;
        r->highestSequence = -1;
    }
    return 0;
}

// Servers may give every medium the same dynamic payload type (each in its own RTP session):
// the session a packet came in on says whose it is.
CStreamRecord* CStreamSession::recordForPacket(const RTPSession* rtp, int payloadType) const
{
    for (CStreamRecord* r = streamFirst_; r; r = r->next)
        if (r->rtp == rtp && r->node->getPayloadNumber() == payloadType)
            return r;
    return nullptr;
}

bool CStreamSession::updateWallClock(CStreamRecord* record, const RTPSourceData* source)
{
    uint64_t clock = record->node->getClockRate();
    if (clock == 0)
        return false;   // no time base: the report cannot be placed
    record->senderReportTimestamp =
        CStreamRecord::extendTimestamp(record->senderReportTimestamp, source->SR_GetRTPTimestamp());
    uint64_t srMs = record->senderReportTimestamp * 1000 / clock;
    int64_t ntpMs = int64_t(source->SR_GetNTPMSW()) * 1000 + int64_t((uint64_t(source->SR_GetNTPLSW()) * 1000) >> 32);
    record->wallClockOffset = ntpMs - int64_t(srMs);
    return true;
}

void CStreamSession::alignStreams()
{
    CStreamRecord* video = nullptr;
    CStreamRecord* audio = nullptr;
    for (CStreamRecord* r = streamFirst_; r; r = r->next) {
        int kind = r->node->getMediaKind();
        if (kind == CMediaNode::KIND_VIDEO)
            video = r;
        else if (kind == CMediaNode::KIND_AUDIO)
            audio = r;
    }
    if (!video || !audio)
        return;
    if (video->timestampBase == -1 || audio->timestampBase == -1 || video->wallClockOffset == 0 ||
        audio->wallClockOffset == 0)
        return;
    uint64_t audioClock = audio->node->getClockRate();
    uint64_t videoClock = video->node->getClockRate();
    if (audioClock == 0 || videoClock == 0)
        return;
    int64_t audioStartMs = int64_t(uint64_t(audio->timestampBase) * 1000 / audioClock) + audio->wallClockOffset;
    int64_t shift = int64_t(videoClock) * (audioStartMs - video->wallClockOffset) / 1000;
    video->timelineOffset = video->timestampBase - shift;
}

void CStreamSession::freeHeldLocked(CStreamRecord* record)
{
    for (int i = 0; i < record->heldCount; ++i) {
        delete record->held[i];
        record->held[i] = nullptr;
    }
    record->heldCount = 0;
}

void CStreamSession::freeHeldPackets(CStreamRecord* record)
{
    if (!record)
        return;
    MutexLock lock(mutex_);
    freeHeldLocked(record);
}

void CStreamSession::accountSequenceLocked(CStreamRecord* record, int64_t seq)
{
    int64_t highest = record->highestSequence.load();
    if (highest == -1) {
        record->firstSequence = seq;
        record->highestSequence = seq;
    } else if (seq == highest + 1) {
        record->highestSequence = seq;
    } else {
        record->lostCount += seq - highest - 1;
        record->highestSequence = seq;
        record->discontinuity = 1;
        freeHeldLocked(record);
    }
}

// A full table is dropped like a sequence jump: the frame it belonged to cannot be whole.
void CStreamSession::holdPacketLocked(CStreamRecord* record, RTPPacket* packet)
{
    if (record->heldCount == CStreamRecord::MAX_HELD) {
        freeHeldLocked(record);
        record->discontinuity = 1;
    }
    record->held[record->heldCount++] = packet;
}

void CStreamSession::takeHeaderLocked(CStreamRecord* record, const RTPPacket* first, TakenFrame& taken)
{
    taken.discontinuity = record->discontinuity;
    record->discontinuity = 0;
    record->extendedTimestamp = CStreamRecord::extendTimestamp(record->extendedTimestamp, first->GetTimeStamp());
    taken.timestamp = static_cast<uint64_t>(int64_t(record->extendedTimestamp) + record->timelineOffset -
                                            record->timestampBase);
}

// The held packets move to the taker in arrival order; the table is empty afterwards.
void CStreamSession::takeHeldLocked(CStreamRecord* record, TakenFrame& taken)
{
    taken.count = record->heldCount;
    for (int i = 0; i < record->heldCount; ++i) {
        taken.packets[i] = record->held[i];
        record->held[i] = nullptr;
    }
    record->heldCount = 0;
    if (taken.count > 0)
        takeHeaderLocked(record, taken.packets[0], taken);
}

int CStreamSession::fillFrame(CRtpFrame* frame, TakenFrame& taken)
{
    struct PacketsGo {   // the packets are deleted on every way out
        TakenFrame& t;
        ~PacketsGo()
        {
            for (int i = 0; i < t.count; ++i)
                delete t.packets[i];
            t.count = 0;
        }
    } packetsGo{taken};

    uint64_t total = 0;
    for (int i = 0; i < taken.count; ++i)
        total += taken.packets[i]->GetPayloadLength();
    if (total > UINT32_MAX) {
        qCDebug(lcNet) << "frame of" << total << "bytes dropped: too large";
        return STREAM_ERR_OUT_OF_MEMORY;
    }
    const RTPPacket* first = taken.packets[0];
    frame->size = static_cast<uint32_t>(total);
    frame->sequenceNumber = first->GetExtendedSequenceNumber();
    frame->payloadType = first->GetPayloadType();
    frame->userData = userData_;
    frame->discontinuity = taken.discontinuity;
    frame->timestamp = taken.timestamp;
    frame->element = nullptr;
    frame->data = nullptr;
    allocCallback_(frame, frame->size, userData_);
    if (!frame->element) {
        qCDebug(lcNet) << "frame" << frame->sequenceNumber << "dropped: no element for" << frame->size << "bytes";
        return STREAM_ERR_OUT_OF_MEMORY;
    }
    dataCallback_(frame->element, &frame->data, userData_);
    if (!frame->data) {
        qCDebug(lcNet) << "frame" << frame->sequenceNumber << "dropped: element without memory";
        return STREAM_ERR_OUT_OF_MEMORY;
    }
    uint8_t* out = frame->data;
    for (int i = 0; i < taken.count; ++i) {
        size_t n = taken.packets[i]->GetPayloadLength();
        if (n)
            std::memcpy(out, taken.packets[i]->GetPayload(), n);
        out += n;
    }
    return 0;
}

int CStreamSession::buildFrame(CRtpFrame* frame, RTPPacket* packet, CStreamRecord* record)
{
    if (!frame || !packet || !record) {
        delete packet;
        return STREAM_ERR_BAD_ARGUMENT;
    }
    TakenFrame taken;
    taken.count = 1;
    taken.packets[0] = packet;
    {
        MutexLock lock(mutex_);
        takeHeaderLocked(record, packet, taken);
    }
    return fillFrame(frame, taken);
}

int CStreamSession::buildFrameFromHeld(CRtpFrame* frame, CStreamRecord* record)
{
    if (!record)
        return STREAM_ERR_BAD_ARGUMENT;
    TakenFrame taken;
    {
        MutexLock lock(mutex_);
        if (!frame || record->heldCount == 0) {
            freeHeldLocked(record);
            return STREAM_ERR_BAD_ARGUMENT;
        }
        takeHeldLocked(record, taken);
    }
    return fillFrame(frame, taken);
}

void CStreamSession::dropFrame(CRtpFrame* frame)
{
    if (frame->element && releaseCallback_)
        releaseCallback_(frame->element, userData_);
    delete frame;
}

void CStreamSession::processPacket(RTPSession* rtp, RTPPacket* packet)
{
    std::unique_ptr<RTPPacket> owned(packet);
    CStreamRecord* record = recordForPacket(rtp, packet->GetPayloadType());
    if (!record)
        return;
    const RTPSourceData* source = rtp->GetCurrentSourceInfo();
    if (source && source->SR_HasInfo() && updateWallClock(record, source))
        alignStreams();
    if (record->timestampBase == -1)
        record->timestampBase =
            int64_t(packet->GetTimeStamp()) - int64_t(double(record->node->getClockRate()) * startPosition_);
    // Made before the lock: a frame that cannot get memory is known before anything is taken.
    std::unique_ptr<CRtpFrame> frame;
    if (packet->HasMarker()) {
        frame.reset(new (std::nothrow) CRtpFrame);
        if (!frame)
            qCDebug(lcNet) << "frame" << packet->GetExtendedSequenceNumber() << "dropped: out of memory";
    }
    TakenFrame taken;
    {
        MutexLock lock(mutex_);
        accountSequenceLocked(record, packet->GetExtendedSequenceNumber());
        if (packet->HasMarker() && !frame) {
            freeHeldLocked(record);
            record->discontinuity = 1;
            return;
        }
        holdPacketLocked(record, owned.release());
        if (!packet->HasMarker())
            return;
        takeHeldLocked(record, taken);
    }
    // The lock is released: the user's code runs from here on.
    if (fillFrame(frame.get(), taken) != 0) {
        dropFrame(frame.release());
        return;
    }
    RtpFrameCallback callback = record->node->frameCallback ? record->node->frameCallback : defaultFrameCallback_;
    if (callback)
        callback(frame.release(), userData_);
    else
        dropFrame(frame.release());
}

void CStreamSession::receiveLoop()
{
    int toggle = 0;
    while (run_.load()) {
        toggle ^= 1;
        RTPSession* rtp = toggle ? videoSession_ : (audioSession_ ? audioSession_ : videoSession_);
        if (!playing_.load() || !rtp) {
            SDL_Delay(5);
            continue;
        }
        rtp->PollData();
        if (!rtp->IsActive() || !rtp->GotoFirstSourceWithData()) {
            SDL_Delay(5);
            continue;
        }
        while (RTPPacket* packet = rtp->GetNextPacket())
            processPacket(rtp, packet);
    }
}
