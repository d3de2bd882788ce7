// SDP text as an RTSP server's DESCRIBE body or an .sdp file gives it.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/sdp/sdp.h"

size_t g_sink;   // keeps the reads from being optimised away

namespace {

void touch(const char* s)
{
    if (s)
        g_sink += std::strlen(s);
}

void touchList(const string_list_t* l)
{
    for (; l; l = l->next)
        touch(l->string_val);
}

void touchConnect(const connect_desc_t& c)
{
    touch(c.conn_type);
    touch(c.conn_addr);
    g_sink += c.ttl + c.num_addr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The decoder takes NUL-terminated text, as the network layer hands it over.
    const std::string text(reinterpret_cast<const char*>(data), size);
    sdp_decode_info_t* info = set_sdp_decode_from_memory(text.c_str());
    if (!info)
        return 0;
    session_desc_t* sessions = nullptr;
    int translated = 0;
    const int rc = sdp_decode(info, &sessions, &translated);
    sdp_decode_info_free(info);
    if (rc != 0 && sessions)
        __builtin_trap();   // a failed decode hands out nothing
    int counted = 0;
    for (session_desc_t* s = sessions; s; s = s->next) {
        ++counted;
        touch(s->orig_username);
        touch(s->session_id);
        touch(s->session_version);
        touch(s->create_addr_type);
        touch(s->create_addr);
        touch(s->session_name);
        touch(s->session_desc);
        touch(s->control_string);
        touchConnect(s->session_connect);
        touchList(s->unparsed_a_lines);
        for (media_desc_t* m = s->media; m; m = m->next) {
            if (m->parent != s)
                __builtin_trap();
            touch(m->media);
            touch(m->proto);
            touch(m->media_desc);
            touch(m->control_string);
            touchConnect(m->media_connect);
            touchList(m->unparsed_a_lines);
            for (format_list_t* f = m->fmt; f; f = f->next) {
                if (f->media != m)
                    __builtin_trap();
                touch(f->fmt);
                touch(f->fmt_param);
                if (f->rtpmap)
                    touch(f->rtpmap->encode_name);
            }
        }
    }
    if (rc == 0 && counted != translated)
        __builtin_trap();
    // What the session does with a relative control string.
    if (sessions && !sdp_replace_string(&sessions->control_string, "rtsp://127.0.0.1/clip"))
        __builtin_trap();
    sdp_free_session_desc(sessions);
    return 0;
}
