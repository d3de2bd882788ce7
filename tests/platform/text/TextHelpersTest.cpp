// What the RTSP client and the SDP decoder rely on when they cut protocol lines.
#include "platform/text/TextHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(TextHelpers, TrimDropsBlanksOnlyAndTrimLineAlsoTheCarriageReturn) {
    struct Case {
        std::string in, trimmed, lineTrimmed;
    };
    const Case cases[] = {
        {"", "", ""},
        {" \t ", "", ""},
        {"  Session: 42 \t", "Session: 42", "Session: 42"},
        {"value\r", "value\r", "value"},
        {"value \r\t\r", "value \r\t\r", "value"},
        {"\rvalue", "\rvalue", "\rvalue"},   // only the end is a line end
        {"a b", "a b", "a b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(textutil::trim(c.in), c.trimmed);
        EXPECT_EQ(textutil::trimLine(c.in), c.lineTrimmed);
    }
}

TEST(TextHelpers, EqualsNoCaseFoldsAsciiLettersOnly) {
    EXPECT_TRUE(textutil::equalsNoCase("Content-Length", "content-LENGTH"));
    EXPECT_TRUE(textutil::equalsNoCase("", ""));
    EXPECT_FALSE(textutil::equalsNoCase("CSeq", "CSeq "));
    EXPECT_FALSE(textutil::equalsNoCase("[", "{"));   // 0x5B and 0x7B differ by the case bit
    EXPECT_FALSE(textutil::equalsNoCase("\xC4", "\xE4"));
}

TEST(TextHelpers, StartsWithAndFindNoCase) {
    struct Case {
        std::string text, word;
        bool starts;
        size_t found;
    };
    constexpr size_t npos = std::string_view::npos;
    const Case cases[] = {
        {"mpeg4-generic/44100", "MPEG4-GENERIC", true, 0},
        {"MP4A-LATM", "mp4a-latm", true, 0},
        {"MP4", "MP4A", false, npos},   // a prefix longer than the text
        {"", "", true, 0},
        {"streamtype=5; Config=1210", "config=", false, 14},
        {"indexdeltalength=3;indexLength=3", "INDEXLENGTH=", false, 19},
        {"[x", "{X", false, npos},   // the case bit alone does not make letters of brackets
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.word);
        EXPECT_EQ(textutil::startsWithNoCase(c.text, c.word), c.starts);
        EXPECT_EQ(textutil::findNoCase(c.text, c.word), c.found);
    }
}

TEST(TextHelpers, DupCopiesUpToTheViewEndOnly) {
    const std::string source = "abcdef";
    char* copy = textutil::dup(std::string_view(source).substr(1, 3));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "bcd");
    std::free(copy);
    char* empty = textutil::dup({});
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    std::free(empty);
}

}  // namespace
