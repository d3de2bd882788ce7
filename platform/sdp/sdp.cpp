/*
 * Decodes session description text into malloc'd linked lists: one session_desc_t per "v=" line,
 * each owning a media_desc_t list whose format_list_t entries carry rtpmap and fmtp data.
 * sdp_decode takes the text from a decode block (a stored copy or a file read on demand), caps it
 * at SDP_MAX_TEXT, and passes it to decodeText. decodeText walks the text line by line, keeping
 * the current session and current media so that c=, i= and a= lines attach to the latest m=
 * section, or to the session before its first m=. Attributes that are not understood, or that
 * repeat one already taken, are kept whole in unparsed_a_lines. Any error frees the partly built
 * list, so a failed decode hands the caller nothing.
 */
#include "platform/sdp/sdp.h"

#include "platform/text/TextHelpers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

// fromFile decides how text is read: true means text is a file name opened later by sdp_decode,
// false means text is the description itself.
struct sdp_decode_info_t {
    bool fromFile;
    std::string text;   // the text, or the file name
};

namespace {

using textutil::dup;
using textutil::trim;

// calloc zeroes every field, so all pointers start null and all counts at 0; the free functions
// depend on this to release nodes that were only partly filled. No constructor runs, so T must be
// a plain struct; null is returned when calloc fails.
template <class T> T* make()
{
    return static_cast<T*>(std::calloc(1, sizeof(T)));
}

// Splits on blanks; empty fields are skipped.
std::vector<std::string_view> fields(std::string_view s)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t')
            ++j;
        if (j > i)
            out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// Whole text as an unsigned decimal number no larger than max.
bool parseUnsigned(std::string_view s, uint64_t max, uint64_t& out)
{
    // The digit loop rejects signs, blanks and empty text before from_chars runs; from_chars still
    // reports values beyond uint64, and the max check then bounds the rest, e.g. "65536" with max
    // 65535 is refused.
    if (s.empty() || s.size() > 20)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    uint64_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v > max)
        return false;
    out = v;
    return true;
}

// npt time: "now", seconds with an optional fraction, or h:mm:ss[.frac].
bool parseNptTime(std::string_view s, double& out, bool& now)
{
    now = false;
    if (s == "now") {
        now = true;
        out = 0.0;
        return true;
    }
    if (s.empty() || s.size() > 32)
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == ':'))
            return false;
    // Fixed notation only, finite and not negative; the end-pointer check rejects text such as
    // "1.2.3", which passes the character filter but stops from_chars at the second dot.
    auto number = [](std::string_view t, double& v) {
        if (t.empty())
            return false;
        auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::fixed);
        return r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(v) && v >= 0.0;
    };
    size_t c1 = s.find(':');
    double v = 0.0;
    if (c1 == std::string_view::npos) {
        if (!number(s, v))
            return false;
    } else {
        // A colon form needs exactly the h:m:s shape, so "1:30" is refused, and an empty part such
        // as "1::30" fails in number.
        size_t c2 = s.find(':', c1 + 1);
        if (c2 == std::string_view::npos)
            return false;
        double h = 0, m = 0, sec = 0;
        if (!number(s.substr(0, c1), h) || !number(s.substr(c1 + 1, c2 - c1 - 1), m) ||
            !number(s.substr(c2 + 1), sec) || m >= 60.0 || sec >= 60.0)
            return false;
        // e.g. "1:02:03.5" gives 3600 + 120 + 3.5 = 3723.5; hours are not bounded here, only the
        // total, by the check that follows.
        v = h * 3600.0 + m * 60.0 + sec;
    }
    if (v > 1e9)
        return false;
    out = v;
    return true;
}

bool parseRange(std::string_view value, range_desc_t& range)
{
    // The result is built in a local so the caller's range is changed only on success. "npt=10-"
    // gives start 10 with an infinite end, "npt=now-30" sets range_start_now, and an end of "now"
    // is refused.
    range_desc_t r{};
    value = trim(value);
    if (value.substr(0, 4) == "npt=") {
        std::string_view times = value.substr(4);
        size_t dash = times.find('-');
        if (dash == std::string_view::npos)
            return false;
        bool now = false, endNow = false;
        if (!parseNptTime(trim(times.substr(0, dash)), r.range_start, now))
            return false;
        std::string_view end = trim(times.substr(dash + 1));
        if (end.empty()) {
            r.range_end_infinite = 1;
        } else {
            if (!parseNptTime(end, r.range_end, endNow) || endNow)
                return false;
        }
        r.range_start_now = now ? 1 : 0;
        r.range_is_npt = 1;
    } else if (value.substr(0, 6) == "smpte=" || value.substr(0, 6) == "smpte-" ||
               value.substr(0, 6) == "clock=") {
        // smpte and clock ranges only mark have_range; their times are not decoded, so range_start
        // and range_end stay 0.
        r.range_is_npt = 0;
    } else {
        return false;
    }
    r.have_range = 1;
    range = r;
    return true;
}

