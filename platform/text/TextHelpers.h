#pragma once
// Small text helpers for protocol text (RTSP, SDP, RTP payload names): the C interfaces of the
// RTSP client and the SDP decoder hand out malloc'ed strings, and all of them read ASCII text
// where case does not count.
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace textutil {

// A malloc'ed, NUL-terminated copy for the C structures (the caller frees it with free());
// nullptr when memory runs out.
inline char* dup(std::string_view s)
{
    char* p = static_cast<char*>(std::malloc(s.size() + 1));
    if (p) {
        if (!s.empty())
            std::memcpy(p, s.data(), s.size());
        p[s.size()] = '\0';
    }
    return p;
}

// ASCII letters compared without case; other bytes exactly (protocol names are ASCII).
inline bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// True when text starts with prefix, ASCII letters compared without case.
inline bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

// Where word first stands in text, ASCII letters compared without case; npos when nowhere.
inline std::string_view::size_type findNoCase(std::string_view text, std::string_view word)
{
    if (word.size() > text.size())
        return std::string_view::npos;
    for (std::string_view::size_type i = 0; i + word.size() <= text.size(); ++i)
        if (equalsNoCase(text.substr(i, word.size()), word))
            return i;
    return std::string_view::npos;
}

// Without the blanks (spaces, tabs) at both ends.
inline std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// As trim(), and also without carriage returns at the end: for a line cut at its '\n' only.
inline std::string_view trimLine(std::string_view s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return trim(s);
}

}  // namespace textutil
