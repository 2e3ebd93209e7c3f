/*
 * Turns an OPML document into a list of feed addresses, and such a list back into a document.
 * Reading refuses oversized input and entity declarations before the parser sees a byte, then
 * pulls nodes one at a time from XmlReader and keeps the addresses feedLinkAddress gives back. Any
 * failure on the way discards what was found, so callers get the whole list or none. Writing
 * builds the text by hand, with the title and the addresses passing through appendEscaped.
 */
#include "harvest/opml.h"

#include <libxml/xmlreader.h>

#include <algorithm>
#include <set>

#include "harvest/feeds.h"
#include "harvest/xml_reader.h"

namespace qm {

namespace {

// The length of the valid UTF-8 sequence at `at` that XML 1.0 allows, or 0.
std::size_t xmlCharLength(std::string_view s, std::size_t at)
{
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(at);
    if (c < 0x80)
        return (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') ? 1 : 0;
    // 0x80 to 0xC1 cannot start a sequence: they are continuation bytes or would only encode ASCII
    // the long way.
    const std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (n == 0 || n > 4 || at + n > s.size() || c > 0xF4)
        return 0;
    // Keeps the payload bits of the lead byte: for E2 82 AC, n is 3 and cp goes 0x2, 0x82, 0x20AC.
    std::uint32_t cp = c & (0xFF >> (n + 1));
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(at + i) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b(at + i) & 0x3F);
    }
    const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    const bool excluded = (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF || cp > 0x10FFFF;
    return overlong || excluded ? 0 : n;
}

void appendEscaped(std::string& out, std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = xmlCharLength(text, i);
        if (n == 0) {
            // Drops one byte, not the presumed sequence, so a valid character right after a bad
            // byte survives.
            ++i;
            continue;
        }
        switch (text[i]) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        // Written as references because a parser turns a bare tab or line break in an attribute
        // into a space.
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out.append(text.substr(i, n));
        }
        i += n;
    }
}

}  // namespace

Result<std::vector<std::string>> readOpml(std::string_view document)
{
    if (document.size() > kFeedMaxBytes)
        return fail(Code::OpmlTooLarge, {std::to_string(kFeedMaxBytes >> 20)});
    if (xmlDeclaresEntities(document))
        return fail(Code::FeedEntitiesRefused);
    auto reader = XmlReader::open(document, "");
    if (!reader)
        return fail(reader.failure());
    XmlReader& r = **reader;
    std::vector<std::string> found;
    std::set<std::string> seen;
    bool root = true;
    std::size_t outlines = 0;
    for (;;) {
        auto step = r.next();
        if (!step)
            return fail(Code::OpmlUnreadable, {step.error()});
        if (!*step)
            break;
        if (r.nodeType() != XML_READER_TYPE_ELEMENT)
            continue;
        if (root) {
            if (r.localName() != "opml")
                return fail(Code::NotOpml);
            root = false;
        }
        if (r.localName() != "outline")
            continue;
        // Counted before the address is looked at, so outlines that only group others use up the
        // limit too.
        if (++outlines > kOpmlMaxOutlines)
            return fail(Code::OpmlTooManyOutlines, {std::to_string(kOpmlMaxOutlines)});
        const std::string address = feedLinkAddress(r.attribute("xmlUrl").value_or(""), "");
        // The set only answers whether an address is new; found keeps the document order.
        if (!address.empty() && seen.insert(address).second)
            found.push_back(address);
    }
    if (root)
        return fail(Code::NotOpml);
    return found;
}

std::string writeOpml(const std::vector<std::string>& addresses, std::string_view title)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n<head><title>";
    appendEscaped(out, title);
    out += "</title></head>\n<body>\n";
    for (const auto& a : addresses) {
        out += "<outline type=\"rss\" text=\"";
        appendEscaped(out, a);
        out += "\" xmlUrl=\"";
        appendEscaped(out, a);
        out += "\"/>\n";
    }
    out += "</body>\n</opml>\n";
    return out;
}

}  // namespace qm
