#include "harvest/sitemap.h"

#include <zlib.h>

#include <cstdint>
#include <optional>

#include "common/text.h"

namespace qm {

namespace {

// The protocol allows locations below 2,048 characters; anything far longer is garbage.
constexpr std::size_t kMaxLocation = 8192;

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Character data with the predefined entities and character references decoded; nothing for
// any other entity (it would need a DTD, which is refused).
std::optional<std::string> decodeText(std::string_view raw)
{
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            out += raw[i];
            continue;
        }
        const std::size_t semi = raw.find(';', i);
        if (semi == std::string_view::npos || semi - i > 12)
            return std::nullopt;
        const std::string_view name = raw.substr(i + 1, semi - i - 1);
        i = semi;
        if (name == "amp")
            out += '&';
        else if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string digits(name.substr(hex ? 2 : 1));
            if (digits.empty())
                return std::nullopt;
            char* end = nullptr;
            const unsigned long cp = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
            if (*end != '\0' || cp == 0 || cp > 0x10FFFF)
                return std::nullopt;
            appendUtf8(out, static_cast<std::uint32_t>(cp));
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// The local name of a tag's name ("sm:loc" -> "loc") and whether it had a prefix.
std::string_view localName(std::string_view name, bool& prefixed)
{
    const auto colon = name.find(':');
    prefixed = colon != std::string_view::npos;
    return prefixed ? name.substr(colon + 1) : name;
}

}  // namespace

Result<SitemapEntries> readSitemap(std::string_view doc, std::size_t maxEntries)
{
    SitemapEntries out;
    bool rootSeen = false;
    int depth = 0;
    std::string parent;  // the element around the current one at depth 2
    bool inLoc = false;
    std::string locText;

    std::size_t i = 0;
    // A byte order mark and blanks may come first; anything else before the root is no XML.
    if (doc.substr(0, 3) == "\xEF\xBB\xBF")
        i = 3;
    while (i < doc.size()) {
        const std::size_t lt = doc.find('<', i);
        const std::string_view text = doc.substr(i, (lt == std::string_view::npos ? doc.size() : lt) - i);
        if (inLoc) {
            if (locText.size() + text.size() > kMaxLocation)
                inLoc = false;  // garbage: drop this location
            else
                locText += text;
        } else if (depth == 0) {
            for (char c : text)
                if (!isXmlSpace(c))
                    return fail(kSitemapNotXml);
        }
        if (lt == std::string_view::npos)
            break;
        const std::string_view rest = doc.substr(lt);
        if (rest.starts_with("<!--")) {
            const std::size_t end = doc.find("-->", lt + 4);
            if (end == std::string_view::npos)
                break;
            i = end + 3;
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            const std::size_t end = doc.find("]]>", lt + 9);
            if (end == std::string_view::npos)
                break;
            if (inLoc) {
                // Taken as it stands: escape the ampersands so the decoding below keeps them.
                for (char c : doc.substr(lt + 9, end - lt - 9))
                    locText += c == '&' ? std::string("&amp;") : std::string(1, c);
            }
            i = end + 3;
            continue;
        }
        if (rest.starts_with("<!")) {
            // The document type of a page ("<!DOCTYPE html ...>") only says it is no sitemap; a
            // sitemap's own or any internal subset (where entities live) is refused unread.
            const std::string head = toLowerAscii(std::string(rest.substr(0, rest.find('>'))));
            if (depth == 0 && head.starts_with("<!doctype") && head.find('[') == std::string::npos &&
                head.find("urlset") == std::string::npos && head.find("sitemapindex") == std::string::npos)
                return fail(kSitemapNotXml);
            return fail(kSitemapDtdRefused);
        }
        if (rest.starts_with("<?")) {
            const std::size_t end = doc.find("?>", lt + 2);
            if (end == std::string_view::npos)
                break;
            i = end + 2;
            continue;
        }
        const std::size_t gt = doc.find('>', lt);
        if (gt == std::string_view::npos)
            break;
        std::string_view tag = doc.substr(lt + 1, gt - lt - 1);
        i = gt + 1;
        const bool closing = !tag.empty() && tag[0] == '/';
        const bool empty = !tag.empty() && tag.back() == '/';
        if (closing)
            tag.remove_prefix(1);
        std::size_t nameEnd = 0;
        while (nameEnd < tag.size() && !isXmlSpace(tag[nameEnd]) && tag[nameEnd] != '/')
            ++nameEnd;
        bool prefixed = false;
        const std::string_view name = localName(tag.substr(0, nameEnd), prefixed);
        if (name.empty())
            return fail(kSitemapNotXml);

        if (closing) {
            if (inLoc && depth == 3 && name == "loc") {
                inLoc = false;
                if (auto decoded = decodeText(locText)) {
                    std::string location = trim(*decoded);
                    if (!location.empty()) {
                        if (out.locations.size() >= maxEntries) {
                            out.cut = true;
                            return out;
                        }
                        out.locations.push_back(std::move(location));
                    }
                }
            }
            --depth;
            if (depth <= 0)
                return out;  // the end of the root
            continue;
        }
        if (depth == 0) {
            if (rootSeen || prefixed || (name != "urlset" && name != "sitemapindex"))
                return fail(kSitemapNotXml);
            rootSeen = true;
            out.kind = name == "urlset" ? SitemapEntries::Kind::UrlSet : SitemapEntries::Kind::Index;
        } else if (depth == 1) {
            parent = std::string(name);
        } else if (depth == 2 && !prefixed && name == "loc" && !empty &&
                   parent == (out.kind == SitemapEntries::Kind::UrlSet ? "url" : "sitemap")) {
            inLoc = true;
            locText.clear();
        }
        if (!empty)
            ++depth;
        else if (depth == 0)
            return out;  // <urlset/>
    }
    if (!rootSeen)
        return fail(kSitemapNotXml);
    return out;  // a document cut short: what was read counts
}

bool looksGzipped(std::string_view data)
{
    return data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x1f &&
           static_cast<unsigned char>(data[1]) == 0x8b;
}

Result<std::string> gunzip(std::string_view data, std::size_t maxBytes)
{
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return fail("zlib could not start");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char buffer[65536];
    int code = Z_OK;
    while (code != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        code = inflate(&z, Z_NO_FLUSH);
        if (code != Z_OK && code != Z_STREAM_END) {
            inflateEnd(&z);
            return fail("the gzip data is broken");
        }
        const std::size_t got = sizeof buffer - z.avail_out;
        if (got > maxBytes - out.size()) {
            inflateEnd(&z);
            return fail("the gzip data inflates to more than " + std::to_string(maxBytes) + " bytes");
        }
        out.append(buffer, got);
        if (code == Z_OK && got == 0 && z.avail_in == 0) {
            inflateEnd(&z);
            return fail("the gzip data is cut short");
        }
    }
    inflateEnd(&z);
    return out;
}

}  // namespace qm
