/*
 * Scans a page once from front to back and splits it into text runs and tags, reporting them
 * through handlers and sorting links, images, frames and meta data into parsed_. SetRaw or SetText
 * loads the page with CRLF line ends; Execute then walks it and passes the pieces to AddText and
 * AddTag, which share the title state. The free functions cut names and values out of a tag as
 * views, without copying. Text and tags given to the handlers point into source_, so a handler
 * must not load another page during the scan.
 */
#include "html/html_parser.h"

#include <algorithm>

namespace qm {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// Spelled out for ASCII, so neither the locale nor bytes above 0x7f play a part.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

// ASCII case-insensitive search: the page is 8-bit bytes, not a locale's text.
std::size_t findNoCase(std::string_view text, std::string_view what)
{
    // An empty search text counts as not found, unlike in std::string_view::find; GetTagAttributei
    // relies on that for an empty name.
    if (what.empty() || what.size() > text.size())
        return npos;
    const char first = upper(what[0]);
    for (std::size_t i = 0; i + what.size() <= text.size(); ++i) {
        if (upper(text[i]) != first)
            continue;
        if (equalsNoCase(text.substr(i, what.size()), what))
            return i;
    }
    return npos;
}

bool containsNoCase(std::string_view text, std::string_view what) { return findNoCase(text, what) != npos; }

// Cuts one attribute, name and value, out of a tag, starting at pos. In "A HREF=x.htm TARGET=y"
// the place of HREF gives "HREF=x.htm " with its closing space, which GetAttributeValue drops
// later. A name without "=" comes back alone, and an unclosed quote takes the rest of the tag.
std::string_view attributeAt(std::string_view tag, std::size_t pos)
{
    if (pos == npos)
        return {};
    std::size_t k = pos;
    while (k < tag.size() && tag[k] != ' ' && tag[k] != '=' && tag[k] != '>')
        ++k;
    if (k >= tag.size() || tag[k] != '=')
        return tag.substr(pos, k - pos);
    ++k;
    std::size_t end = tag.size();
    if (k < tag.size() && (tag[k] == '"' || tag[k] == '\'')) {
        const std::size_t close = tag.find(tag[k], k + 1);
        if (close != npos)
            end = close + 1;
    } else {
        const std::size_t space = tag.find(' ', k);
        if (space != npos)
            end = space + 1;
    }
    return tag.substr(pos, end - pos);
}

// The document part of a link, the only part of the split that decides anything: after the
// scheme and the last "/", when it holds a ".", and then only up to a "?".
std::string_view splitLinkAddress(std::string_view link)
{
    std::string_view rest = link;
    const std::size_t scheme = link.find("://");
    if (scheme != npos) {
        rest = link.substr(scheme + 3);
    } else if (containsNoCase(link, "MAILTO:")) {
        rest = link.substr(std::min<std::size_t>(7, link.size()));
    }
    const std::size_t slash = rest.rfind('/');
    if (slash != npos)
        rest = rest.substr(slash + 1);
    if (rest.find('.') == npos)
        return {};  // it joins the path
    return rest.substr(0, rest.find('?'));
}

std::string_view extensionOf(std::string_view document)
{
    // The search also stops at a backslash or colon, so a dot in an earlier folder does not count.
    // "x.tar.gz" has the extension ".gz".
    const std::size_t at = document.find_last_of(".\\:");
    if (at == npos || document[at] != '.')
        return {};
    return document.substr(at);
}

bool isOneOf(std::string_view e, std::initializer_list<std::string_view> list)
{
    return std::any_of(list.begin(), list.end(), [&](std::string_view x) { return equalsNoCase(e, x); });
}

}  // namespace

// The slash of an end tag stays in the name, which is how AddTag tells "/TITLE" from "TITLE".
std::string_view GetTagName(std::string_view tag)
{
    std::size_t b = 0;
    while (b < tag.size() && (tag[b] == '\t' || tag[b] == ' ' || tag[b] == '<'))
        ++b;
    std::size_t e = b;
    while (e < tag.size() && tag[e] != ' ' && tag[e] != '>')
        ++e;
    return tag.substr(b, e - b);
}

std::string_view GetTagAttribute(std::string_view tag, std::string_view name)
{
    // find would place an empty name at 0 and so return the first word of the tag.
    return name.empty() ? std::string_view{} : attributeAt(tag, tag.find(name));
}

std::string_view GetTagAttributei(std::string_view tag, std::string_view name)
{
    return attributeAt(tag, findNoCase(tag, name));
}