bool parseConnect(std::string_view value, connect_desc_t& c)
{
    auto f = fields(value);
    if (f.size() != 3 || f[0] != "IN" || (f[1] != "IP4" && f[1] != "IP6"))
        return false;
    std::string_view addr = f[2];
    uint64_t ttl = 0, num = 1;
    size_t slash = addr.find('/');
    if (slash != std::string_view::npos) {
        std::string_view rest = addr.substr(slash + 1);
        addr = addr.substr(0, slash);
        size_t slash2 = rest.find('/');
        if (slash2 != std::string_view::npos) {
            if (!parseUnsigned(rest.substr(slash2 + 1), 65535, num) || num == 0)
                return false;
            rest = rest.substr(0, slash2);
        }
        if (!parseUnsigned(rest, 255, ttl))
            return false;
    }
    if (addr.empty() || addr.size() > 255)
        return false;
    // used is set even when a copy comes back null; in that case false is returned and the caller
    // frees the strings and resets the whole struct.
    c.conn_type = dup(f[1]);
    c.conn_addr = dup(addr);
    c.ttl = static_cast<uint32_t>(ttl);
    c.num_addr = static_cast<uint32_t>(num);
    c.used = 1;
    return c.conn_type && c.conn_addr;
}

// The pointers are left dangling, so the caller must reset the struct or free the node that holds
// it.
void freeConnect(connect_desc_t& c)
{
    std::free(c.conn_type);
    std::free(c.conn_addr);
}

void freeStrings(string_list_t* s)
{
    while (s) {
        string_list_t* next = s->next;
        std::free(s->string_val);
        std::free(s);
        s = next;
    }
}

// The node is linked only after its copy succeeds, so on failure the list is unchanged; walking to
// the tail keeps lines in text order.
bool appendString(string_list_t** head, std::string_view text)
{
    string_list_t* item = make<string_list_t>();
    if (!item)
        return false;
    item->string_val = dup(text);
    if (!item->string_val) {
        std::free(item);
        return false;
    }
    while (*head)
        head = &(*head)->next;
    *head = item;
    return true;
}

// Frees every media entry from m onward, including its format and rtpmap nodes, and works on
// entries left partly filled by a failed decode, since their missing fields are null.
void freeMedia(media_desc_t* m)
{
    while (m) {
        media_desc_t* next = m->next;
        format_list_t* f = m->fmt;
        while (f) {
            format_list_t* fn = f->next;
            std::free(f->fmt);
            if (f->rtpmap) {
                std::free(f->rtpmap->encode_name);
                std::free(f->rtpmap);
            }
            std::free(f->fmt_param);
            std::free(f);
            f = fn;
        }
        std::free(m->media);
        std::free(m->proto);
        std::free(m->media_desc);
        freeConnect(m->media_connect);
        std::free(m->control_string);
        freeStrings(m->unparsed_a_lines);
        std::free(m);
        m = next;
    }
}

format_list_t* findFormat(media_desc_t* m, std::string_view pt)
{
    // Exact text match with the first equal payload; a payload number listed twice on the m= line
    // is only ever found at its first entry.
    for (format_list_t* f = m->fmt; f; f = f->next)
        if (pt == f->fmt)
            return f;
    return nullptr;
}

