/*
 * Pins down the string helpers with small inputs and exact results: replacing, trimming, the
 * stored encoding, integer parsing and line splitting. Each test stands alone and shares no state.
 * Inputs with NUL bytes are built with an explicit length, since a plain literal would be cut at
 * the first one.
 */
#include <gtest/gtest.h>

#include "common/text.h"

namespace qm {
namespace {

struct ReplaceCase {
    std::string text, from, to, all, first;
};

TEST(Text, ReplaceAllRestartsFromTheStart)
{
    const ReplaceCase cases[] = {
        {"///", "//", "/", "/", "//"},
        {"a//b///c", "//", "/", "a/b/c", "a/b///c"},
        {"xaab", "ab", "b", "xb", "xab"},  // a replacement that makes a new occurrence before it
        {"none", "zz", "y", "none", "none"},
        {"", "a", "b", "", ""},
        {"aaa", "a", "", "", "aa"},
        {"A&B&C", "&", "&amp;", "A&amp;B&amp;C", "A&amp;B&C"},  // callers never pass such a `to`; first only
    };
    for (const auto& c : cases) {
        // replaceAll starts over after each replacement: "///" becomes "//" and then "/". With "&"
        // to "&amp;" every pass would make a new "&", so that row checks replaceFirst alone.
        if (c.to.find(c.from) == std::string::npos) {
            EXPECT_EQ(replaceAll(c.text, c.from, c.to), c.all) << c.text;
        }
        EXPECT_EQ(replaceFirst(c.text, c.from, c.to), c.first) << c.text;
    }
}

TEST(Text, TrimRemovesBlanksAndControlBytes)
{
    EXPECT_EQ(trim("  \t\r\n http://a b \x01\x1f"), "http://a b");
    EXPECT_EQ(trim(" \t "), "");
    EXPECT_EQ(trim(std::string("\0x\0", 3)), "x");
    EXPECT_EQ(trim("\xe9t\xe9"), "\xe9t\xe9");  // 8-bit bytes are text, not blanks
}

TEST(Text, StoredEncodingSwapsApostropheAndFormFeed)
{
    EXPECT_EQ(encodeStored("it's 'q'"), "it\fs \fq\f");
    EXPECT_EQ(decodeStored("it\fs"), "it's");
    EXPECT_EQ(decodeStored(encodeStored("a\"b;--c")), "a\"b;--c");
    const std::string nul("a\0'b", 4);
    EXPECT_EQ(decodeStored(encodeStored(nul)), nul);
}

TEST(Text, Integers)
{
    EXPECT_EQ(parseInt32("42"), 42);
    EXPECT_EQ(parseInt32(" -7"), -7);
    EXPECT_EQ(parseInt32("2147483647"), 2147483647);
    // One above the largest 32-bit value gives no result here, while leadingInt32 below clamps
    // such a number to 2147483647.
    EXPECT_FALSE(parseInt32("2147483648"));
    EXPECT_FALSE(parseInt32("12abc"));
    EXPECT_FALSE(parseInt32(""));
    EXPECT_FALSE(parseInt32("abc"));

    EXPECT_EQ(leadingInt32("8080abc"), 8080);
    EXPECT_EQ(leadingInt32("abc"), 0);
    EXPECT_EQ(leadingInt32("  -12x"), -12);
    EXPECT_EQ(leadingInt32("99999999999"), 2147483647);
}

TEST(Text, SplitLinesAcceptsEveryLineEnd)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(splitLines("a\r\nb\rc\nd"), (V{"a", "b", "c", "d"}));
    // A line end closes its line and opens no empty one after it; only two in a row, as in the
    // next case, give an empty line.
    EXPECT_EQ(splitLines("a\r\n"), (V{"a"}));
    EXPECT_EQ(splitLines("a\r\n\r\nb"), (V{"a", "", "b"}));
    EXPECT_EQ(splitLines(""), V{});
}

}  // namespace
}  // namespace qm
