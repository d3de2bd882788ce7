#pragma once
// RTSP/1.0 client with the librtsp calling shape: one TCP connection per client,
// requests numbered by CSeq, replies decoded into rtsp_decode_t (freed by the caller
// with free_decode_response), sessions made by SETUP and kept by the client.
//
// Threads. No lock: a client and its sessions are used by one thread at a time. Every send
// blocks until the reply arrives or the reply time-out passes (connecting too). The creator
// frees the client with free_rtsp_client, which frees its sessions.
#include <cstdint>
#include <string>

// Results of the send calls and of rtsp_create_client.
enum {
    RTSP_RESPONSE_GOOD = 0,
    RTSP_RESPONSE_REDIRECT = 1,                 // 3xx reply
    RTSP_RESPONSE_RECV_ERROR = -1,              // no (complete) reply in time
    RTSP_RESPONSE_BAD = -2,                     // 4xx or 5xx reply
    RTSP_RESPONSE_MISSING_OR_BAD_PARAM = -3,
    RTSP_RESPONSE_BAD_URL = -4,
    RTSP_RESPONSE_CLOSED_SOCKET = -5,           // connection lost or refused
    RTSP_RESPONSE_MALFORM_HEADER = -6,          // reply not understood, or over its size caps
};

constexpr const char* RTSP_DEFAULT_USER_AGENT = "Cisco RTSP 1.0";
constexpr int RTSP_DEFAULT_PORT = 554;
constexpr int RTSP_REPLY_TIMEOUT_MS = 10000;
constexpr unsigned RTSP_MAX_HEADER_BYTES = 16 * 1024;
constexpr unsigned RTSP_MAX_BODY_BYTES = 1024 * 1024;

// Optional request headers; a null entry is not sent.
struct rtsp_command_t {
    const char* accept;
    const char* authorization;
    const char* bandwidth;
    const char* range;
    const char* scale;
    const char* speed;
    const char* transport;
    const char* useragent;   // null: RTSP_DEFAULT_USER_AGENT
};

// A decoded reply; absent headers are null.
struct rtsp_decode_t {
    uint32_t content_length;
    uint32_t cseq;
    int have_cseq;           // the reply carried a CSeq header
    int close_connection;
    char retcode[4];         // three digits
    char* retresp;           // reason phrase
    char* body;              // content_length bytes plus a NUL, null without a body
    char* content_base;
    char* content_location;
    char* content_type;
    char* location;
    char* range;
    char* rtp_info;
    char* server;
    char* session;           // as received, with its parameters
    char* transport;
};

struct rtsp_client_t;

struct rtsp_session_t {
    rtsp_session_t* next;
    rtsp_client_t* parent;
    char* session;           // id without ";timeout=..."
    char* url;               // URL of the SETUP that made it
};

// Parses the URL ("rtsp://host[:port][/...]") and connects; null and *err on failure.
rtsp_client_t* rtsp_create_client(const char* url, int* err);
void free_rtsp_client(rtsp_client_t* info);
// Reply wait limit in ms (RTSP_REPLY_TIMEOUT_MS by default).
void rtsp_set_reply_timeout(rtsp_client_t* info, int ms);

int rtsp_send_describe(rtsp_client_t* info, rtsp_command_t* cmd, rtsp_decode_t** decode_result);
// In aggregate mode the client's existing session id is sent and reused.
int rtsp_send_setup(rtsp_client_t* info, const char* url, rtsp_command_t* cmd,
                    rtsp_session_t** session_result, rtsp_decode_t** decode_result, int is_aggregate);
int rtsp_send_play(rtsp_session_t* session, rtsp_command_t* cmd, rtsp_decode_t** decode_result);
int rtsp_send_teardown(rtsp_session_t* session, rtsp_command_t* cmd, rtsp_decode_t** decode_result);
int rtsp_send_aggregate_play(rtsp_client_t* info, const char* aggregate_url, rtsp_command_t* cmd,
                             rtsp_decode_t** decode_result);
int rtsp_send_aggregate_teardown(rtsp_client_t* info, const char* aggregate_url, rtsp_command_t* cmd,
                                 rtsp_decode_t** decode_result);

void free_decode_response(rtsp_decode_t* decode);

// Decodes the reply at the front of the bytes received so far: interleaved binary data
// ("$", channel, length) and line breaks before it are dropped, the reply's own bytes are taken
// out. RTSP_RESPONSE_GOOD with *decode_result set, RTSP_REPLY_INCOMPLETE while more bytes could
// still complete it, or RTSP_RESPONSE_MALFORM_HEADER.
constexpr int RTSP_REPLY_INCOMPLETE = 100;
int rtsp_take_reply(std::string& bytes, rtsp_decode_t** decode_result);
