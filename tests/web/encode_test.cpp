#include <gtest/gtest.h>

#include "web/encode.h"
#include "web/http_client.h"

namespace qm {
namespace {

TEST(UrlEncode, EncodesPathAndQueryByTheirOwnSets)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"http://api.example.com/rss/ping?u=http://blog.example.com/",
         "http://api.example.com/rss/ping?u=http://blog.example.com/"},
        {"http://h/a b#c%d*e+f<g>h[i]", "http://h/a%20b%23c%25d%2Ae%2Bf%3Cg%3Eh[i]"},
        {"http://h/p?a b#c%d*e+f<g>h[i]&x=y", "http://h/p?a%20b%23c%25d%2Ae+f%3Cg%3Eh%5Bi%5D&x=y"},
        // Control bytes, DEL and 8-bit bytes in both parts; ":" "/" "?" "&" "=" stay.
        {std::string("http://h/\x01\x7f\xe9?q=\x1f\xff:/?&="), "http://h/%01%7F%E9?q=%1F%FF:/?&="},
        // "%" is encoded even where it already starts an escape.
        {"http://h/a%20b?u=%41", "http://h/a%2520b?u=%2541"},
        // Only the first "?" starts the query.
        {"http://h/p?u=http://b/x?y=1 2", "http://h/p?u=http://b/x?y=1%202"},
        // The host part stays as it is; a query straight after the host.
        {"http://user@h:81?u=a b", "http://user@h:81?u=a%20b"},
        {"http://h", "http://h"},
        {"", ""},
        // Without a scheme the whole text is path and query.
        {"a b?c d", "a%20b?c%20d"},
        // NUL is a control byte like the others.
        {std::string("http://h/a\0b", 12), "http://h/a%00b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(urlEncode(c.in), c.out) << "input: " << c.in;
}

TEST(PostBody, SendsTheTextWithoutLeadingAndTrailingBlanksAndControls)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\"?>\n<methodCall>\n</methodCall>\n",
         "<?xml version=\"1.0\"?>\n<methodCall>\n</methodCall>"},
        {" \t\r\n<a>\r\n", "<a>"},
        {std::string("\0\x01<a> b\x1f ", 8), "<a> b"},
        // Bytes above 127 are text, not blanks.
        {"\xa0<a>\xa0", "\xa0<a>\xa0"},
        {" \r\n ", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(postBody(c.in), c.out);
}

}  // namespace
}  // namespace qm
