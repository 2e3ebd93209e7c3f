#include "harvest/links.h"

#include <algorithm>
#include <charconv>

#include "common/text.h"
#include "web/url.h"

namespace qm {

namespace {

bool isScanBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The href value as a view into the tag (the value's bytes are always contiguous).
std::string_view hrefView(std::string_view tag)
{
    if (tag.size() < 2)
        return {};
    const std::size_t last = tag.size() - 1;  // the closing ">" is never examined
    int state = 0;                            // letters of "href" matched; 4: waiting for the value
    for (std::size_t i = 0; i < last; ++i) {
        const char c = tag[i];
        if (state == 4) {
            if (c == '\n' || c == ' ' || c == '\t' || c == '=' || c == '"' || c == '\'')
                continue;
            std::size_t end = i + 1;
            while (end < last) {
                const char v = tag[end];
                if (v == '\n' || v == ' ' || v == '\t' || v == '"' || v == '>' || v == '\'')
                    break;
                ++end;
            }
            return tag.substr(i, end - i);
        }
        if (state == 0) {
            if (c == 'h' && (i == 0 || isScanBlank(tag[i - 1])))
                state = 1;
        } else {
            state = c == "href"[state] ? state + 1 : 0;
        }
    }
    return {};
}

// The tag walk, handing each raw value to `take` without copying it.
template <class Take>
void walkLinks(std::string_view page, Take&& take)
{
    std::size_t pos = 0;
    while (true) {
        const auto open = page.find("<a", pos);
        if (open == std::string_view::npos)
            return;
        const auto close = page.find('>', open);
        if (close == std::string_view::npos) {
            take(std::string_view());
            return;
        }
        take(hrefView(page.substr(open, close - open + 1)));
        pos = close;
    }
}

bool isHttpScheme(std::string_view lowerScheme) { return lowerScheme == "http" || lowerScheme == "https"; }

// As browsers read an address: blanks and control bytes around it dropped, tabs and line
// breaks inside it dropped, backslashes read as slashes.
std::string cleanAddress(std::string_view text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32)
        --e;
    std::string out;
    out.reserve(e - b);
    for (std::size_t i = b; i < e; ++i) {
        const char c = text[i];
        if (c == '\t' || c == '\n' || c == '\r')
            continue;
        out += c == '\\' ? '/' : c;
    }
    return out;
}

bool validPort(std::string_view port)
{
    if (port.empty())
        return true;
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    unsigned value = 0;
    std::from_chars(port.data(), port.data() + port.size(), value);
    return value <= 65535;
}

// Resolves the links of one page; the page address is split once.
class LinkResolver {
public:
    explicit LinkResolver(std::string_view pageAddress) : page_(splitUrl(cleanAddress(pageAddress)))
    {
        page_.scheme = toLowerAscii(page_.scheme);
        pageHost_ = toLowerAscii(page_.host);
        usable_ = isHttpScheme(page_.scheme) && page_.hasAuthority && !pageHost_.empty();
    }

    std::optional<std::string> resolve(std::string_view raw) const
    {
        if (!usable_)
            return std::nullopt;
        const Url ref = splitUrl(cleanAddress(raw));
        if (ref.hasScheme() && !isHttpScheme(toLowerAscii(ref.scheme)))
            return std::nullopt;
        Url target = resolveReference(page_, ref);
        target.host = toLowerAscii(std::move(target.host));
        if (target.host.empty() || target.host != pageHost_ || !validPort(target.port))
            return std::nullopt;
        std::string out = toLowerAscii(std::move(target.scheme));
        out.reserve(out.size() + 3 + target.host.size() + 1 + target.port.size() + target.path.size() + 1 +
                    target.query.size());
        out += "://";
        out += target.host;
        if (!target.port.empty()) {
            out += ':';
            out += target.port;
        }
        out += target.path.empty() ? std::string_view("/") : std::string_view(target.path);
        if (target.hasQuery) {
            out += '?';
            out += target.query;
        }
        return out;
    }

private:
    Url page_;
    std::string pageHost_;
    bool usable_ = false;
};

}  // namespace

std::string normalizeTagCase(std::string page)
{
    // One pass does the four replacements: none of them can make or break another's match,
    // so the result equals replacing each one throughout, in turn.
    const std::size_t n = page.size();
    char* s = page.data();
    for (std::size_t i = 0; i < n; ++i) {
        if (s[i] == '<') {
            if (i + 1 < n && s[i + 1] == 'A')
                s[i + 1] = 'a';
            else if (i + 2 < n && s[i + 1] == '/' && s[i + 2] == 'A')
                s[i + 2] = 'a';
        } else if (s[i] == 'H' && i + 3 < n) {
            if (s[i + 1] == 'R' && s[i + 2] == 'E' && s[i + 3] == 'F') {
                s[i] = 'h';
                s[i + 1] = 'r';
                s[i + 2] = 'e';
                s[i + 3] = 'f';
                i += 3;
            } else if (s[i + 1] == 'r' && s[i + 2] == 'e' && s[i + 3] == 'f') {
                s[i] = 'h';
                i += 3;
            }
        }
    }
    return page;
}

std::vector<std::string> extractLinks(std::string_view page)
{
    std::vector<std::string> links;
    walkLinks(page, [&links](std::string_view raw) { links.emplace_back(raw); });
    return links;
}

std::string extractHref(std::string_view tag) { return std::string(hrefView(tag)); }

std::optional<std::string> resolveLink(std::string_view raw, std::string_view pageAddress)
{
    return LinkResolver(pageAddress).resolve(raw);
}

std::vector<std::string> collectPageLinks(std::string_view page, std::string_view pageAddress)
{
    std::vector<std::string> links;
    if (page.empty())
        return links;
    const std::string normalized = normalizeTagCase(std::string(page));
    const LinkResolver resolver(pageAddress);
    walkLinks(normalized, [&](std::string_view raw) {
        if (auto address = resolver.resolve(raw))
            links.push_back(std::move(*address));
    });
    std::stable_sort(links.begin(), links.end());
    links.erase(std::unique(links.begin(), links.end()), links.end());
    return links;
}

std::string storeForm(std::string_view address)
{
    std::string text = trim(address);
    // Runs of slashes become one slash, in one pass.
    std::string collapsed;
    collapsed.reserve(text.size() + 1);
    for (const char c : text) {
        if (c == '/' && !collapsed.empty() && collapsed.back() == '/')
            continue;
        collapsed += c;
    }
    return encodeStored(replaceFirst(std::move(collapsed), ":/", "://"));
}

}  // namespace qm
