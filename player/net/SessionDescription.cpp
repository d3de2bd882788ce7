// Opening a stream session: DESCRIBE over RTSP or an SDP text alone, the media list made from
// the description, and what the description says (server, ranges, clip rectangle).
#include "player/net/CStreamSession.h"
#include "player/net/SessionCommon.h"

#include "platform/log/Log.h"
#include "platform/sdp/sdp.h"
#include "platform/text/TextHelpers.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

using streamsession::failed;

namespace {

// One "%d" as sscanf reads it: blanks, an optional sign, digits; false on overflow.
bool scanInt(const char*& p, int& out)
{
    // Skips the same blanks isspace takes in the C locale, so "0, 12" still reads 12 after the
    // comma.
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    // Digits gather in a 64-bit value and stop past 2147483648, one more than INT_MAX, so
    // "-2147483648" fits once negated while "2147483648" fails the check after the sign.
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

// Frees what p points to through the C library's own free function, once.
template <class T, class Free>
void freeAndClear(T*& p, Free free)
{
    // Nulling the member makes a second call a no-op, so freeOpenState can run on a half-built or
    // already cleared session.
    if (p) {
        free(p);
        p = nullptr;
    }
}

// The range that counts: the session's, else that of the first medium that gives one.
const range_desc_t* describedRange(const session_desc_t* description, const CMediaNode* first)
{
    if (!description)
        return nullptr;
    // The session-level range wins; otherwise media are tried in list order, so with two ranged
    // media the first listed gives both ends.
    if (description->session_range.have_range)
        return &description->session_range;
    for (const CMediaNode* n = first; n; n = n->next)
        if (n->medium && n->medium->media_range.have_range)
            return &n->medium->media_range;
    return nullptr;
}

} // namespace

std::string CStreamSession::resolveControl(std::string_view base, std::string_view control)
{
    if (control == "*")
        return std::string(base);
    if (textutil::startsWithNoCase(control, "rtsp://"))
        return std::string(control);
    while (!base.empty() && base.back() == '/')
        base.remove_suffix(1);
    while (!control.empty() && control.front() == '/')
        control.remove_prefix(1);
    std::string url(base);
    url += '/';
    url += control;
    return url;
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
    // 0 stands for no known server: a null text, an empty or over-long host, or a failed lookup.
    if (host.empty() || host.size() > 255)
        return 0;
    in_addr a{};
    // A dotted IPv4 literal needs no lookup; any other name goes to getaddrinfo limited to IPv4
    // and its first result is used, in host byte order like the literal.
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
    // Reading stops after six digits, which keeps v within an int, and a sixth digit marks the
    // value as too long; "server_port=5000-5001" gives 5000.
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
    // nodes_ owns each node and the list only threads them in order; a node that cannot be
    // allocated leaves its medium out while the open still succeeds.
    std::unique_ptr<CMediaNode> owned(new (std::nothrow) CMediaNode);
    if (!owned) {
        qCDebug(lcNet) << "medium left out: out of memory";
        return;
    }
    CMediaNode* node = owned.get();
    nodes_.push_back(std::move(owned));
    node->setMedia(m);
    streamsession::appendLinked(nodeFirst_, nodeLast_, node);
}

// Undoes a failed open: the client (and its connection), the reply and the description go.
void CStreamSession::freeOpenState()
{
    // The nodes point at the description's media, so they and the list go before the description
    // is freed; every step nulls or clears its member.
    freeAndClear(decodeInfo_, sdp_decode_info_free);
    freeAndClear(lastResponse_, free_decode_response);
    nodes_.clear();
    nodeFirst_ = nodeLast_ = nullptr;
    freeAndClear(description_, sdp_free_session_desc);
    freeAndClear(client_, free_rtsp_client);
    aggregateAvailable_ = 0;
    serverAddress_ = 0;
    baseUrl_.clear();
}

int CStreamSession::openUrl(const char* url, uint16_t basePort)
{
    // A second open is refused; the server address is resolved before the client exists and stays
    // 0 if the host does not resolve.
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
    // A reply without a body is decoded as empty text instead of being passed as null.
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
    // Records whether the server gave a session-level control before that string is overwritten
    // with the request URL.
    if (description_->control_string)
        aggregateAvailable_ = 1;
    // Aggregate requests go to the URL that was described.
    if (!sdp_replace_string(&description_->control_string, url)) {
        freeOpenState();
        return failed("control URL", STREAM_ERR_OUT_OF_MEMORY);
    }
    sdp_decode_info_free(decodeInfo_);
    decodeInfo_ = nullptr;
    // The reply is freed only after buildMediaList, which reads its Content-Base and
    // Content-Location.
    rc = buildMediaList(lastResponse_, url);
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

int CStreamSession::buildMediaList(const rtsp_decode_t* reply, const char* requestUrl)
{
    if (!description_)
        return STREAM_ERR_NOT_READY;
    // Without Content-Base or Content-Location the URL that was described is the base, as
    // servers that relay ffmpeg's description expect.
    if (reply && reply->content_base)
        baseUrl_ = reply->content_base;
    else if (reply && reply->content_location)
        baseUrl_ = reply->content_location;
    else if (requestUrl)
        baseUrl_ = requestUrl;
    else
        return STREAM_ERR_NO_BASE_OR_CONFIG;
    // Each listed medium gets an absolute control URL; media without a control are left out here,
    // while openSdp lists every medium. On running out of memory the nodes made so far remain for
    // the caller's freeOpenState.
    for (media_desc_t* m = description_->media; m; m = m->next) {
        currentMedium_ = m;
        if (!m->control_string)
            continue;
        if (!sdp_replace_string(&m->control_string, resolveControl(baseUrl_, m->control_string).c_str()))
            return STREAM_ERR_OUT_OF_MEMORY;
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
    // Nothing else is held yet, so this failure needs no freeOpenState.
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
    // The server is the session's connection address, else the first medium's address that
    // resolves; it can stay 0.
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

double CStreamSession::getRangeStart() const
{
    // Without an open session or any range the result is 0.0.
    const range_desc_t* r = opened_ ? describedRange(description_, nodeFirst_) : nullptr;
    return r ? r->range_start : 0.0;
}

double CStreamSession::getRangeEnd() const
{
    const range_desc_t* r = opened_ ? describedRange(description_, nodeFirst_) : nullptr;
    return r ? r->range_end : 0.0;
}

bool CStreamSession::getClipRect(int* a, int* b, int* c, int* d) const
{
    // Stream records are searched, not the media list, so the rectangle is found only once a video
    // medium has a stream record.
    CStreamRecord* record = streamFirst_;
    while (record && record->node->getMediaKind() != CMediaNode::KIND_VIDEO)
        record = record->next;
    if (!record || !record->node->medium)
        return false;
    const char* text = nullptr;
    // The first a-line holding "cliprect:" is used, its value starting after the colon, as in
    // "a=cliprect:0,0,240,320".
    for (string_list_t* s = record->node->medium->unparsed_a_lines; s && !text; s = s->next)
        if (s->string_val)
            if (const char* hit = std::strstr(s->string_val, "cliprect:"))
                text = hit + std::strlen("cliprect") + 1;
    if (!text)
        return false;
    int v[4];
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        // A comma must follow each number directly; blanks are allowed only before a number, where
        // scanInt skips them.
        if (i > 0 && *p++ != ',')
            return false;
        if (!scanInt(p, v[i]))
            return false;
    }
    // top, left, bottom, right: the right edge is the width, the bottom the height.
    int ra = v[0], rb = v[1], rd = v[2], rc = v[3];
    // Each of the four must lie in 0..2048, or nothing is written.
    for (int x : v)
        if (x < 0 || x > 2048)
            return false;
    // For "0,0,240,320" the outputs are a=0, b=0, c=320, d=240: c takes the fourth number and d
    // the third; null outputs are skipped.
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
