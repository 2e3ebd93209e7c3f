// The main text extractor over any bytes: its output is bounded by the input, well formed, made
// of the allowed elements alone, with only http(s) links, and within the cap.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "fuzz_check.h"
#include "posting/main_text.h"

namespace {

bool allowedTag(std::string_view name)
{
    for (const char* t : {"p", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "li", "a", "blockquote", "pre", "code", "strong",
                          "em"})
        if (name == t)
            return true;
    return false;
}

// The number of characters of text, or -1 when the markup is not what the extractor promises.
long checkedTextLength(std::string_view html)
{
    std::vector<std::string_view> open;
    long chars = 0;
    std::size_t i = 0;
    while (i < html.size()) {
        const char c = html[i];
        if (c == '>' || c == '"')
            return -1;  // escaped in text
        if (c == '&') {
            const auto semi = html.find(';', i);
            if (semi == std::string_view::npos)
                return -1;
            const std::string_view entity = html.substr(i, semi - i + 1);
            if (entity != "&amp;" && entity != "&lt;" && entity != "&gt;" && entity != "&quot;")
                return -1;
            ++chars;
            i = semi + 1;
            continue;
        }
        if (c != '<') {
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
                ++chars;
            ++i;
            continue;
        }
        const auto end = html.find('>', i);
        if (end == std::string_view::npos)
            return -1;
        std::string_view tag = html.substr(i + 1, end - i - 1);
        i = end + 1;
        if (!tag.empty() && tag[0] == '/') {
            if (open.empty() || open.back() != tag.substr(1))
                return -1;
            open.pop_back();
            continue;
        }
        const auto space = tag.find(' ');
        const std::string_view name = tag.substr(0, space);
        if (!allowedTag(name))
            return -1;
        if (space != std::string_view::npos) {
            const std::string_view rest = tag.substr(space + 1);
            const bool http = rest.starts_with("href=\"http://") || rest.starts_with("href=\"https://");
            if (name != "a" || !http || rest.back() != '"' || rest.find('"', 6) != rest.size() - 1 ||
                rest.find_first_of(" <>\t\n") != std::string_view::npos)
                return -1;
        }
        open.push_back(name);
    }
    return open.empty() ? chars : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the cap: none, or a few to a few hundred characters.
    const std::size_t cap = data[0] < 128 ? 0 : static_cast<std::size_t>(data[0] - 127) * 3;
    const std::string page(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string html = qm::mainTextHtml(page, "https://fuzz.example/dir/page.html", cap);
    const long chars = checkedTextLength(html);
    if (chars < 0 || html.size() > 8 * page.size() + 64 || (cap && static_cast<std::size_t>(chars) > cap) ||
        qm::utf8PrefixBytes(html, qm::utf8Characters(html)) != html.size()) {
        qm::fuzz::dump("page", page);
        qm::fuzz::dump("html", html);
        FUZZ_CHECK(chars >= 0);
        FUZZ_CHECK(html.size() <= 8 * page.size() + 64);
        FUZZ_CHECK(!cap || static_cast<std::size_t>(chars) <= cap);
        FUZZ_CHECK(false);
    }
    return 0;
}
