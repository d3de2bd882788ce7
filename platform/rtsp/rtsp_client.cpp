/*
 * Speaks RTSP/1.0 as a client over one non-blocking TCP connection per rtsp_client_t. Each public
 * request goes through transact and transactOnce, which reconnect if the socket was closed and
 * send the request with the next CSeq. They then cut replies out of the pending byte buffer with
 * rtsp_take_reply until one is not older than the request. Replies are calloc'd rtsp_decode_t
 * records whose strings free_decode_response releases. SETUP adds session records and remembers
 * the last id for aggregate PLAY and TEARDOWN, and every socket wait ends at a deadline or once
 * netabort::requested() is true.
 */
#include "platform/rtsp/rtsp_client.h"

#include "platform/log/Log.h"
#include "platform/rtsp/OpenAbort.h"
#include "platform/text/TextHelpers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

// Owns the socket, the pending bytes and the session list; free_rtsp_client releases all of them.
struct rtsp_client_t {
    std::string url;
    std::string host;
    int port = RTSP_DEFAULT_PORT;
    int sock = -1;
    // Increases once per request built and is never reset, not even on reconnect, so a late reply
    // can be recognised by its smaller CSeq.
    uint32_t nextCseq = 1;
    // Connecting gets a deadline of this many ms, and sending plus reading the reply share another
    // deadline of the same length.
    int timeoutMs = RTSP_REPLY_TIMEOUT_MS;
    std::string pending;          // bytes read past the last reply
    std::string sessionId;        // id of the last session made, sent with aggregate requests
    // Singly linked, newest first; records are freed only by free_rtsp_client.
    rtsp_session_t* sessions = nullptr;
};

