#include "harvest/links.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "common/text.h"
#include "web/url.h"

namespace qm {

namespace {

bool isScanBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Byte classes of the href scanner: what is skipped before a value, what ends one.
struct HrefClasses {
    bool skip[256] = {};
    bool stop[256] = {};
    constexpr HrefClasses()
    {
        for (const unsigned char c : {'\n', ' ', '\t', '"', '\''}) {
            skip[c] = true;
            stop[c] = true;
        }
        skip[static_cast<unsigned char>('=')] = true;
        stop[static_cast<unsigned char>('>')] = true;
    }
};
constexpr HrefClasses kHref;

// The href value as a view into the tag (the value's bytes are always contiguous). The
// scanner's states come down to: the first "href" that starts the tag or follows white
// space, whose "f" is not the tag's last byte; then separators; then the value.
std::string_view hrefView(std::string_view tag)
{
    if (tag.size() < 2)
        return {};
    const char* const begin = tag.data();
    const char* const end = begin + tag.size() - 1;  // the last byte is never examined
    const char* p = begin;
    while (true) {
        p = static_cast<const char*>(std::memchr(p, 'h', static_cast<std::size_t>(end - p)));
        if (!p || end - p < 4)
            return {};
        if (p[1] == 'r' && p[2] == 'e' && p[3] == 'f' && (p == begin || isScanBlank(p[-1])))
            break;
        ++p;
    }
    p += 4;
    while (p < end && kHref.skip[static_cast<unsigned char>(*p)])
        ++p;
    if (p == end)
        return {};
    const char* const value = p++;  // the first byte after the separators starts the value, even a ">"
    while (p < end && !kHref.stop[static_cast<unsigned char>(*p)])
        ++p;
    return {value, static_cast<std::size_t>(p - value)};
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

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// The scheme's canonical name when it is http or https, else empty.
std::string_view webScheme(std::string_view scheme)
{
    if (equalsIgnoreCase(scheme, "http"))
        return "http";
    if (equalsIgnoreCase(scheme, "https"))
        return "https";
    return {};
}

bool isDroppedInside(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// Bytes that make an address need cleaning: those dropped inside it, and the backslash.
struct CleanClasses {
    bool dirty[256] = {};
    constexpr CleanClasses()
    {
        for (const unsigned char c : {'\t', '\n', '\r', '\\'})
            dirty[c] = true;
    }
};
constexpr CleanClasses kClean;

// As browsers read an address: blanks and control bytes around it dropped, tabs and line
// breaks inside it dropped, backslashes read as slashes. Returns `text` itself when it is
// clean, else the cleaned copy in `scratch`.
std::string_view cleanAddress(std::string_view text, std::string& scratch)
{
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32)
        --e;
    text = text.substr(b, e - b);
    if (std::none_of(text.begin(), text.end(), [](char c) { return kClean.dirty[static_cast<unsigned char>(c)]; }))
        return text;
    scratch.clear();
    for (const char c : text) {
        if (!isDroppedInside(c))
            scratch += c == '\\' ? '/' : c;
    }
    return scratch;
}

bool validPort(std::string_view port)
{
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    unsigned value = 0;
    std::from_chars(port.data(), port.data() + port.size(), value);
    return value <= 65535;
}

// Resolves the links of one page by RFC 3986 reference resolution; the page address is
// split once, and the result is built straight into its own string.
class LinkResolver {
public:
    explicit LinkResolver(std::string_view pageAddress)
    {
        std::string scratch;
        address_ = std::string(cleanAddress(pageAddress, scratch));
        const UrlView page = splitUrlView(address_);
        scheme_ = webScheme(page.scheme);
        host_ = toLowerAscii(std::string(page.host));
        port_ = page.port;
        portValid_ = validPort(port_);
        path_ = removeDotSegments(page.path);
        hasQuery_ = page.hasQuery;
        query_ = page.query;
        // The directory that relative paths are merged with.
        directory_ = path_.empty() ? std::string("/") : path_.substr(0, path_.rfind('/') + 1);
        usable_ = !scheme_.empty() && page.hasAuthority && !host_.empty();
    }

    LinkResolver(const LinkResolver&) = delete;
    LinkResolver& operator=(const LinkResolver&) = delete;

    std::optional<std::string> resolve(std::string_view raw)
    {
        std::string out;
        if (!appendResolved(raw, out))
            return std::nullopt;
        return out;
    }

    // Appends the address to `out`; false (and `out` untouched) when the link is dropped.
    bool appendResolved(std::string_view raw, std::string& out)
    {
        if (!usable_)
            return false;
        const UrlView ref = splitUrlView(cleanAddress(raw, clean_));
        std::string_view scheme = scheme_;
        if (!ref.scheme.empty()) {
            scheme = webScheme(ref.scheme);
            if (scheme.empty())
                return false;
        }
        const bool ownAuthority = !ref.scheme.empty() || ref.hasAuthority;
        std::string_view port = port_;
        if (ownAuthority) {
            if (!ref.hasAuthority || !equalsIgnoreCase(ref.host, host_) || !validPort(ref.port))
                return false;
            port = ref.port;
        } else if (!portValid_) {
            return false;
        }
        out += scheme;
        out += "://";
        out += host_;  // equal to the link's host but for letter case
        if (!port.empty()) {
            out += ':';
            out += port;
        }
        const std::size_t pathStart = out.size();
        bool hasQuery = ref.hasQuery;
        std::string_view query = ref.query;
        if (ownAuthority || (!ref.path.empty() && ref.path.front() == '/')) {
            appendWithoutDotSegments(ref.path, out);
        } else if (ref.path.empty()) {
            out += path_;
            if (!hasQuery) {
                hasQuery = hasQuery_;
                query = query_;
            }
        } else {
            merged_.assign(directory_);
            merged_.append(ref.path);
            appendWithoutDotSegments(merged_, out);
        }
        if (out.size() == pathStart)
            out += '/';
        if (hasQuery) {
            out += '?';
            out += query;
        }
        return true;
    }

private:
    std::string address_;
    std::string_view scheme_;
    std::string host_;               // lower case
    std::string_view port_, query_;  // views into address_
    std::string path_, directory_;
    bool portValid_ = false, hasQuery_ = false, usable_ = false;
    std::string clean_, merged_;  // reused between links
};

// A page's addresses, each kept once, in one buffer. Pages repeat their menu links many
// times over; a repeat is recognised by an open-addressing table of hashes as it is made,
// so only distinct addresses are stored and sorted.
class DistinctAddresses {
public:
    // Reserved once, well above what a page's distinct addresses usually need: growing the
    // buffer step by step made large pages markedly slower per byte (measured; the untouched
    // part of the reservation costs no memory).
    explicit DistinctAddresses(std::size_t pageSize) { arena_.reserve(pageSize + pageSize / 2); }

    // `append` adds one address to the buffer it is given, or returns false.
    template <class Append>
    void add(Append&& append)
    {
        const std::size_t start = arena_.size();
        if (!append(arena_))
            return;
        const std::size_t length = arena_.size() - start;
        const std::string_view text(arena_.data() + start, length);
        const std::size_t hash = std::hash<std::string_view>()(text);
        if ((spans_.size() + 1) * 2 > slots_.size())
            grow();
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            Slot& s = slots_[slot];
            if (s.index == 0) {
                spans_.push_back({start, length});
                s = {static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(spans_.size())};
                return;
            }
            if (s.hash == static_cast<std::uint32_t>(hash) && view(s.index - 1) == text) {
                arena_.resize(start);  // a repeat
                return;
            }
        }
    }

    std::vector<std::string> sorted() const
    {
        std::vector<std::string_view> views;
        views.reserve(spans_.size());
        for (std::size_t i = 0; i < spans_.size(); ++i)
            views.push_back(view(i));
        std::sort(views.begin(), views.end());
        return std::vector<std::string>(views.begin(), views.end());
    }

private:
    struct Span {
        std::size_t offset, length;
    };
    struct Slot {
        std::uint32_t hash = 0;   // the hash's low bits, to skip most texts that differ
        std::uint32_t index = 0;  // 1 + position in spans_; 0 is free
    };

    std::string_view view(std::size_t i) const { return {arena_.data() + spans_[i].offset, spans_[i].length}; }

    void grow()
    {
        std::vector<Slot> bigger(std::max<std::size_t>(64, slots_.size() * 2));
        const std::size_t mask = bigger.size() - 1;
        for (const Slot& s : slots_) {
            if (s.index == 0)
                continue;
            std::size_t slot = s.hash & mask;
            while (bigger[slot].index != 0)
                slot = (slot + 1) & mask;
            bigger[slot] = s;
        }
        slots_.swap(bigger);
    }

    std::string arena_;
    std::vector<Span> spans_;
    std::vector<Slot> slots_;
};

}  // namespace

std::string normalizeTagCase(std::string page)
{
    // None of the four replacements can make or break another's match, so doing them where
    // they are found, in one left-to-right pass each, equals replacing each one throughout
    // in turn; no search starts over.
    char* const begin = page.data();
    char* const end = begin + page.size();
    for (char* p = begin; (p = static_cast<char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)))); ++p) {
        if (end - p >= 2 && p[1] == 'A')
            p[1] = 'a';
        else if (end - p >= 3 && p[1] == '/' && p[2] == 'A')
            p[2] = 'a';
    }
    for (char* p = begin; (p = static_cast<char*>(std::memchr(p, 'H', static_cast<std::size_t>(end - p)))); ++p) {
        if (end - p < 4)
            break;
        if (p[1] == 'R' && p[2] == 'E' && p[3] == 'F') {
            std::memcpy(p, "href", 4);
            p += 3;
        } else if (p[1] == 'r' && p[2] == 'e' && p[3] == 'f') {
            p[0] = 'h';
            p += 3;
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
    LinkResolver resolver(pageAddress);
    DistinctAddresses addresses(page.size());
    std::string tag;
    const auto take = [&](std::string_view raw) {
        addresses.add([&](std::string& out) { return resolver.appendResolved(raw, out); });
    };
    // The tag walk over the page as normalizeTagCase leaves it, without copying the page:
    // its "<a" are the page's "<a" and "<A", and no replacement reaches across a tag's
    // ends, so each tag text can be brought to one case on its own.
    const char* const begin = page.data();
    const char* const end = begin + page.size();
    const char* p = begin;
    while (p < end) {
        p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
        if (!p || p + 1 >= end)
            break;
        if (p[1] != 'a' && p[1] != 'A') {
            ++p;
            continue;
        }
        const char* close = static_cast<const char*>(std::memchr(p, '>', static_cast<std::size_t>(end - p)));
        if (!close) {
            take(std::string_view());
            break;
        }
        const std::string_view text(p, static_cast<std::size_t>(close - p + 1));
        // Only an "H" or a "<" after the first byte can be changed by the case replacements
        // in a way the scanner sees; most tags hold neither and are read in place.
        if (text.find('H') == std::string_view::npos && text.find('<', 1) == std::string_view::npos) {
            take(hrefView(text));
        } else {
            tag.assign(text);
            tag = normalizeTagCase(std::move(tag));
            take(hrefView(tag));
        }
        p = close;
    }
    return addresses.sorted();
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