std::string_view GetAttributeValue(std::string_view attribute)
{
    const std::size_t eq = attribute.find('=');
    if (eq == npos)
        return {};
    const std::size_t k = eq + 1;
    if (k < attribute.size() && (attribute[k] == '"' || attribute[k] == '\'')) {
        // Inside quotes spaces belong to the value: href="a b" gives a b. A missing closing quote
        // takes all that is left.
        const std::size_t close = attribute.find(attribute[k], k + 1);
        return attribute.substr(k + 1, (close == npos ? attribute.size() : close) - (k + 1));
    }
    const std::size_t space = attribute.find(' ', k);
    return attribute.substr(std::min(k, attribute.size()),
                            (space == npos ? attribute.size() : space) - std::min(k, attribute.size()));
}

void TLocalRemote::clear()
{
    Local.clear();
    Remote.clear();
}

void TParsed::clear()
{
    // The lists are named one by one, so a list added to TParsed must be added here too, or it
    // keeps entries from the previous page.
    for (auto* list : {&Hyperlinks, &Images, &EMails, &HTTPlinks, &FTPlinks, &Locallinks, &FramePages})
        list->clear();
    for (auto* kind : {&HTML, &Image, &Media, &Java, &ActiveX, &ASP, &PHP, &PERL})
        kind->clear();
    Title.clear();
    Keyword.clear();
    Description.clear();
}

void TjsHTMLParser::SetRaw(const std::vector<std::string>& lines)
{
    parsed_.clear();
    std::size_t size = 0;
    for (const auto& line : lines)
        size += line.size() + 2;
    source_.clear();
    source_.reserve(size);
    for (const auto& line : lines) {
        source_ += line;
        source_ += "\r\n";
    }
}