namespace {

using Clock = std::chrono::steady_clock;

using textutil::dup;
using textutil::trimLine;
using textutil::equalsNoCase;

// Texts that go into a request line or header must not carry line breaks.
bool safeText(const char* s)
{
    // Null counts as unsafe. A CR or LF in the text could end a header line early and start
    // another one.
    return s && !std::strpbrk(s, "\r\n");
}

bool parseUrl(const char* url, std::string& host, int& port)
{
    if (!url || std::strncmp(url, "rtsp://", 7) != 0 || !safeText(url))
        return false;
    std::string_view rest(url + 7);
    size_t end = rest.find_first_of(":/");
    host = std::string(rest.substr(0, end));
    // 255 bytes is the longest DNS name.
    if (host.empty() || host.size() > 255)
        return false;
    port = RTSP_DEFAULT_PORT;
    if (end != std::string_view::npos && rest[end] == ':') {
        std::string_view p = rest.substr(end + 1);
        p = p.substr(0, p.find('/'));
        unsigned v = 0;
        auto r = std::from_chars(p.data(), p.data() + p.size(), v);
        if (p.empty() || p.size() > 5 || r.ec != std::errc() || r.ptr != p.data() + p.size() || v == 0 ||
            v > 65535)
            return false;
        port = static_cast<int>(v);
    }
    return true;
}

// Negative remainders become 0, because poll with -1 would wait without limit.
int remainingMs(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// poll() until the socket is ready, the deadline passes or the calling thread's open is given up
// (both give 0).
int pollUntil(pollfd& pfd, Clock::time_point deadline)
{
    // Polls in slices of at most kSliceMs, so the abort flag is checked every 20 ms. With 50 ms
    // left it polls for 20, 20 and then 10 ms, and returns that last result (0 on time-out). A
    // ready socket or a poll error (-1) returns at once.
    for (;;) {
        if (netabort::requested())
            return 0;
        const int left = remainingMs(deadline);
        const int slice = left < netabort::kSliceMs ? left : netabort::kSliceMs;
        const int rc = ::poll(&pfd, 1, slice);
        if (rc != 0 || left <= slice)
            return rc;
    }
}

void closeSocket(rtsp_client_t* c)
{
    if (c->sock >= 0)
        ::close(c->sock);
    c->sock = -1;
    c->pending.clear();
}

// Works with IPv4 only and tries the resolved addresses in turn under one shared deadline until
// one connects. The socket stays non-blocking, which sendAll and readMore rely on. Returns BAD_URL
// when the name does not resolve and CLOSED_SOCKET when no address connects.
int connectClient(rtsp_client_t* c)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    std::string service = std::to_string(c->port);
    if (getaddrinfo(c->host.c_str(), service.c_str(), &hints, &res) != 0 || !res)
        return RTSP_RESPONSE_BAD_URL;
    int result = RTSP_RESPONSE_CLOSED_SOCKET;
    auto deadline = Clock::now() + std::chrono::milliseconds(c->timeoutMs);
    for (addrinfo* ai = res; ai && result != RTSP_RESPONSE_GOOD; ai = ai->ai_next) {
        int s = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
        if (s < 0)
            continue;
        int rc = ::connect(s, ai->ai_addr, ai->ai_addrlen);
        // A non-blocking connect normally returns EINPROGRESS. Writability then means the attempt
        // has finished, and SO_ERROR tells whether it succeeded.
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd pfd{s, POLLOUT, 0};
            int err = 0;
            socklen_t len = sizeof err;
            if (pollUntil(pfd, deadline) == 1 &&
                getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
                rc = 0;
        }
        if (rc == 0) {
            int one = 1;
            // Requests are small single writes, and turning off Nagle's algorithm sends each one
            // at once.
            setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            c->sock = s;
            result = RTSP_RESPONSE_GOOD;
        } else {
            ::close(s);
        }
    }
    freeaddrinfo(res);
    return result;
}

// Loops over partial sends. MSG_NOSIGNAL makes a closed peer an EPIPE error instead of a SIGPIPE.
// A full send buffer waits for POLLOUT under the deadline; false means time-out, abort or error.
bool sendAll(rtsp_client_t* c, const std::string& data, Clock::time_point deadline)
{
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = ::send(c->sock, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n > 0) {
            off += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            pollfd pfd{c->sock, POLLOUT, 0};
            if (pollUntil(pfd, deadline) <= 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

// Reads more bytes into pending; false on time-out, error or end of stream.
bool readMore(rtsp_client_t* c, Clock::time_point deadline, int& failure)
{
    char buf[8192];
    for (;;) {
        // Returns as soon as any bytes have arrived; readReply decides whether a reply is
        // complete.
        ssize_t n = ::recv(c->sock, buf, sizeof buf, 0);
        if (n > 0) {
            c->pending.append(buf, static_cast<size_t>(n));
            return true;
        }
        if (n == 0) {
            failure = RTSP_RESPONSE_CLOSED_SOCKET;
            return false;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            failure = RTSP_RESPONSE_CLOSED_SOCKET;
            return false;
        }
        pollfd pfd{c->sock, POLLIN, 0};
        // Once the deadline has passed, this fails at once without another zero-length poll; both
        // time-out and abort give RECV_ERROR.
        if (remainingMs(deadline) == 0 || pollUntil(pfd, deadline) <= 0) {
            failure = RTSP_RESPONSE_RECV_ERROR;
            return false;
        }
    }
}

// field must start null, which the calloc'd record guarantees. Later duplicates of a header are
// ignored, and a failed copy is reported as a malformed header.
bool setHeader(char*& field, std::string_view value)
{
    if (field)
        return true;   // the first occurrence counts
    field = dup(value);
    return field != nullptr;
}

// Decodes a header block (status line and header lines, no terminating blank line).
int decodeHeaders(std::string_view block, rtsp_decode_t* d, size_t& bodyLength)
{
    bodyLength = 0;
    size_t eol = block.find('\n');
    std::string_view status = trimLine(block.substr(0, eol));
    // In "RTSP/1.0 200 OK" the version ends at the first space (sp 8), the code is the three
    // digits after it and the trimmed rest is the reason ("OK", possibly empty). 12 is the length
    // of "RTSP/1.0 200", the shortest accepted line.
    if (status.size() < 12 || status.substr(0, 5) != "RTSP/")
        return RTSP_RESPONSE_MALFORM_HEADER;
    size_t sp = status.find(' ');
    if (sp == std::string_view::npos || sp + 4 > status.size())
        return RTSP_RESPONSE_MALFORM_HEADER;
    std::string_view code = status.substr(sp + 1, 3);
    for (char ch : code)
        if (ch < '0' || ch > '9')
            return RTSP_RESPONSE_MALFORM_HEADER;
    // Rejects a code longer than three digits, such as "2000".
    if (sp + 4 < status.size() && status[sp + 4] != ' ')
        return RTSP_RESPONSE_MALFORM_HEADER;
    std::memcpy(d->retcode, code.data(), 3);
    d->retcode[3] = '\0';
    d->retresp = dup(trimLine(sp + 4 < status.size() ? status.substr(sp + 5) : std::string_view()));
    if (!d->retresp)
        return RTSP_RESPONSE_MALFORM_HEADER;
    size_t pos = eol == std::string_view::npos ? block.size() : eol + 1;
    while (pos < block.size()) {
        size_t next = block.find('\n', pos);
        std::string_view line = block.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
        pos = next == std::string_view::npos ? block.size() : next + 1;
        line = trimLine(line);
        if (line.empty())
            continue;
        // Each later line is split at its first colon, and names are compared without regard to
        // case.
        size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;   // continuation or junk lines carry nothing we use
        std::string_view name = trimLine(line.substr(0, colon));
        std::string_view value = trimLine(line.substr(colon + 1));
        bool ok = true;
        if (equalsNoCase(name, "Content-Length")) {
            unsigned long long v = 0;
            auto r = std::from_chars(value.data(), value.data() + value.size(), v);
            // A bad or oversized length refuses the whole reply, since the end of the body could
            // not be found.
            if (value.empty() || r.ec != std::errc() || r.ptr != value.data() + value.size() ||
                v > RTSP_MAX_BODY_BYTES)
                return RTSP_RESPONSE_MALFORM_HEADER;
            bodyLength = static_cast<size_t>(v);
        } else if (equalsNoCase(name, "CSeq")) {
            unsigned v = 0;
            auto r = std::from_chars(value.data(), value.data() + value.size(), v);
            // A CSeq that is not a plain number is ignored and have_cseq stays 0; transactOnce
            // then takes the reply as the answer to the current request.
            if (r.ec == std::errc() && r.ptr == value.data() + value.size()) {
                d->cseq = v;
                d->have_cseq = 1;
            }
        } else if (equalsNoCase(name, "Connection")) {
            if (equalsNoCase(value, "close"))
                d->close_connection = 1;
        } else if (equalsNoCase(name, "Content-Base")) {
            ok = setHeader(d->content_base, value);
        } else if (equalsNoCase(name, "Content-Location")) {
            ok = setHeader(d->content_location, value);
        } else if (equalsNoCase(name, "Content-Type")) {
            ok = setHeader(d->content_type, value);
        } else if (equalsNoCase(name, "Location")) {
            ok = setHeader(d->location, value);
        } else if (equalsNoCase(name, "Range")) {
            ok = setHeader(d->range, value);
        } else if (equalsNoCase(name, "RTP-Info")) {
            ok = setHeader(d->rtp_info, value);
        } else if (equalsNoCase(name, "Server")) {
            ok = setHeader(d->server, value);
        } else if (equalsNoCase(name, "Session")) {
            ok = setHeader(d->session, value);
        } else if (equalsNoCase(name, "Transport")) {
            ok = setHeader(d->transport, value);
        }
        if (!ok)
            return RTSP_RESPONSE_MALFORM_HEADER;
    }
    // Without a Content-Length header, bodyLength stays 0 and the reply is taken to have no body.
    d->content_length = static_cast<uint32_t>(bodyLength);
    return RTSP_RESPONSE_GOOD;
}

// Reads one reply, waiting for more bytes while it is incomplete.
int readReply(rtsp_client_t* c, Clock::time_point deadline, rtsp_decode_t** out)
{
    // Alternates between cutting a whole reply from pending and reading more; a failed read
    // returns readMore's failure code.
    int failure = RTSP_RESPONSE_RECV_ERROR;
    for (;;) {
        int rc = rtsp_take_reply(c->pending, out);
        if (rc != RTSP_REPLY_INCOMPLETE)
            return rc;
        if (!readMore(c, deadline, failure))
            return failure;
    }
}

void appendHeader(std::string& req, const char* name, const char* value)
{
    if (!value)
        return;
    req += name;
    req += ": ";
    req += value;
    req += "\r\n";
}

// Every text is checked before any connect, so bad input never opens a socket. A socket closed by
// an earlier failure or by "Connection: close" is reopened here.
int transactOnce(rtsp_client_t* c, const char* method, const char* url, const rtsp_command_t* cmd,
                 const char* sessionId, rtsp_decode_t** decode_result)
{
    if (decode_result)
        *decode_result = nullptr;
    if (!c || !safeText(url))
        return RTSP_RESPONSE_MISSING_OR_BAD_PARAM;
    const char* useragent = RTSP_DEFAULT_USER_AGENT;
    if (cmd) {
        const char* values[] = {cmd->accept, cmd->authorization, cmd->bandwidth, cmd->range,
                                cmd->scale,  cmd->speed,         cmd->transport, cmd->useragent};
        for (const char* v : values)
            if (v && !safeText(v))
                return RTSP_RESPONSE_MISSING_OR_BAD_PARAM;
        if (cmd->useragent)
            useragent = cmd->useragent;
    }
    if (sessionId && !safeText(sessionId))
        return RTSP_RESPONSE_MISSING_OR_BAD_PARAM;
    if (c->sock < 0) {
        int rc = connectClient(c);
        if (rc != RTSP_RESPONSE_GOOD)
            return rc;
    }
    // The CSeq is used up even if the send then fails.
    uint32_t cseq = c->nextCseq++;
    std::string req;
    req.reserve(256);
    req += method;
    req += ' ';
    req += url;
    req += " RTSP/1.0\r\nCSeq: ";
    req += std::to_string(cseq);
    req += "\r\n";
    if (cmd) {
        appendHeader(req, "Accept", cmd->accept);
        appendHeader(req, "Authorization", cmd->authorization);
        appendHeader(req, "Bandwidth", cmd->bandwidth);
        appendHeader(req, "Range", cmd->range);
        appendHeader(req, "Scale", cmd->scale);
        appendHeader(req, "Speed", cmd->speed);
        appendHeader(req, "Transport", cmd->transport);
    }
    // An empty id sends no Session header, so aggregate calls made before any SETUP carry none.
    if (sessionId && *sessionId)
        appendHeader(req, "Session", sessionId);
    appendHeader(req, "User-Agent", useragent);
    req += "\r\n";

    // One deadline covers the send and all reads, including any late replies skipped below.
    auto deadline = Clock::now() + std::chrono::milliseconds(c->timeoutMs);
    // After a failed send the connection is in an unknown state, so it is dropped; the next
    // request reconnects.
    if (!sendAll(c, req, deadline)) {
        closeSocket(c);
        return RTSP_RESPONSE_CLOSED_SOCKET;
    }
    for (;;) {
        rtsp_decode_t* d = nullptr;
        int rc = readReply(c, deadline, &d);
        if (rc != RTSP_RESPONSE_GOOD) {
            closeSocket(c);
            return rc;
        }
        // A reply without a CSeq is accepted as the answer to this request.
        if (d->have_cseq && d->cseq < cseq) {   // a late reply to an earlier request
            free_decode_response(d);
            continue;
        }
        // The socket is closed after this reply has been read, and the next request reconnects.
        if (d->close_connection)
            closeSocket(c);
        // The first digit of the code decides: 2xx gives GOOD, 3xx REDIRECT and anything else BAD.
        // The decoded reply is handed back in every case, so callers can read its headers, for
        // example Location.
        int result = RTSP_RESPONSE_BAD;
        if (d->retcode[0] == '2')
            result = RTSP_RESPONSE_GOOD;
        else if (d->retcode[0] == '3')
            result = RTSP_RESPONSE_REDIRECT;
        if (decode_result)
            *decode_result = d;
        else
            free_decode_response(d);
        return result;
    }
}

// One request and its reply; anything but a 2xx reply leaves a line, since the callers only
// see a code.
int transact(rtsp_client_t* c, const char* method, const char* url, const rtsp_command_t* cmd,
             const char* sessionId, rtsp_decode_t** decode_result)
{
    // d stays null when no reply was decoded, so the log tells a server's answer apart from a
    // local failure.
    rtsp_decode_t* d = nullptr;
    const int rc = transactOnce(c, method, url, cmd, sessionId, &d);
    if (rc != RTSP_RESPONSE_GOOD) {
        if (d)
            qCDebug(lcNet) << "RTSP" << method << url << "answered" << d->retcode << (d->retresp ? d->retresp : "");
        else
            qCDebug(lcNet) << "RTSP" << method << (url ? url : "(no URL)") << "failed:" << rc;
    }
    if (decode_result)
        *decode_result = d;
    else
        free_decode_response(d);
    return rc;
}

// "12345;timeout=60" gives "12345", and a null header gives "".
std::string sessionIdOf(const char* header)
{
    std::string_view v = header ? std::string_view(header) : std::string_view();
    v = trimLine(v.substr(0, v.find(';')));
    return std::string(v);
}

} // namespace

// Cuts the first complete reply out of p and decodes it into *out, which the caller frees with
// free_decode_response. When more bytes are needed it returns RTSP_REPLY_INCOMPLETE and leaves the
// reply in p; *out stays null unless the result is GOOD.
int rtsp_take_reply(std::string& p, rtsp_decode_t** out)
{
    *out = nullptr;
    for (;;) {
        // Interleaved binary data is '$', a channel byte and a 16-bit big-endian length, followed
        // by that many bytes. '$', 0, 0x01, 0x00 plus 256 bytes removes 260 bytes; a partial frame
        // waits for more.
        if (!p.empty() && p[0] == '$') {
            if (p.size() < 4)
                return RTSP_REPLY_INCOMPLETE;
            size_t len = 4 + ((static_cast<unsigned char>(p[2]) << 8) | static_cast<unsigned char>(p[3]));
            if (p.size() < len)
                return RTSP_REPLY_INCOMPLETE;
            p.erase(0, len);
            continue;
        }
        size_t lead = 0;
        // Stray blank lines between replies are dropped.
        while (lead < p.size() && (p[lead] == '\r' || p[lead] == '\n'))
            ++lead;
        p.erase(0, lead);
        size_t end = p.find("\r\n\r\n");
        size_t sepLen = 4;
        // The header block ends at CRLFCRLF or LFLF, whichever comes first; sepLen records which,
        // so the body starts right after it.
        size_t alt = p.find("\n\n");
        if (alt != std::string::npos && (end == std::string::npos || alt < end)) {
            end = alt;
            sepLen = 2;
        }
        if (end == std::string::npos) {
            // Limits how much is buffered while no header end has arrived, and below, how long a
            // complete header block may be.
            if (p.size() > RTSP_MAX_HEADER_BYTES)
                return RTSP_RESPONSE_MALFORM_HEADER;
            return RTSP_REPLY_INCOMPLETE;
        }
        if (end > RTSP_MAX_HEADER_BYTES)
            return RTSP_RESPONSE_MALFORM_HEADER;
        auto* d = static_cast<rtsp_decode_t*>(std::calloc(1, sizeof(rtsp_decode_t)));
        if (!d)
            return RTSP_RESPONSE_MALFORM_HEADER;
        size_t bodyLength = 0;
        int rc = decodeHeaders(std::string_view(p).substr(0, end), d, bodyLength);
        if (rc != RTSP_RESPONSE_GOOD) {
            free_decode_response(d);
            return rc;
        }
        // A 100-byte header block, CRLFCRLF and a 50-byte body make 154 bytes. While the body is
        // incomplete the record is discarded, and the headers are decoded again on the next call.
        size_t total = end + sepLen + bodyLength;
        if (p.size() < total) {
            free_decode_response(d);
            return RTSP_REPLY_INCOMPLETE;
        }
        if (bodyLength > 0) {
            d->body = dup(std::string_view(p).substr(end + sepLen, bodyLength));
            if (!d->body) {
                free_decode_response(d);
                return RTSP_RESPONSE_MALFORM_HEADER;
            }
        }
        // Only the complete reply is removed; bytes after it stay for the next call.
        p.erase(0, total);
        *out = d;
        return RTSP_RESPONSE_GOOD;
    }
}

// err may be null. Parses the URL and connects at once, so a client is only returned with a live
// connection. On failure it returns null with the reason in *err.
rtsp_client_t* rtsp_create_client(const char* url, int* err)
{
    int dummy = 0;
    if (!err)
        err = &dummy;
    auto* c = new (std::nothrow) rtsp_client_t;
    if (!c) {
        *err = RTSP_RESPONSE_MISSING_OR_BAD_PARAM;
        return nullptr;
    }
    if (!parseUrl(url, c->host, c->port)) {
        qCDebug(lcNet) << "RTSP: not a usable URL:" << (url ? url : "(null)");
        delete c;
        *err = RTSP_RESPONSE_BAD_URL;
        return nullptr;
    }
    c->url = url;
    int rc = connectClient(c);
    if (rc != RTSP_RESPONSE_GOOD) {
        qCDebug(lcNet) << "RTSP: no connection to" << c->host.c_str() << "port" << c->port << ":" << rc;
        delete c;
        *err = rc;
        return nullptr;
    }
    *err = RTSP_RESPONSE_GOOD;
    return c;
}

// Null does nothing. Closing the client frees every session record, so rtsp_session_t pointers
// from rtsp_send_setup become invalid.
void free_rtsp_client(rtsp_client_t* info)
{
    if (!info)
        return;
    closeSocket(info);
    rtsp_session_t* s = info->sessions;
    while (s) {
        rtsp_session_t* next = s->next;
        std::free(s->session);
        std::free(s->url);
        std::free(s);
        s = next;
    }
    delete info;
}

// Values of 0 or less are ignored. A new value applies from the next request or connect.
void rtsp_set_reply_timeout(rtsp_client_t* info, int ms)
{
    if (info && ms > 0)
        info->timeoutMs = ms;
}

// DESCRIBE goes to the URL given at creation, without a Session header.
int rtsp_send_describe(rtsp_client_t* info, rtsp_command_t* cmd, rtsp_decode_t** decode_result)
{
    if (!info)
        return RTSP_RESPONSE_MISSING_OR_BAD_PARAM;
    return transact(info, "DESCRIBE", info->url.c_str(), cmd, nullptr, decode_result);
}

// session_result is required and is set only on success. With is_aggregate and an id from an
// earlier SETUP, that id is sent so the server adds this stream to the same session.
int rtsp_send_setup(rtsp_client_t* info, const char* url, rtsp_command_t* cmd, rtsp_session_t** session_result,
                    rtsp_decode_t** decode_result, int is_aggregate)
{
    if (session_result)
        *session_result = nullptr;
    if (!info || !url || !session_result)
        return RTSP_RESPONSE_MISSING_OR_BAD_PARAM;
    const char* sent = is_aggregate && !info->sessionId.empty() ? info->sessionId.c_str() : nullptr;
    // sentCopy is also the id recorded when the reply carries no Session header.
    std::string sentCopy = sent ? sent : "";
    rtsp_decode_t* d = nullptr;
    int rc = transact(info, "SETUP", url, cmd, sent ? sentCopy.c_str() : nullptr, &d);
    if (rc == RTSP_RESPONSE_GOOD) {
        std::string id = d->session ? sessionIdOf(d->session) : sentCopy;
        rtsp_session_t* s = nullptr;
        // An aggregate SETUP reuses the record with the same id, so the list holds one record per
        // session; otherwise each success adds a new record.
        if (is_aggregate) {
            for (rtsp_session_t* it = info->sessions; it; it = it->next)
                if (id == it->session)
                    s = it;
        }
        if (!s) {
            s = static_cast<rtsp_session_t*>(std::calloc(1, sizeof(rtsp_session_t)));
            if (s) {
                s->parent = info;
                s->session = dup(id);
                s->url = dup(url);
                if (!s->session || !s->url) {
                    std::free(s->session);
                    std::free(s->url);
                    std::free(s);
                    s = nullptr;
                }
            }
            // A failed allocation turns the server's success into an error: no record is added and
            // *session_result stays null.
            if (!s) {
                rc = RTSP_RESPONSE_MISSING_OR_BAD_PARAM;
            } else {
                s->next = info->sessions;
                info->sessions = s;
            }
        }
        if (s) {
            // The newest id becomes the one that later aggregate requests send.
            info->sessionId = id;
            *session_result = s;
        }
    }
    // The decoded reply is handed back, or freed, on every path whether the request succeeded or
    // not.
    if (decode_result)
        *decode_result = d;
    else
        free_decode_response(d);
    return rc;
}

int rtsp_send_play(rtsp_session_t* session, rtsp_command_t* cmd, rtsp_decode_t** decode_result)
{
    if (decode_result)
        *decode_result = nullptr;
    if (!session || !session->parent)
        return RTSP_RESPONSE_MISSING_OR_BAD_PARAM;
    // PLAY goes to the URL and session id recorded at SETUP.
    return transact(session->parent, "PLAY", session->url, cmd, session->session, decode_result);
}

int rtsp_send_teardown(rtsp_session_t* session, rtsp_command_t* cmd, rtsp_decode_t** decode_result)
{
    if (decode_result)
        *decode_result = nullptr;
    if (!session || !session->parent)
        return RTSP_RESPONSE_MISSING_OR_BAD_PARAM;
    // The record stays in the client's list after TEARDOWN; only free_rtsp_client frees it.
    return transact(session->parent, "TEARDOWN", session->url, cmd, session->session, decode_result);
}

int rtsp_send_aggregate_play(rtsp_client_t* info, const char* aggregate_url, rtsp_command_t* cmd,
                             rtsp_decode_t** decode_result)
{
    if (decode_result)
        *decode_result = nullptr;
    if (!info || !aggregate_url)
        return RTSP_RESPONSE_MISSING_OR_BAD_PARAM;
    // A copy of the last id from SETUP. It is empty before any SETUP, and then no Session header
    // is sent.
    std::string id = info->sessionId;
    return transact(info, "PLAY", aggregate_url, cmd, id.c_str(), decode_result);
}

int rtsp_send_aggregate_teardown(rtsp_client_t* info, const char* aggregate_url, rtsp_command_t* cmd,
                                 rtsp_decode_t** decode_result)
{
    if (decode_result)
        *decode_result = nullptr;
    if (!info || !aggregate_url)
        return RTSP_RESPONSE_MISSING_OR_BAD_PARAM;
    std::string id = info->sessionId;
    return transact(info, "TEARDOWN", aggregate_url, cmd, id.c_str(), decode_result);
}

// Accepts null. Every string field and the record itself are released with std::free, matching the
// calloc in rtsp_take_reply.
void free_decode_response(rtsp_decode_t* decode)
{
    if (!decode)
        return;
    std::free(decode->retresp);
    std::free(decode->body);
    std::free(decode->content_base);
    std::free(decode->content_location);
    std::free(decode->content_type);
    std::free(decode->location);
    std::free(decode->range);
    std::free(decode->rtp_info);
    std::free(decode->server);
    std::free(decode->session);
    std::free(decode->transport);
    std::free(decode);
}