// "m=<media> <port>[/<count>] <proto> <fmt> ..."
int parseMedia(std::string_view value, session_desc_t* s)
{
    // e.g. "video 5000/2 RTP/AVP 96 97" gives port 5000, num_ports 2 and formats "96" then "97";
    // at least one format is required, and port 0 is accepted.
    auto f = fields(value);
    if (f.size() < 4 || f[0].size() > 64 || f[2].size() > 64)
        return ESDP_MEDIA;
    std::string_view portText = f[1];
    uint64_t port = 0, count = 1;
    size_t slash = portText.find('/');
    if (slash != std::string_view::npos) {
        if (!parseUnsigned(portText.substr(slash + 1), 65535, count) || count == 0)
            return ESDP_MEDIA;
        portText = portText.substr(0, slash);
    }
    if (!parseUnsigned(portText, 65535, port))
        return ESDP_MEDIA;
    media_desc_t* m = make<media_desc_t>();
    if (!m)
        return ESDP_NO_MEM;
    m->parent = s;
    m->media = dup(f[0]);
    m->proto = dup(f[2]);
    m->port = static_cast<uint16_t>(port);
    m->num_ports = static_cast<uint32_t>(count);
    // The node is linked into the session before its strings are checked, so a failure below
    // leaves it for sdp_free_session_desc to release with the session.
    media_desc_t** tail = &s->media;
    while (*tail)
        tail = &(*tail)->next;
    *tail = m;
    if (!m->media || !m->proto)
        return ESDP_NO_MEM;
    format_list_t** ftail = &m->fmt;
    for (size_t i = 3; i < f.size(); ++i) {
        if (f[i].size() > 32)
            return ESDP_MEDIA;
        format_list_t* fmt = make<format_list_t>();
        if (!fmt)
            return ESDP_NO_MEM;
        // Each format is linked before its text is copied, for the same reason: on ESDP_NO_MEM the
        // partial list is still reachable and freed.
        fmt->media = m;
        *ftail = fmt;
        ftail = &fmt->next;
        fmt->fmt = dup(f[i]);
        if (!fmt->fmt)
            return ESDP_NO_MEM;
    }
    return 0;
}

// "a=rtpmap:<pt> <name>/<clock>[/<param>]"; an rtpmap for an unlisted payload is kept unparsed.
int parseRtpmap(std::string_view value, media_desc_t* m, bool& used)
{
    // used stays false when the payload is not on the m= line or already has an rtpmap; such lines
    // then go to unparsed_a_lines instead of failing.
    used = false;
    value = trim(value);
    size_t sp = value.find_first_of(" \t");
    if (sp == std::string_view::npos)
        return ESDP_FORMAT;
    format_list_t* f = findFormat(m, value.substr(0, sp));
    if (!f || f->rtpmap)
        return 0;
    std::string_view enc = trim(value.substr(sp + 1));
    std::string_view name = enc, clock, param;
    // e.g. "96 H264/90000" gives name H264, clock 90000 and param 0, and "0 PCMU/8000/1" gives
    // param 1; a bare "H264" leaves the clock at 0, but "H264/" fails because the empty clock is
    // refused.
    size_t s1 = enc.find('/');
    if (s1 != std::string_view::npos) {
        name = enc.substr(0, s1);
        clock = enc.substr(s1 + 1);
        size_t s2 = clock.find('/');
        if (s2 != std::string_view::npos) {
            param = clock.substr(s2 + 1);
            clock = clock.substr(0, s2);
        }
    }
    uint64_t rate = 0, p = 0;
    if (name.empty() || name.size() > 64)
        return ESDP_FORMAT;
    if (s1 != std::string_view::npos && !parseUnsigned(clock, UINT32_MAX, rate))
        return ESDP_FORMAT;
    if (!param.empty() && !parseUnsigned(param, UINT32_MAX, p))
        return ESDP_FORMAT;
    rtpmap_desc_t* r = make<rtpmap_desc_t>();
    if (!r)
        return ESDP_NO_MEM;
    r->encode_name = dup(name);
    r->clock_rate = static_cast<uint32_t>(rate);
    r->encode_param = static_cast<uint32_t>(p);
    // Attached before the name copy is checked, so a null name still leaves the node reachable and
    // freed with its format.
    f->rtpmap = r;
    used = true;
    return r->encode_name ? 0 : ESDP_NO_MEM;
}

int parseFmtp(std::string_view value, media_desc_t* m, bool& used)
{
    used = false;
    value = trim(value);
    size_t sp = value.find_first_of(" \t");
    std::string_view pt = sp == std::string_view::npos ? value : value.substr(0, sp);
    format_list_t* f = findFormat(m, pt);
    // Only the first fmtp for a payload is kept; later ones and those for unlisted payloads stay
    // unparsed.
    if (!f || f->fmt_param)
        return 0;
    f->fmt_param = dup(sp == std::string_view::npos ? std::string_view() : trim(value.substr(sp + 1)));
    used = true;
    return f->fmt_param ? 0 : ESDP_NO_MEM;
}

