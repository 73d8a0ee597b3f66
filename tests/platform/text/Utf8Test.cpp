// UTF-8 decoding: well-formed text decodes exactly; every ill-formed sequence reads as U+FFFD, one per
// maximal invalid piece, and decoding stops at the text's end even inside a sequence.
#include "platform/text/Utf8.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using gfx::utf8::replacementCharacter;

TEST(Utf8, DecodesWellFormedAndReplacesIllFormed)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::vector<char32_t> expected;
    };
    const char32_t R = replacementCharacter;
    const std::vector<Case> cases = {
        {"ascii", "Ab1", {'A', 'b', '1'}},
        {"two to four bytes", "\xC3\xA9\xE2\x80\xA6\xF0\x9F\x98\x80", {0xE9, 0x2026, 0x1F600}},
        {"latin-1 name taken as UTF-8", "Caf\xE9 Cr\xE8me", {'C', 'a', 'f', R, ' ', 'C', 'r', R, 'm', 'e'}},
        {"stray continuation",
         "a\x80"
         "b",
         {'a', R, 'b'}},
        {"overlong", "\xC0\xAF", {R, R}},
        {"surrogate", "\xED\xA0\x80", {R, R, R}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"sequence cut by the next lead byte",
         "\xE2\x80"
         "A",
         {R, 'A'}},
        {"sequence cut by the end", "x\xF0\x9F\x98", {'x', R}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto decoded = gfx::utf8::decode(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(decoded.codePoints, c.expected);
        ASSERT_EQ(decoded.byteOffsets.size(), c.expected.size() + 1);
        EXPECT_EQ(decoded.byteOffsets.back(), c.bytes.size());
        EXPECT_EQ(gfx::utf8::countCodePoints(c.bytes.data(), c.bytes.size()), c.expected.size());
    }
}

TEST(Utf8, ReadsNothingPastTheEnd)
{
    // The text ends inside a four-byte sequence, at the end of its own allocation: a decoder that
    // looked further would read outside it (AddressSanitizer builds report that).
    const std::string text = "\xF0\x9F\x98";
    const auto owned = std::make_unique<char[]>(text.size());
    std::copy(text.begin(), text.end(), owned.get());
    const auto decoded = gfx::utf8::decode(owned.get(), text.size());
    EXPECT_EQ(decoded.codePoints, std::vector<char32_t>{replacementCharacter});
}

TEST(Utf8, AppendEncodesAndReplacesWhatCannotBeEncoded)
{
    std::string out;
    for (char32_t c : {char32_t('a'), char32_t(0xE9), char32_t(0x2026), char32_t(0x1F600), char32_t(0xD800),
                       char32_t(0x110000)})
        gfx::utf8::append(out, c);
    EXPECT_EQ(out, "a\xC3\xA9\xE2\x80\xA6\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD");
}
