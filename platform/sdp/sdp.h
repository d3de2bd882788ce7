#pragma once
// Session description decoder with the libsdp calling shape: decode blocks made from
// memory or from a file, one session_desc_t per "v=" section, strings owned by the
// description (malloc'd) and released by sdp_free_session_desc.
#include <cstdint>

// Results of sdp_decode.
enum {
    ESDP_ATTRIBUTES_NO_COLON = 1,
    ESDP_BANDWIDTH = 2,
    ESDP_CONNECT = 3,
    ESDP_FORMAT = 4,
    ESDP_KEY = 5,
    ESDP_MEDIA = 6,
    ESDP_ORIGIN = 7,
    ESDP_REPEAT = 8,
    ESDP_TIME = 9,
    ESDP_TIME_ADJ = 10,
    ESDP_ZONES = 11,
    ESDP_NO_MEM = 12,
    ESDP_UNKNOWN_LINE = 13,
    ESDP_READ = 14,          // the file could not be read
    ESDP_TOO_LARGE = 15,     // more than SDP_MAX_TEXT bytes
    ESDP_NO_SESSION = 16,    // no "v=" line at all
};

constexpr unsigned SDP_MAX_TEXT = 64 * 1024;

struct media_desc_t;
struct session_desc_t;

struct string_list_t {
    string_list_t* next;
    char* string_val;
};

struct rtpmap_desc_t {
    char* encode_name;
    uint32_t clock_rate;     // 0 when the rtpmap names none
    uint32_t encode_param;   // channels for audio, 0 when absent
};

struct format_list_t {
    format_list_t* next;
    media_desc_t* media;
    char* fmt;               // payload number text of the "m=" line
    rtpmap_desc_t* rtpmap;   // null without a=rtpmap
    char* fmt_param;         // text of a=fmtp after the payload number, null without
};

struct connect_desc_t {
    char* conn_type;         // "IP4"
    char* conn_addr;         // address without its "/ttl" suffix
    uint32_t ttl;
    uint32_t num_addr;
    int used;
};

struct range_desc_t {
    int have_range;
    int range_is_npt;
    double range_start;      // "now" reads as 0 with range_start_now set
    double range_end;        // 0 when the end is open
    int range_end_infinite;
    int range_start_now;
};

struct media_desc_t {
    media_desc_t* next;
    session_desc_t* parent;
    char* media;             // "video", "audio", ...
    uint16_t port;
    uint32_t num_ports;
    char* proto;
    format_list_t* fmt;
    char* media_desc;        // i=
    connect_desc_t media_connect;
    range_desc_t media_range;
    char* control_string;
    string_list_t* unparsed_a_lines;   // whole "a=..." lines not understood here
};

struct session_desc_t {
    session_desc_t* next;
    char* orig_username;
    char* session_id;
    char* session_version;
    char* create_addr_type;
    char* create_addr;
    char* session_name;
    char* session_desc;
    connect_desc_t session_connect;
    range_desc_t session_range;
    char* control_string;
    media_desc_t* media;
    string_list_t* unparsed_a_lines;
};

struct sdp_decode_info_t;

// A decode block over a copy of the text (null when out of memory).
sdp_decode_info_t* set_sdp_decode_from_memory(const char* memptr);
// A decode block over a file; the file is read (at most SDP_MAX_TEXT bytes) by sdp_decode.
sdp_decode_info_t* set_sdp_decode_from_filename(const char* filename);
void sdp_decode_info_free(sdp_decode_info_t* decode);

// Decodes every session of the text; *retval gets the first (a list through next),
// *translated the number of sessions. 0 or an ESDP_ value; on failure *retval is null.
int sdp_decode(sdp_decode_info_t* decode, session_desc_t** retval, int* translated);

void sdp_free_session_desc(session_desc_t* sptr);

// Replaces a string field of a description with a copy of value (null clears it); false when out of memory.
bool sdp_replace_string(char** field, const char* value);