void TjsHTMLParser::SetText(std::string_view page)
{
    // Same as splitting into lines and joining them again, without a string per line.
    parsed_.clear();
    source_.clear();
    // A lone CR or LF grows by one byte, so a sixteenth is added as room; needing more only costs
    // a reallocation.
    source_.reserve(page.size() + page.size() / 16 + 2);
    std::size_t start = 0;
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (page[i] != '\r' && page[i] != '\n')
            continue;
        source_.append(page.substr(start, i - start));
        source_ += "\r\n";
        if (page[i] == '\r' && i + 1 < page.size() && page[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // A page that ends in a line end has start at its size and gets no extra empty line: "a" with
    // or without a final LF becomes "a" and CRLF.
    if (start < page.size()) {
        source_.append(page.substr(start));
        source_ += "\r\n";
    }
}

void TjsHTMLParser::Execute()
{
    // Cleared here as well as on loading, so that a second run over the same source does not
    // double the lists.
    parsed_.clear();
    inTitle = false;
    titleEndTag.clear();
    titleBuffer.clear();

    const std::string_view s = source_;
    const std::size_t n = s.size();
    if (n == 0)
        return;
    // The input reads as if a NUL followed its end (the string's own terminator, so the scan
    // needs no bounds check); a NUL inside it ends a run or a tag too.
    const char* const data = source_.c_str();
    const auto at = [data](std::size_t p) { return data[p]; };
    std::size_t p = 0;
    do {
        if (OnParsing)
            OnParsing(p, n);
        const std::size_t textStart = p;
        for (char c = at(p); c != '\0' && c != '<'; c = at(p))
            ++p;
        if (p >= n)
            return;  // text after the last tag is not reported
        if (p > textStart)
            AddText(s.substr(textStart, p - textStart));

        const std::size_t tagStart = p;  // at "<", or at a NUL that stands for an empty tag
        for (char c = at(p); c != '\0' && c != '>'; c = at(p)) {
            if (c == '"' || c == '\'') {
                // A ">" inside a quoted value does not end the tag.
                ++p;
                // An unclosed quote runs on to the next NUL; when that is the terminator, the rest
                // of the page is dropped below.
                while (at(p) != '\0' && at(p) != c)
                    ++p;
                if (at(p) == '\0')
                    break;
            }
            ++p;
        }
        if (p >= n)
            return;  // an unterminated last tag is not reported
        const std::size_t inner = s[tagStart] == '<' ? tagStart + 1 : tagStart;
        AddTag(s.substr(inner, p - inner));
        ++p;
    } while (p + 1 < n);
}

void TjsHTMLParser::AddText(std::string_view text)
{
    if (inTitle)
        titleBuffer.assign(text);  // the last run before the end tag wins
    else if (OnFoundText)
        OnFoundText(text);
}

void TjsHTMLParser::AddTag(std::string_view tag)
{
    // Until its end tag the title takes in other tags as text, so a link or image inside it is not
    // recorded. "a<b>c" still ends as "c", since the next text run replaces the buffer.
    if (inTitle && !containsNoCase(tag, titleEndTag)) {
        titleBuffer += '<';
        titleBuffer += tag;
        titleBuffer += '>';
        return;
    }
    // The handler runs before the tag is filed, so parsed_ does not hold its link or image yet.
    if (OnFoundTag && tag.find("!--") == npos)
        OnFoundTag(tag);

    const std::string_view name = GetTagName(tag);
    if (equalsNoCase(name, "A")) {
        addLink(tag);
    } else if (equalsNoCase(name, "IMG")) {
        parsed_.Images.emplace_back(GetAttributeValue(GetTagAttributei(tag, "src")));
    } else if (equalsNoCase(name, "FRAME")) {
        parsed_.FramePages.emplace_back(GetAttributeValue(GetTagAttributei(tag, "src")));
    } else if (equalsNoCase(name, "META")) {
        addMeta(tag);
    } else if (name == "!--") {
        // tag is what stood between the angle brackets: from "!-- x --" the first 4 and last 3
        // bytes go, leaving "x". The size test keeps the subtraction from wrapping.
        if (OnFoundComment)
            OnFoundComment(tag.size() > 7 ? tag.substr(4, tag.size() - 7) : std::string_view{});
    } else if (equalsNoCase(name, "TITLE")) {
        inTitle = true;
        titleEndTag = "/TITLE";
    } else if (equalsNoCase(name, "/TITLE")) {
        inTitle = false;
        titleEndTag.clear();
        parsed_.Title = std::move(titleBuffer);
        // A moved-from string has no promised content, so it is emptied for the next title.
        titleBuffer.clear();
    }
}

void TjsHTMLParser::addMeta(std::string_view tag)
{
    const std::string_view name = GetAttributeValue(GetTagAttributei(tag, "name"));
    std::string_view value;
    const std::size_t valueAt = findNoCase(tag, "VALUE");
    if (valueAt != npos && valueAt >= 1)
        value = GetAttributeValue(GetTagAttributei(tag, "value"));
    const std::size_t contentAt = findNoCase(tag, "CONTENT");
    if (contentAt != npos && contentAt >= 1)
        value = GetAttributeValue(GetTagAttributei(tag, "content"));  // content wins
    // A tag without a value leaves an earlier keyword or description in place.
    if (value.empty())
        return;
    if (equalsNoCase(name, "KEYWORD") || equalsNoCase(name, "KEYWORDS"))
        parsed_.Keyword.assign(value);
    else if (equalsNoCase(name, "DESCRIPTION"))
        parsed_.Description.assign(value);
}

void TjsHTMLParser::addLink(std::string_view tag)
{
    const std::string_view link = GetAttributeValue(GetTagAttributei(tag, "href"));
    const std::string_view e = extensionOf(splitLinkAddress(link));
    const bool remote = containsNoCase(link, "HTTP://");

    // A link can be filed three times: by file type here, by kind of address below, and in
    // Hyperlinks in any case. The first matching type wins; "HTM" is looked for anywhere in the
    // extension, so ".shtml" counts as HTML too. An unknown extension leaves kind null.
    TLocalRemote* kind = nullptr;
    if (containsNoCase(e, "HTM"))
        kind = &parsed_.HTML;
    else if (isOneOf(e, {".JPG", ".JPEG", ".GIF", ".TIF", ".PCX", ".PNG", ".PSD", ".BMP"}))
        kind = &parsed_.Image;
    else if (isOneOf(e, {".AVI", ".MP3", ".AU", ".MOV", ".MPG", ".MPEG"}))
        kind = &parsed_.Media;
    else if (isOneOf(e, {".JS", ".CLASS", ".JAVA"}))
        kind = &parsed_.Java;
    else if (isOneOf(e, {".ASP", ".ASPX"}))
        kind = &parsed_.ASP;
    else if (isOneOf(e, {".PL", ".CGI"}))
        kind = &parsed_.PERL;
    else if (containsNoCase(e, "PHP") || equalsNoCase(e, ".PHTML"))
        kind = &parsed_.PHP;
    else if (equalsNoCase(e, ".CAB"))
        kind = &parsed_.ActiveX;
    if (kind)
        (remote ? kind->Remote : kind->Local).push_back(link);

    if (containsNoCase(link, "MAILTO:"))
        parsed_.EMails.emplace_back(link.substr(std::min<std::size_t>(7, link.size())));
    else if (containsNoCase(link, "FTP://"))
        parsed_.FTPlinks.emplace_back(link);
    else if (remote)
        parsed_.HTTPlinks.emplace_back(link);
    else if (link.find("://") != npos) {
        // Reached by schemes the tests above did not take; what has no "://" counts as local.
        if (OnFoundHyperlink)
            OnFoundHyperlink(link);
    } else
        parsed_.Locallinks.emplace_back(link);

    parsed_.Hyperlinks.emplace_back(link);
}

}  // namespace qm