int parseAttribute(std::string_view line, session_desc_t* s, media_desc_t* m)
{
    // line still begins with "a=", and that whole line is what gets kept when the attribute is not
    // used.
    std::string_view body = line.substr(2);
    size_t colon = body.find(':');
    std::string_view name = colon == std::string_view::npos ? body : body.substr(0, colon);
    std::string_view value = colon == std::string_view::npos ? std::string_view() : body.substr(colon + 1);
    string_list_t** unparsed = m ? &m->unparsed_a_lines : &s->unparsed_a_lines;
    bool used = false;
    int err = 0;
    if (colon != std::string_view::npos) {
        // Only the first control line per level is stored, but later ones still count as used, so
        // they are dropped instead of being kept unparsed.
        if (name == "control") {
            char** field = m ? &m->control_string : &s->control_string;
            if (!*field) {
                *field = dup(trim(value));
                if (!*field)
                    return ESDP_NO_MEM;
            }
            used = true;
        } else if (name == "range") {
            range_desc_t& r = m ? m->media_range : s->session_range;
            // A second range, or one parseRange refuses, is kept unparsed and is not an error;
            // rtpmap and fmtp are only understood inside an m= section.
            used = !r.have_range && parseRange(value, r);
        } else if (name == "rtpmap" && m) {
            err = parseRtpmap(value, m, used);
        } else if (name == "fmtp" && m) {
            err = parseFmtp(value, m, used);
        }
    }
    // Only rtpmap, fmtp and allocation failures stop the decode; every other attribute problem
    // falls through to the unparsed list.
    if (err)
        return err;
    if (!used && !appendString(unparsed, line))
        return ESDP_NO_MEM;
    return 0;
}

int decodeText(std::string_view text, session_desc_t** retval, int* translated)
{
    session_desc_t* first = nullptr;
    session_desc_t** tail = &first;
    session_desc_t* s = nullptr;
    media_desc_t* m = nullptr;
    int count = 0;
    int err = 0;
    size_t pos = 0;
    while (pos < text.size() && !err) {
        size_t eol = text.find('\n', pos);
        // Lines end at LF; the trailing CR, blanks and tabs are trimmed next, so CRLF text and
        // text without a final newline both work.
        std::string_view line = text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
        pos = eol == std::string_view::npos ? text.size() : eol + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (line.empty())
            continue;
        // A line must be a lowercase letter followed by "="; after the first session has started,
        // any other line fails the whole decode with ESDP_UNKNOWN_LINE.
        if (line.size() < 2 || line[1] != '=' || line[0] < 'a' || line[0] > 'z') {
            if (s)
                err = ESDP_UNKNOWN_LINE;
            continue;   // text before the first "v=" (a banner, say) is skipped
        }
        char type = line[0];
        std::string_view value = line.substr(2);
        if (type == 'v') {
            s = make<session_desc_t>();
            if (!s) {
                err = ESDP_NO_MEM;
                break;
            }
            *tail = s;
            tail = &s->next;
            // Clearing m makes the lines that follow attach to the new session until its first m=.
            m = nullptr;
            ++count;
            continue;
        }
        if (!s)
            continue;
        switch (type) {
        case 'o': {
            // Exactly six fields; the fourth is not stored, and a repeated o= line replaces the
            // earlier values.
            auto f = fields(value);
            if (f.size() != 6) {
                err = ESDP_ORIGIN;
                break;
            }
            std::free(s->orig_username);
            std::free(s->session_id);
            std::free(s->session_version);
            std::free(s->create_addr_type);
            std::free(s->create_addr);
            s->orig_username = dup(f[0]);
            s->session_id = dup(f[1]);
            s->session_version = dup(f[2]);
            s->create_addr_type = dup(f[4]);
            s->create_addr = dup(f[5]);
            break;
        }
        case 's':
            if (!s->session_name)
                s->session_name = dup(value);
            break;
        case 'i': {
            char** field = m ? &m->media_desc : &s->session_desc;
            if (!*field)
                *field = dup(value);
            break;
        }
        case 'c': {
            connect_desc_t& c = m ? m->media_connect : s->session_connect;
            // Only the first c= per level is kept; a bad one is freed and reset so no half-filled
            // address remains.
            if (c.used)
                break;   // further addresses of a layered stream are not used
            if (!parseConnect(value, c)) {
                freeConnect(c);
                c = connect_desc_t{};
                err = ESDP_CONNECT;
            }
            break;
        }
        case 'm':
            err = parseMedia(value, s);
            if (!err) {
                // On success m becomes the newly appended media, the tail of s->media; any error
                // ends the loop before the next line is read.
                m = s->media;
                while (m->next)
                    m = m->next;
            }
            break;
        case 'a':
            err = parseAttribute(line, s, m);
            break;
        default:
            break;   // b=, t=, r=, z=, k=, e=, p=, u= and unknown types are not used
        }
    }
    // Text that is empty, or that never reaches a "v=" line, gives ESDP_NO_SESSION.
    if (!err && count == 0)
        err = ESDP_NO_SESSION;
    if (err) {
        sdp_free_session_desc(first);
        *retval = nullptr;
        if (translated)
            *translated = 0;
        return err;
    }
    *retval = first;
    if (translated)
        *translated = count;
    return 0;
}

} // namespace

