#include "posting/post_texts.h"

#include <algorithm>

#include "common/text.h"
#include "posting/html_to_text.h"

namespace qm {

// Each input character is looked at once, so the "&" of an entity just written is not escaped
// again. Text that is already escaped gains a level: "&amp;" becomes "&amp;amp;".
std::string xmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\'': out += "&apos;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string fileNameOf(const std::string& path)
{
    // The ":" covers a drive path without a slash, such as "C:page.html". A path without a
    // separator is returned whole, and one that ends in a separator gives an empty name.
    const auto cut = path.find_last_of("\\:/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string postHeader(const std::string& address, bool fromFile, const std::string& postTitle, const std::string& furl,
                       const std::string& linkRel)
{
    const std::string& target = fromFile ? furl : address;
    const std::string text = fromFile ? fileNameOf(address) : postTitle;
    // This piece closes the href value and opens the rel value, and the quote before ">" in the
    // next statement closes whichever is open. With "nofollow" the tag ends in: " rel="nofollow">.
    const std::string rel = linkRel.empty() ? std::string() : "\" rel=\"" + linkRel;
    return "<h3 class=\"post-title\"><a href=\"" + target + rel + "\">" + text + "</a></h3>";
}

std::string postContent(const std::string& address, bool fromFile, const std::string& postTitle,
                        const std::string& postBody, const std::string& furl, bool withTitleElement,
                        const std::string& linkRel, const std::string& lead)
{
    std::string raw;
    if (withTitleElement)
        raw = "<title>" + postTitle + "</title>";
    raw += lead;
    raw += postHeader(address, fromFile, postTitle, furl, linkRel);
    raw += postBody;
    return xmlEscape(raw);
}

// Draws a length and a start, moves the start back to just after a sentence or line end, then
// stretches the end to a word boundary. With n = 1000, r1 = 350 and r2 = 620, L is 150 and S is
// 120. A "." at 90 moves S to 91 and a blank there moves it to 92; the end is sought from 242, and
// a blank at 245 gives positions 92 to 244.
std::string randomExcerpt(const std::string& text, int r1, int r2)
{
    // Positions below are 1-based like the rule they follow; at(d) is T[d].
    const auto n = static_cast<std::int64_t>(text.size());
    auto at = [&](std::int64_t d) { return text[static_cast<std::size_t>(d - 1)]; };
    auto piece = [&](std::int64_t from, std::int64_t len) {
        return text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(len));
    };
    // For draws of 0 or more, L lies between 100 and 399.
    const std::int64_t L = 100 + (r1 % 300);
    const std::int64_t half = n / 2;
    // Fewer than two characters: no start can be drawn; the excerpt is the text itself.
    std::int64_t S = half > 0 ? r2 % half : 0;
    // Pulls the start back so that L characters can follow it. For a text shorter than L this goes
    // below 1, which the next test corrects.
    if (S > n - L)
        S = n - L;
    if (S < 1)
        S = 1;
    // From the very start there is no sentence to look back for, and min covers a text shorter
    // than L.
    if (S == 1)
        return text.substr(0, static_cast<std::size_t>(std::min(L, n)));
    // Looks at the character before d, so the excerpt starts right after the line end or full
    // stop. If none is found, S stays where it was drawn.
    for (std::int64_t d = S; d >= 2; --d) {
        const char c = at(d - 1);
        if (c == '\n' || c == '\r' || c == '.') {
            S = d;
            break;
        }
    }
    // S is above 1 here, so the clamp above guarantees S <= n - L. That makes n larger than L, and
    // positions below L are inside the text.
    for (std::int64_t d = S; d < L; ++d) {
        if (at(d) != ' ') {
            S = d;
            break;
        }
    }
    // The stop character itself is left out of the excerpt. If there is none up to the end, the
    // return below falls back to a cut at L characters.
    if (S + L < n) {
        for (std::int64_t d = S + L; d < n; ++d) {
            const char c = at(d);
            if (c == ' ' || c == '.' || c == '>' || c == '\n')
                return piece(S, d - S);
        }
    }
    return piece(S, std::min(L, n - S + 1));
}

namespace {
const char* const kXmlDeclaration = "<?xml version=\"1.0\"?>\n";

// The value goes in unchanged, so the caller must have escaped it for XML.
std::string stringParam(const std::string& value)
{
    return "<param><value><string>" + value + "</string></value></param>\n";
}
}  // namespace

// XML-RPC parameters are told apart by position alone, so the order of the stringParam calls is
// part of the protocol.
std::string newPostRequest(const std::string& appKey, const std::string& blogId, const std::string& user,
                           const std::string& pass, const std::string& escapedContent, bool publish)
{
    std::string r = kXmlDeclaration;
    r += "<methodCall>\n<methodName>blogger.newPost</methodName>\n<params>\n";
    // The key and id are settings, not constants: escaped like every other value.
    r += stringParam(xmlEscape(appKey));
    r += stringParam(xmlEscape(blogId));
    r += stringParam(xmlEscape(user));
    r += stringParam(xmlEscape(pass));
    // Already escaped by postContent; a second pass would make the blog receive entities in place
    // of tags.
    r += stringParam(escapedContent);
    r += std::string("<param><value><boolean>") + (publish ? "1" : "0") +
         "</boolean></value></param>\n</params>\n</methodCall>\n";
    return r;
}

std::string setPostCategoriesRequest(std::int32_t postId, const std::string& user, const std::string& pass,
                                     const std::vector<std::string>& categories)
{
    std::string r = kXmlDeclaration;
    r += "<methodCall>\n<methodName>mt.setPostCategories</methodName>\n<params>\n";
    r += stringParam(std::to_string(postId));
    r += stringParam(xmlEscape(user));
    r += stringParam(xmlEscape(pass));
    r += "<param><value>\n<array><data>\n";
    for (const auto& c : categories) {
        r += "<value><struct><member>\n<name>categoryId</name>\n<value><string>";
        r += xmlEscape(c);
        r += "</string></value>\n</member></struct></value>\n";
    }
    r += "</data></array></value></param>\n</params>\n</methodCall>\n";
    return r;
}

std::string weblogUpdatesPingRequest(const std::string& postTitle, const std::string& blogAddress)
{
    std::string r = kXmlDeclaration;
    r += "<methodCall>\n<methodName>weblogUpdates.ping</methodName>\n<params>\n";
    // A value without a type element is a string in XML-RPC.
    r += "<param><value>" + xmlEscape(postTitle) + "</value></param>\n";
    r += "<param><value>" + xmlEscape(blogAddress) + "</value></param>\n";
    r += "</params>\n</methodCall>\n";
    return r;
}

std::vector<std::string> splitCategories(const std::string& cat)
{
    std::vector<std::string> out;
    std::string_view rest = cat;
    for (;;) {
        const auto comma = rest.find(',');
        // The last piece is handled apart because it is dropped when empty: "a,,b," gives "a", ""
        // and "b", and an empty input gives no items.
        if (comma == std::string_view::npos) {
            std::string last = trim(rest);
            if (!last.empty())
                out.push_back(std::move(last));
            return out;
        }
        out.push_back(trim(rest.substr(0, comma)));
        rest = rest.substr(comma + 1);
    }
}

std::vector<std::string> splitFieldList(const std::string& list)
{
    std::vector<std::string> items;
    std::size_t from = 0;
    while (from <= list.size()) {
        // With no comma left, min turns npos into the list's size; from then becomes size + 1 and
        // the loop ends.
        const std::size_t comma = std::min(list.find(',', from), list.size());
        if (std::string item = collapseSpaces(list.substr(from, comma - from)); !item.empty())
            items.push_back(std::move(item));
        from = comma + 1;
    }
    return items;
}

std::int32_t readPostId(std::string text)
{
    text = replaceAll(std::move(text), "\n", "");
    text = replaceAll(std::move(text), "\r", "");
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    std::size_t j = i;
    if (j < text.size() && (text[j] == '+' || text[j] == '-'))
        ++j;
    // Catches an empty text and a lone sign, which the digit loop below would let through.
    if (j == text.size())
        return 0;
    for (std::size_t k = j; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9')
            return 0;
    // A number that parseInt32 cannot give back also becomes 0, so a caller cannot tell an
    // unreadable answer from an id of 0.
    return parseInt32(std::string_view(text).substr(i)).value_or(0);
}

std::string xmlRpcFaultString(const std::string& answer) { return xmlRpcMemberText(answer, "faultString"); }

std::string pingVerdict(const std::string& answer)
{
    if (answer.find("<name>flerror</name>") == std::string::npos)
        return "The ping service's answer does not say whether it took the ping.";
    const std::string flerror = xmlRpcMemberText(answer, "flerror");
    const std::string message = messageForLog(xmlRpcMemberText(answer, "message"), 200);
    // flerror is a boolean: 0 (or false) means the service took the ping.
    const bool accepted = flerror == "0" || toLowerAscii(flerror) == "false";
    if (accepted)
        return message.empty() ? "The ping service accepted the ping."
                               : "The ping service accepted the ping: " + message;
    return message.empty() ? "The ping service refused the ping." : "The ping service refused the ping: " + message;
}

std::string xmlRpcMemberText(const std::string& answer, const std::string& member)
{
    const auto name = answer.find("<name>" + member + "</name>");
    if (name == std::string::npos)
        return {};
    // Plain text search, no XML parsing: it takes the first "<value>" after the name and the first
    // "</value>" after that. The 7 below is the length of "<value>".
    const auto open = answer.find("<value>", name);
    if (open == std::string::npos)
        return {};
    const auto close = answer.find("</value>", open);
    if (close == std::string::npos)
        return {};
    std::string text = answer.substr(open + 7, close - open - 7);
    // The value is a <string> element or bare text; either way only its text counts.
    text = htmlToText(std::move(text));
    text = replaceAll(std::move(text), "&quot;", "\"");
    text = replaceAll(std::move(text), "&apos;", "'");
    text = replaceAll(std::move(text), "&#039;", "'");
    return trim(text);
}

std::string collapseSpaces(std::string_view text, std::size_t limit)
{
    std::string out;
    bool blank = false;
    for (const char c : text) {
        const bool space = static_cast<unsigned char>(c) <= 32;
        if (space) {
            // A blank is only remembered here and written when a visible character follows, so
            // none ends up at either end: "  a \t b " gives "a b".
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += c;
        // With the default limit, npos, the size never gets there and nothing is cut.
        if (out.size() >= limit) {
            out += "...";
            break;
        }
    }
    return out;
}

// With a limit of 300, the first 19200 bytes are searched for text.
std::string messageForLog(const std::string& text, std::size_t limit)
{
    // Only the head of a long answer is looked at, so a huge error page costs nothing.
    return collapseSpaces(htmlToText(text.substr(0, std::min(text.size(), limit * 64))), limit);
}

std::string wordpressXmlRpcAddress(const std::string& wurl) { return wurl + "/xmlrpc.php"; }

bool isXmlRpcPing(const std::string& entry, const std::string& pingService)
{
    // "rpc" is matched in lowercase and anywhere in the entry, host name included.
    return entry.find("rpc") != std::string::npos || entry == pingService;
}

std::string getPingAddress(const std::string& entry, const std::string& blogAddress)
{
    return replaceFirst(entry, "[URL]", blogAddress);
}

bool isWebAddress(const std::string& address)
{
    // Schemes are case-insensitive: "HTTP://host/p.html" is never a local file's path.
    const std::string lower = toLowerAscii(address);
    return lower.find("http://") != std::string::npos || lower.find("https://") != std::string::npos;
}

std::string fetchAddress(const std::string& address)
{
    const auto scheme = address.find("://");
    if (scheme == std::string::npos)
        return address;
    const auto hostStart = scheme + 3;
    if (address.find_first_of("/?#", hostStart) == std::string::npos && hostStart < address.size())
        return address + "/";
    return address;
}

}  // namespace qm