sdp_decode_info_t* set_sdp_decode_from_memory(const char* memptr)
{
    if (!memptr)
        return nullptr;
    auto* d = new (std::nothrow) sdp_decode_info_t{false, {}};
    if (!d)
        return nullptr;
    // Copies at most SDP_MAX_TEXT + 1 bytes and stops at the first NUL, so oversized text is
    // reported as ESDP_TOO_LARGE by sdp_decode without being copied whole.
    size_t n = strnlen(memptr, SDP_MAX_TEXT + 1);
    d->text.assign(memptr, n);
    return d;
}

sdp_decode_info_t* set_sdp_decode_from_filename(const char* filename)
{
    if (!filename)
        return nullptr;
    // Only the name is stored; opening and read errors surface later as ESDP_READ from sdp_decode.
    return new (std::nothrow) sdp_decode_info_t{true, filename};
}

void sdp_decode_info_free(sdp_decode_info_t* decode)
{
    delete decode;
}

int sdp_decode(sdp_decode_info_t* decode, session_desc_t** retval, int* translated)
{
    // A null retval or decode block is reported as ESDP_NO_MEM.
    if (!retval)
        return ESDP_NO_MEM;
    *retval = nullptr;
    if (translated)
        *translated = 0;
    if (!decode)
        return ESDP_NO_MEM;
    std::string text;
    if (decode->fromFile) {
        FILE* f = std::fopen(decode->text.c_str(), "rb");
        if (!f)
            return ESDP_READ;
        // One byte past the cap is read so that a file longer than SDP_MAX_TEXT shows as too large
        // instead of being cut silently.
        text.resize(SDP_MAX_TEXT + 1);
        size_t n = std::fread(text.data(), 1, text.size(), f);
        bool bad = std::ferror(f);
        std::fclose(f);
        if (bad)
            return ESDP_READ;
        text.resize(n);
        text.resize(strnlen(text.c_str(), text.size()));   // a NUL ends the text as in memory
    } else {
        text = decode->text;
    }
    if (text.size() > SDP_MAX_TEXT)
        return ESDP_TOO_LARGE;
    return decodeText(text, retval, translated);
}

void sdp_free_session_desc(session_desc_t* sptr)
{
    // Frees every session from sptr onward through next, with all of its media and strings; null
    // is accepted.
    while (sptr) {
        session_desc_t* next = sptr->next;
        std::free(sptr->orig_username);
        std::free(sptr->session_id);
        std::free(sptr->session_version);
        std::free(sptr->create_addr_type);
        std::free(sptr->create_addr);
        std::free(sptr->session_name);
        std::free(sptr->session_desc);
        freeConnect(sptr->session_connect);
        std::free(sptr->control_string);
        freeMedia(sptr->media);
        freeStrings(sptr->unparsed_a_lines);
        std::free(sptr);
        sptr = next;
    }
}

bool sdp_replace_string(char** field, const char* value)
{
    if (!field)
        return false;
    // The copy is made before the old string is freed, so value may be the field's own current
    // string, and on failure the field is left unchanged.
    char* copy = nullptr;
    if (value) {
        copy = dup(value);
        if (!copy)
            return false;
    }
    std::free(*field);
    *field = copy;
    return true;
}
