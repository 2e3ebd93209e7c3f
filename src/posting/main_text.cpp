/*
 * Turns an HTML page into short, simple markup holding its main text. The page is rewritten into
 * regular, bounded input and parsed; the tree is copied into a flat list, where furniture is
 * marked as removed, text counts are summed upwards and containers are scored. The chosen nodes
 * are rendered as a stream of open, close and text pieces, which is cut to the cap and written out
 * escaped. The order matters: sums skip removed nodes, and scores need the sums. Nodes point into
 * the parser's tree, so that tree must live until rendering is done.
 */
#include "posting/main_text.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/text.h"
#include "posting/post_template.h"
#include "web/url.h"

namespace qm {

namespace {

// ---------------------------------------------------------------------------------------------
// Before parsing: the parser's tree building is quadratic in nesting depth and its teardown
// recurses, so the page is re-tokenized here, linearly, and handed on with every tag rebuilt
// from its parts (so both see the same tags), text that could open a tag escaped, and depth
// bounded.

constexpr std::size_t kMaxOpenFormatting = 16;
// Only the stored copy of a value is cut to this size. readTag still moves past the whole value,
// so the tag ends in the right place.
constexpr std::size_t kMaxAttributeBytes = 4096;

// These helpers know ASCII only and ignore the locale, so the bytes of multi-byte UTF-8 characters
// are neither letters nor spaces and keep their value.
bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool oneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements without an end tag. mainTextParserInput writes them but does not push them on its
// stack, since nothing would ever close them there.
bool isVoidTag(std::string_view n)
{
    return oneOf(n, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "hr", "img", "image", "input",
                     "keygen", "link", "meta", "param", "source", "track", "wbr", "frame"});
}
// Their content is never markup (or never main text): dropped up to their end tag.
bool isRawTextTag(std::string_view n)
{
    return oneOf(n, {"script", "style", "xmp", "iframe", "noembed", "noframes", "noscript", "textarea", "title",
                     "template", "select"});
}
bool isFormattingTag(std::string_view n)
{
    return oneOf(n, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"});
}
bool isHeadingTag(std::string_view n)
{
    return n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6';
}

struct Attribute {
    std::string name;
    std::string value;
};

// readTag fills this with lower-case names cut to 64 bytes and at most 32 attributes, each name
// once. Code that looks names up must therefore use lower-case literals.
struct Tag {
    bool end = false;
    std::string name;
    std::vector<Attribute> attributes;
};

// Reads a tag whose name starts at `at`; returns the index after it, or npos when the page ends
// inside it (a tag cut off by the end of the page is no tag).
std::size_t readTag(std::string_view page, std::size_t at, Tag& tag)
{
    const std::size_t n = page.size();
    std::size_t j = at;
    while (j < n && !isHtmlSpace(page[j]) && page[j] != '/' && page[j] != '>') {
        if (tag.name.size() < 64)
            tag.name += lowerAscii(page[j]);
        ++j;
    }
    // Each round skips spaces and slashes, then either ends at ">" or reads one attribute with its
    // optional value. Running out of page in the middle gives npos.
    for (;;) {
        while (j < n && (isHtmlSpace(page[j]) || page[j] == '/'))
            ++j;
        if (j >= n)
            return std::string_view::npos;
        if (page[j] == '>')
            return j + 1;
        Attribute a;
        const std::size_t nameStart = j;
        // The first character is taken even when it is "=", so every round moves forward. A tag
        // such as p with "=x" after it gets an attribute named "=x" with an empty value.
        while (j < n && !isHtmlSpace(page[j]) && page[j] != '/' && page[j] != '>' &&
               (page[j] != '=' || j == nameStart)) {
            if (a.name.size() < 64)
                a.name += lowerAscii(page[j]);
            ++j;
        }
        while (j < n && isHtmlSpace(page[j]))
            ++j;
        if (j < n && page[j] == '=') {
            ++j;
            while (j < n && isHtmlSpace(page[j]))
                ++j;
            if (j >= n)
                return std::string_view::npos;
            // A quoted value runs to the next quote of the same kind, so a ">" inside it does not
            // end the tag. Without that closing quote the tag counts as cut off.
            if (page[j] == '"' || page[j] == '\'') {
                const char q = page[j];
                const auto close = page.find(q, j + 1);
                if (close == std::string_view::npos)
                    return std::string_view::npos;
                a.value = std::string(page.substr(j + 1, std::min(close - j - 1, kMaxAttributeBytes)));
                j = close + 1;
            } else {
                const std::size_t start = j;
                // A slash does not end an unquoted value, so href=/a/b keeps its whole path.
                while (j < n && !isHtmlSpace(page[j]) && page[j] != '>')
                    ++j;
                a.value = std::string(page.substr(start, std::min(j - start, kMaxAttributeBytes)));
            }
        }
        // When a name appears twice, the first value wins, as in HTML parsing. The linear search
        // stays cheap because the list is capped at 32.
        const bool seen = std::any_of(tag.attributes.begin(), tag.attributes.end(),
                                      [&a](const Attribute& b) { return b.name == a.name; });
        if (!seen && tag.attributes.size() < 32)
            tag.attributes.push_back(std::move(a));
    }
}

// Null means the attribute is absent, while an attribute without a value gives an empty string.
// The pointer is into the tag and lives no longer than it does.
const std::string* attributeOf(const Tag& tag, std::string_view name)
{
    for (const auto& a : tag.attributes)
        if (a.name == name)
            return &a.value;
    return nullptr;
}

bool styleHides(std::string style)
{
    // White space is dropped and case folded before the search, so "Display : None" is found as
    // "display:none".
    std::string s;
    for (const char c : style)
        if (!isHtmlSpace(c))
            s += lowerAscii(c);
    return s.find("display:none") != std::string::npos || s.find("visibility:hidden") != std::string::npos;
}

void appendAttribute(std::string& out, std::string_view name, std::string_view value)
{
    out += ' ';
    out += name;
    out += "=\"";
    // The value is always written in double quotes, so only that character needs replacing.
    // Entities already in the value are copied as they stand, for the parser to decode.
    for (const char c : value) {
        if (c == '"')
            out += "&quot;";
        else if (c != '\0')
            out += c;
    }
    out += '"';
}

// The end of the raw text that starts at `from`: the index after the end tag `</name ...>`.
std::size_t rawTextEnd(std::string_view page, std::size_t from, std::string_view name)
{
    std::size_t i = from;
    while ((i = page.find("</", i)) != std::string_view::npos) {
        std::size_t j = i + 2;
        std::size_t k = 0;
        while (k < name.size() && j < page.size() && lowerAscii(page[j]) == name[k]) {
            ++j;
            ++k;
        }
        // The name must end here: "scripts" after "</" does not close a script. A matching end tag
        // without its ">" swallows the rest of the page.
        if (k == name.size() && (j >= page.size() || isHtmlSpace(page[j]) || page[j] == '/' || page[j] == '>')) {
            const auto close = page.find('>', j);
            return close == std::string_view::npos ? page.size() : close + 1;
        }
        i += 2;
    }
    return page.size();
}

// A model of the parser's stack of open elements. Whatever it closes is closed explicitly in
// the parser's input too, so no formatting element is left to be reopened in every later
// paragraph (which would make the tree grow with the square of the page).
class OpenElements {
public:
    explicit OpenElements(std::string& out) : out_(out) {}

    std::size_t depth() const { return stack_.size(); }
    std::size_t formatting() const { return formatting_; }
    bool has(const std::string& name) const
    {
        const auto it = count_.find(name);
        return it != count_.end() && it->second > 0;
    }
    void push(const std::string& name)
    {
        stack_.push_back(name);
        ++count_[name];
        formatting_ += isFormattingTag(name) ? 1 : 0;
    }
    // Closes elements down to and including the innermost open `name`.
    void closeTo(const std::string& name)
    {
        // Without this check an end tag that matches nothing would empty the whole stack. With
        // div, b and i open, closing b writes the end tags of i and b and leaves div open.
        if (!has(name))
            return;
        while (!stack_.empty()) {
            const std::string top = std::move(stack_.back());
            stack_.pop_back();
            --count_[top];
            formatting_ -= isFormattingTag(top) ? 1 : 0;
            out_ += "</" + top + ">";
            if (top == name)
                return;
        }
    }
    // Closes an open element of `names` met before any of `boundaries`, as a new one of its kind does.
    void closeBefore(std::initializer_list<std::string_view> names, std::initializer_list<std::string_view> boundaries)
    {
        // Walks from the innermost element outwards and stops at the first hit of either list.
        // With ul, li, ul open, a new li meets the inner ul first and closes nothing; with ul, li,
        // b open it closes b and li.
        for (std::size_t i = stack_.size(); i-- > 0;) {
            if (oneOf(stack_[i], names)) {
                // A copy is needed because closeTo takes this string off the stack while it still
                // compares against the name it was given.
                const std::string found = stack_[i];
                closeTo(found);
                return;
            }
            if (oneOf(stack_[i], boundaries))
                return;
        }
    }
    const std::string* top() const { return stack_.empty() ? nullptr : &stack_.back(); }

private:
    // The parser input under construction, owned by the caller. End tags go straight into it, so a
    // start tag has to be written right after its push to keep text and stack in step.
    std::string& out_;
    std::vector<std::string> stack_;
    // Open elements per name, kept in step by push and closeTo, so has() answers without walking
    // the stack.
    std::unordered_map<std::string, std::size_t> count_;
    std::size_t formatting_ = 0;
};

// Start tags that end an open paragraph.
bool closesParagraph(std::string_view n)
{
    return isHeadingTag(n) ||
           oneOf(n, {"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl",
                     "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "ol", "p",
                     "section", "summary", "ul", "pre", "listing", "form", "table", "hr", "li", "dd", "dt"});
}

}  // namespace

// Works in one forward pass; each round handles a run of text, a comment or declaration, or a tag.
// `base` may be null; otherwise it receives the first base href and stays untouched when there is
// none. The size limit is tested between rounds, so a single tag with the end tags it causes may
// go past it. Elements still open at the end are left for the parser to close.
std::string mainTextParserInput(std::string_view page, std::string* base)
{
    if (page.size() > kMainTextMaxPageBytes)
        page = page.substr(0, kMainTextMaxPageBytes);
    // The page's own doctype is dropped below. This one keeps the parser in standards mode, where
    // a table closes an open paragraph, as closesParagraph assumes; in quirks mode it would not.
    std::string out = "<!DOCTYPE html>";
    out.reserve(std::min(page.size(), kMainTextMaxParserInput) + 64);
    OpenElements open(out);
    bool haveBase = false;
    const std::size_t n = page.size();
    std::size_t i = 0;
    while (i < n && out.size() < kMainTextMaxParserInput) {
        if (page[i] != '<') {
            const auto next = std::min(page.find('<', i), n);
            const std::size_t room = kMainTextMaxParserInput - std::min(out.size(), kMainTextMaxParserInput);
            for (std::size_t k = i; k < std::min(next, i + room); ++k)
                if (page[k] != '\0')
                    out += page[k];
            i = next;
            continue;
        }
        const char c1 = i + 1 < n ? page[i + 1] : '\0';
        const char c2 = i + 2 < n ? page[i + 2] : '\0';
        // Comments, declarations, processing instructions and end tags without a name are dropped
        // through their end, or to the end of the page when that is missing.
        if (c1 == '!' || c1 == '?' || (c1 == '/' && !isAsciiAlpha(c2))) {
            std::size_t end;
            if (page.substr(i, 4) == "<!--") {
                // An opening followed at once by ">" or "->" is already a complete comment in
                // HTML. Searching for the usual end instead would swallow text up to the end of a
                // later comment.
                if (page.substr(i + 4, 1) == ">")
                    end = i + 5;
                else if (page.substr(i + 4, 2) == "->")
                    end = i + 6;
                else {
                    const auto close = page.find("-->", i + 4);
                    end = close == std::string_view::npos ? n : close + 3;
                }
            } else {
                const auto close = page.find('>', i + 2);
                end = close == std::string_view::npos ? n : close + 1;
            }
            i = end;
            continue;
        }
        // A "<" that starts no tag is text: "a < b" goes on as "a &lt; b", so the parser cannot
        // read it as markup. Only this one character is consumed here.
        if (!isAsciiAlpha(c1) && !(c1 == '/' && isAsciiAlpha(c2))) {
            out += "&lt;";
            ++i;
            continue;
        }
        Tag tag;
        tag.end = c1 == '/';
        const std::size_t after = readTag(page, i + (tag.end ? 2 : 1), tag);
        // The page ended inside this tag, so nothing after its "<" is used.
        if (after == std::string_view::npos)
            break;
        i = after;
        const std::string& name = tag.name;
        if (tag.end) {
            // Only what is open is closed; the parser would ignore the rest or make empty elements.
            open.closeTo(name);
            continue;
        }
        if (isRawTextTag(name)) {
            i = rawTextEnd(page, i, name);
            continue;
        }
        // In HTML everything after this tag is literal text with no way back to markup, so the
        // pass stops here.
        if (name == "plaintext")
            break;
        if (name == "base") {
            const std::string* href = attributeOf(tag, "href");
            // The first base element with an href decides, even when that href is empty. Base
            // elements without one do not count.
            if (href && !haveBase && base)
                *base = *href;
            haveBase = haveBase || href;
            continue;
        }
        const bool isVoid = isVoidTag(name);
        // These three are written but not pushed, so closeTo finds nothing for their end tags and
        // drops them. Content after an early body end tag is still read like any other.
        const bool singleton = oneOf(name, {"html", "head", "body"});
        // Asking has() beforehand saves a walk over the stack when no paragraph is open. The
        // boundaries shield an outer paragraph: with p and button open, a div inside the button
        // leaves the p alone.
        if (closesParagraph(name) && open.has("p"))
            open.closeBefore({"p"}, {"table", "td", "th", "button", "object", "caption", "marquee", "applet"});
        if (!isVoid && !singleton) {
            // At the depth limit the start tag is dropped, but what it holds is still copied and
            // lands in the innermost open element.
            if (open.depth() >= kMainTextMaxDepth)
                continue;
            if (isFormattingTag(name)) {
                // A new link or nobr closes the one before it.
                if (name == "a" || name == "nobr")
                    open.closeTo(name);
                if (open.formatting() >= kMaxOpenFormatting)
                    continue;
            }
            // End tags that HTML lets authors omit are supplied before the push, so siblings do
            // not nest: two li start tags in a row become two closed neighbours rather than one
            // item inside the other. The boundaries keep an inner list or table from closing items
            // of the outer one.
            if (name == "li")
                open.closeBefore({"li"}, {"ul", "ol", "table"});
            else if (name == "dt" || name == "dd")
                open.closeBefore({"dt", "dd"}, {"dl", "table"});
            else if (name == "tr")
                open.closeBefore({"tr"}, {"table"});
            else if (name == "td" || name == "th")
                open.closeBefore({"td", "th"}, {"tr", "table"});
            else if (name == "thead" || name == "tbody" || name == "tfoot")
                open.closeBefore({"thead", "tbody", "tfoot"}, {"table"});
            else if (name == "option" && open.top() && *open.top() == "option")
                open.closeTo("option");
            else if (isHeadingTag(name) && open.top() && isHeadingTag(*open.top()))
                open.closeTo(*open.top());
            open.push(name);
        }
        out += '<';
        out += name;
        // Only attributes that the later steps read are passed on. A hidden attribute and a hiding
        // style both become a bare "hidden", which is the single form markRemoved has to test.
        bool hidden = false;
        for (const auto& a : tag.attributes) {
            if (a.name == "class" || a.name == "id" || a.name == "role" || a.name == "aria-hidden" ||
                (a.name == "href" && name == "a"))
                appendAttribute(out, a.name, a.value);
            else if (a.name == "hidden" || (a.name == "style" && styleHides(a.value)))
                hidden = true;
        }
        if (hidden)
            out += " hidden";
        out += '>';
    }
    return out;
}

namespace {

// ---------------------------------------------------------------------------------------------
// The tree, flattened in document order, scored like a reader would skim it.

struct Node {
    // Points into the parser's tree and owns nothing, so a node is usable only while the parser
    // output is alive. Parent and children are indices, since the vector moves its elements as it
    // grows.
    const GumboNode* g = nullptr;
    int parent = -1;
    std::vector<int> children;
    GumboTag tag = GUMBO_TAG_UNKNOWN;
    bool text = false;
    // Holds for the whole subtree: markRemoved copies the mark down to every descendant, and sumUp
    // leaves such nodes out of all counts.
    bool removed = false;
    int weight = 0;  // what its class and id say, -25..25
    // Over the kept nodes below it (itself included).
    std::size_t chars = 0, linkChars = 0, commas = 0, paragraphs = 0, inputs = 0;
    // True when a kept block element lies somewhere below; the node's own tag does not count.
    bool blockInside = false;
    // True when this node or one below it is an h1, article or main. It is worked out before
    // anything is removed, so an h1 counts although it is itself left out later.
    bool holdsArticle = false;
    // Set for elements below a pre. Code listings often use class names such as "comment" for
    // colouring, and those must not remove parts of the listing.
    bool inPre = false;
    bool candidate = false;
    double score = 0;
};

bool isBlock(GumboTag t)
{
    switch (t) {
    case GUMBO_TAG_P: case GUMBO_TAG_DIV: case GUMBO_TAG_UL: case GUMBO_TAG_OL: case GUMBO_TAG_LI:
    case GUMBO_TAG_TABLE: case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4:
    case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_PRE: case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE: case GUMBO_TAG_MAIN: case GUMBO_TAG_DL: case GUMBO_TAG_DT: case GUMBO_TAG_DD:
    case GUMBO_TAG_FORM: case GUMBO_TAG_FIGURE: case GUMBO_TAG_HEADER: case GUMBO_TAG_FOOTER: case GUMBO_TAG_NAV:
    case GUMBO_TAG_ASIDE: case GUMBO_TAG_ADDRESS: case GUMBO_TAG_HR: case GUMBO_TAG_TR: case GUMBO_TAG_TD:
    case GUMBO_TAG_TH: case GUMBO_TAG_TBODY: case GUMBO_TAG_THEAD: case GUMBO_TAG_TFOOT: case GUMBO_TAG_CENTER:
    case GUMBO_TAG_FIELDSET: case GUMBO_TAG_DETAILS: case GUMBO_TAG_SUMMARY: case GUMBO_TAG_HGROUP:
        return true;
    default:
        return false;
    }
}

// Never part of the main text, whatever they hold.
bool isSkipped(GumboTag t)
{
    // H1 is in the list, so the page's main heading stays out of the text, while markRemoved still
    // uses it as a sign that the containers around it hold the article.
    switch (t) {
    case GUMBO_TAG_HEAD: case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_IFRAME: case GUMBO_TAG_OBJECT: case GUMBO_TAG_EMBED: case GUMBO_TAG_BUTTON: case GUMBO_TAG_INPUT:
    case GUMBO_TAG_SELECT: case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_OPTION: case GUMBO_TAG_NAV: case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_FOOTER: case GUMBO_TAG_HEADER: case GUMBO_TAG_SVG: case GUMBO_TAG_MATH: case GUMBO_TAG_CANVAS:
    case GUMBO_TAG_VIDEO: case GUMBO_TAG_AUDIO: case GUMBO_TAG_IMG: case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_MENU: case GUMBO_TAG_MAP: case GUMBO_TAG_TITLE: case GUMBO_TAG_FRAMESET:
    case GUMBO_TAG_APPLET: case GUMBO_TAG_LABEL: case GUMBO_TAG_H1: case GUMBO_TAG_DATALIST: case GUMBO_TAG_METER:
    case GUMBO_TAG_PROGRESS: case GUMBO_TAG_CAPTION:
        return true;
    default:
        return false;
    }
}

std::string_view attr(const GumboNode* g, const char* name)
{
    // An absent attribute and an empty one look the same here. Where mere presence matters, as
    // with "hidden", the caller asks the parser directly. The view points into the parser's tree.
    if (g->type != GUMBO_NODE_ELEMENT)
        return {};
    const GumboAttribute* a = gumbo_get_attribute(&g->v.element.attributes, name);
    return a ? std::string_view(a->value) : std::string_view();
}

// Words of class names and ids that mark page furniture, and those that mark the text itself.
// A name made of several words ("entry-meta", "main-nav") counts as furniture when any of its
// words is.
constexpr std::array kFurnitureWords = {
    "nav", "navbar", "navigation", "menu", "submenu", "subnav", "topbar", "footer", "foot", "header",
    "masthead", "sidebar", "side", "rail", "widget", "widgets", "comment", "comments", "reply", "respond",
    "ad", "ads", "advert", "advertisement", "sponsor", "sponsored", "promo", "share", "sharing", "social",
    "related", "recommended", "recommendations", "more", "cookie", "cookies", "consent", "gdpr", "banner",
    "newsletter", "subscribe", "signup", "breadcrumb", "breadcrumbs", "crumbs", "pagination", "pager", "popup",
    "modal", "meta", "byline", "author", "tags", "toc", "skip", "jump", "print", "rating", "reviews", "login",
    "signature", "profile", "caption", "disclaimer", "disclosure", "affiliate", "cta", "hero", "trending",
    "popular", "feedback", "tools", "announcement", "ticker", "copyright", "credits", "bio", "date", "time",
    "timestamp", "dateline", "hidden", "sr", "actions", "toolbar", "breaking", "stats", "pullquote", "vote",
    "votes", "votecell", "voting", "notice"};
// Furniture words that also show inside longer names ("commentlist", "sharedaddy").
constexpr std::array kFurnitureParts = {
    "comment", "sidebar", "footer", "navbar", "breadcrumb", "newsletter", "cookie", "share", "social",
    "sponsor", "related", "recommend", "advert", "adsbygoogle", "signature", "profile", "pagination", "popup",
    "masthead", "widget", "taboola", "outbrain", "disqus", "byline", "subscribe", "trending", "promo"};
constexpr std::array kTextWords = {"article", "body",  "content", "entry",    "hentry",      "main",
                                   "page",    "post",  "text",    "story",    "prose",       "markdown",
                                   "blog",    "readme", "description", "instructions", "recipe"};

// -1 furniture, 1 text, 0 neither, for one attribute value of space-separated names.
int hintOf(std::string_view value)
{
    // Each name is lower-cased and split into words of letters and digits; words must match whole,
    // parts match anywhere in the name. One furniture name outweighs all text names: "post
    // sharebox" gives -1 because of "share". Case does not split words, so "mainNav" becomes
    // "mainnav" and matches nothing.
    bool furniture = false, textual = false;
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && isHtmlSpace(value[i]))
            ++i;
        std::size_t end = i;
        while (end < value.size() && !isHtmlSpace(value[end]))
            ++end;
        std::string name;
        for (std::size_t k = i; k < end; ++k)
            name += lowerAscii(value[k]);
        i = end;
        bool nameFurniture = false, nameText = false;
        for (const char* part : kFurnitureParts)
            if (name.find(part) != std::string::npos)
                nameFurniture = true;
        std::size_t w = 0;
        while (w < name.size()) {
            std::size_t we = w;
            while (we < name.size() && ((name[we] >= 'a' && name[we] <= 'z') || (name[we] >= '0' && name[we] <= '9')))
                ++we;
            const std::string_view word = std::string_view(name).substr(w, we - w);
            if (!word.empty()) {
                for (const char* f : kFurnitureWords)
                    if (word == f)
                        nameFurniture = true;
                for (const char* t : kTextWords)
                    if (word == t)
                        nameText = true;
            }
            w = we + 1;
        }
        furniture = furniture || nameFurniture;
        textual = textual || (nameText && !nameFurniture);
    }
    return furniture ? -1 : textual ? 1 : 0;
}

bool roleIsFurniture(std::string_view role)
{
    return oneOf(role, {"navigation", "banner", "contentinfo", "complementary", "dialog", "alertdialog", "search",
                        "menu", "menubar", "toolbar", "alert"});
}

std::size_t utf8Chars(std::string_view s)
{
    // Counts every byte that is not a UTF-8 continuation byte, so a two-byte letter such as C3 A9
    // counts once.
    std::size_t count = 0;
    for (const char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

// Characters of text with every run of white space counted once.
std::size_t textChars(std::string_view s)
{
    std::size_t count = 0;
    // Starting as if after a blank leaves leading white space uncounted, while a trailing run
    // counts once: "  a  b " gives 4.
    bool space = true;
    for (const char c : s) {
        if (isHtmlSpace(c)) {
            if (!space)
                ++count;
            space = true;
        } else {
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
                ++count;
            space = false;
        }
    }
    return count;
}

// The tree in document order: a node's parent comes before it, its descendants right after it.
std::vector<Node> flatten(const GumboNode* root)
{
    // An explicit stack replaces recursion. Children are pushed last to first, so the first child
    // is popped next and its whole subtree is numbered before its sibling. The later passes rely
    // on every parent having a lower index than its children.
    std::vector<Node> nodes;
    std::vector<std::pair<const GumboNode*, int>> todo{{root, -1}};
    while (!todo.empty()) {
        const auto [g, parent] = todo.back();
        todo.pop_back();
        // Node types other than these, comments among them, are left out together with everything
        // below them.
        if (g->type != GUMBO_NODE_ELEMENT && g->type != GUMBO_NODE_TEXT && g->type != GUMBO_NODE_WHITESPACE &&
            g->type != GUMBO_NODE_CDATA)
            continue;
        const int index = static_cast<int>(nodes.size());
        Node node;
        node.g = g;
        node.parent = parent;
        node.text = g->type != GUMBO_NODE_ELEMENT;
        if (!node.text)
            node.tag = g->v.element.tag;
        nodes.push_back(std::move(node));
        if (parent >= 0)
            nodes[static_cast<std::size_t>(parent)].children.push_back(index);
        if (g->type == GUMBO_NODE_ELEMENT) {
            const GumboVector& kids = g->v.element.children;
            for (unsigned k = kids.length; k-- > 0;)
                todo.emplace_back(static_cast<const GumboNode*>(kids.data[k]), index);
        }
    }
    return nodes;
}

struct Extraction {
    std::vector<Node> nodes;
    std::vector<int> chosen;  // the top candidate and the siblings kept with it, in order
};

void markRemoved(std::vector<Node>& nodes)
{
    // Below-first facts the removal guards need: an h1 or an article below keeps a wrapper whose
    // class merely mentions a sidebar or comments.
    for (std::size_t i = nodes.size(); i-- > 0;) {
        Node& n = nodes[i];
        if (!n.text && (n.tag == GUMBO_TAG_H1 || n.tag == GUMBO_TAG_ARTICLE || n.tag == GUMBO_TAG_MAIN))
            n.holdsArticle = true;
        // Going backwards, a node has heard from all its descendants before it passes the fact on
        // to its parent.
        if (n.holdsArticle && n.parent >= 0 && i > 0)
            nodes[static_cast<std::size_t>(n.parent)].holdsArticle = true;
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        Node& n = nodes[i];
        // Going forwards, the parent has been decided already, so a removal reaches the whole
        // subtree in this one pass.
        if (n.parent >= 0 && nodes[static_cast<std::size_t>(n.parent)].removed) {
            n.removed = true;
            continue;
        }
        if (n.text)
            continue;
        const int classHint = hintOf(attr(n.g, "class"));
        const int idHint = hintOf(attr(n.g, "id"));
        // One hint alone gives 25 or -25, two that agree give 50 or -50, and two that disagree
        // cancel out to 0.
        n.weight = 25 * (classHint + idHint);
        // These keep their weight but are not judged by their own class, role or hidden mark: a
        // body class that mentions a sidebar would otherwise remove the entire page. A main below
        // a removed node still goes with it.
        if (n.tag == GUMBO_TAG_HTML || n.tag == GUMBO_TAG_BODY || n.tag == GUMBO_TAG_MAIN)
            continue;
        const bool hidden = n.g->v.element.attributes.length > 0 &&
                            (gumbo_get_attribute(&n.g->v.element.attributes, "hidden") ||
                             attr(n.g, "aria-hidden") == "true");
        const Node* parent = n.parent >= 0 ? &nodes[static_cast<std::size_t>(n.parent)] : nullptr;
        n.inPre = parent && (parent->inPre || parent->tag == GUMBO_TAG_PRE);
        const bool inCode = n.inPre;
        // The exceptions for articles and code apply to class and id hints only. A skipped tag, a
        // hidden mark or a furniture role removes the node regardless.
        if (isSkipped(n.tag) || hidden || roleIsFurniture(attr(n.g, "role")) ||
            ((classHint < 0 || idHint < 0) && !n.holdsArticle && !inCode))
            n.removed = true;
    }
}

void sumUp(std::vector<Node>& nodes)
{
    // Runs backwards, so a node's totals are complete before they are added to its parent. That
    // makes one pass enough, and it must come after markRemoved.
    for (std::size_t i = nodes.size(); i-- > 0;) {
        Node& n = nodes[i];
        if (n.removed)
            continue;
        if (n.text) {
            const GumboText& t = n.g->v.text;
            const std::string_view s(t.text);
            n.chars = textChars(s);
            n.commas = static_cast<std::size_t>(std::count(s.begin(), s.end(), ','));
        } else {
            if (n.tag == GUMBO_TAG_P)
                ++n.paragraphs;
            if (n.tag == GUMBO_TAG_INPUT || n.tag == GUMBO_TAG_SELECT || n.tag == GUMBO_TAG_TEXTAREA ||
                n.tag == GUMBO_TAG_BUTTON)
                ++n.inputs;
        }
        // Assigned rather than added, so text in nested links counts once and linkChars cannot
        // exceed chars. An anchor without an href is no link.
        if (!n.text && n.tag == GUMBO_TAG_A && !attr(n.g, "href").empty())
            n.linkChars = n.chars;  // its text is complete: every node below comes later in order
        if (n.parent < 0)
            continue;
        Node& p = nodes[static_cast<std::size_t>(n.parent)];
        p.chars += n.chars;
        p.linkChars += n.linkChars;
        p.commas += n.commas;
        p.paragraphs += n.paragraphs;
        p.inputs += n.inputs;
        p.blockInside = p.blockInside || n.blockInside || (!n.text && isBlock(n.tag));
    }
}

// Lies between 0 and 1; a node without text gives 0 instead of dividing by zero. With 300 of 400
// characters inside links the result is 0.75.
double linkDensity(const Node& n) { return n.chars ? static_cast<double>(n.linkChars) / static_cast<double>(n.chars) : 0.0; }

int tagScore(GumboTag t)
{
    // The score a candidate starts with, before paragraphs add theirs. Containers meant for
    // running text begin ahead, lists, forms and headings behind.
    switch (t) {
    case GUMBO_TAG_DIV: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_MAIN: return 5;
    case GUMBO_TAG_PRE: case GUMBO_TAG_TD: case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_SECTION: return 3;
    case GUMBO_TAG_ADDRESS: case GUMBO_TAG_OL: case GUMBO_TAG_UL: case GUMBO_TAG_DL: case GUMBO_TAG_DD:
    case GUMBO_TAG_DT: case GUMBO_TAG_LI: case GUMBO_TAG_FORM: return -3;
    case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6:
    case GUMBO_TAG_TH: return -5;
    default: return 0;
    }
}

// A paragraph-like node: its text counts towards the nodes that hold it.
bool isParagraphLike(const Node& n)
{
    switch (n.tag) {
    case GUMBO_TAG_P: case GUMBO_TAG_PRE: return true;
    // A container counts as a paragraph only while it holds no block. Otherwise the text of its
    // inner paragraphs would be scored a second time through the container.
    case GUMBO_TAG_DIV: case GUMBO_TAG_TD: case GUMBO_TAG_SECTION: case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_DD:
    case GUMBO_TAG_ARTICLE: return !n.blockInside;
    default: return false;
    }
}

// Whether a short paragraph reads as a sentence.
bool endsSentence(const std::vector<Node>& nodes, int node)
{
    std::string text;
    std::vector<int> todo{node};
    while (!todo.empty()) {
        const Node& n = nodes[static_cast<std::size_t>(todo.back())];
        todo.pop_back();
        if (n.removed)
            continue;
        if (n.text)
            text += n.g->v.text.text;
        for (auto it = n.children.rbegin(); it != n.children.rend(); ++it)
            todo.push_back(*it);
    }
    // Trailing white space is ignored. "Done." passes by its last character and "Yes. But how" by
    // the stop in the middle, while "Read more" fails.
    const auto last = text.find_last_not_of(" \t\n\f\r");
    return text.find(". ") != std::string::npos || (last != std::string::npos && text[last] == '.');
}

Extraction extract(const GumboNode* root)
{
    Extraction ex;
    ex.nodes = flatten(root);
    auto& nodes = ex.nodes;
    markRemoved(nodes);
    sumUp(nodes);

    const auto at = [&nodes](int i) -> Node& { return nodes[static_cast<std::size_t>(i)]; };
    std::vector<int> candidates;
    // Makes a node a candidate once, with its starting score, so that several paragraphs below the
    // same ancestor add up instead of resetting it.
    const auto touch = [&](int i) {
        Node& c = at(i);
        if (!c.candidate) {
            c.candidate = true;
            c.score = tagScore(c.tag) + c.weight;
            candidates.push_back(i);
        }
    };
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Node& n = nodes[i];
        // Texts under 25 characters, such as labels and button captions, say nothing about where
        // the article is.
        if (n.removed || n.text || !isParagraphLike(n) || n.chars < 25 || n.parent < 0)
            continue;
        // A paragraph of 250 characters with 3 commas is worth 1 + 3 + 2.5 = 6.5 points. Its
        // parent receives 6.5, the grandparent 3.25, and the next three levels a sixth, a ninth
        // and a twelfth of the points. The html element gets none.
        const double points = 1.0 + static_cast<double>(n.commas) + std::min(3.0, static_cast<double>(n.chars) / 100.0);
        int level = 0;
        for (int p = n.parent; p >= 0 && level < 5; p = at(p).parent, ++level) {
            if (at(p).tag == GUMBO_TAG_HTML)
                break;
            touch(p);
            const double divider = level == 0 ? 1.0 : level == 1 ? 2.0 : level * 3.0;
            at(p).score += points / divider;
        }
    }
    if (candidates.empty()) {
        // No paragraph anywhere: the body's loose text, if it has any.
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (!nodes[i].text && nodes[i].tag == GUMBO_TAG_BODY && !nodes[i].removed && nodes[i].chars > 0)
                ex.chosen.push_back(static_cast<int>(i));
        return ex;
    }
    // Done once all points are in, so each candidate is scaled a single time: a score of 40 with a
    // quarter of the text in links becomes 30.
    for (const int c : candidates)
        at(c).score *= 1.0 - linkDensity(at(c));
    // On equal scores the node that comes earlier in the document wins, which also puts an
    // ancestor before its descendant and makes the result repeatable.
    std::sort(candidates.begin(), candidates.end(), [&](int a, int b) {
        return at(a).score != at(b).score ? at(a).score > at(b).score : a < b;
    });
    int top = candidates.front();
    const auto isRoot = [&](int i) { return at(i).tag == GUMBO_TAG_BODY || at(i).tag == GUMBO_TAG_HTML; };

    // Several strong candidates under one ancestor (the posts of a thread, the sections of a
    // page) make that ancestor the text.
    {
        // Looks at the five best. With a top score of 40, those with at least 30 are strong, the
        // top included. Given three of them, the nearest ancestor of the top that holds three
        // becomes the new top; body and html do not qualify.
        std::vector<int> strong;
        for (std::size_t k = 0; k < candidates.size() && k < 5; ++k)
            if (at(candidates[k]).score >= 0.75 * at(top).score)
                strong.push_back(candidates[k]);
        if (strong.size() >= 3) {
            for (int a = at(top).parent; a >= 0 && !isRoot(a); a = at(a).parent) {
                std::size_t holding = 0;
                for (const int s : strong)
                    for (int p = s; p >= 0; p = at(p).parent)
                        if (p == a) {
                            ++holding;
                            break;
                        }
                if (holding >= 3) {
                    top = a;
                    break;
                }
            }
        }
    }
    // The shared ancestor may lie too far above the paragraphs to have been scored. The steps
    // below read its score, so it gets its starting one now.
    if (!at(top).candidate)
        touch(top);
    // A parent that scores higher takes over.
    {
        double last = at(top).score;
        const double threshold = last / 3.0;
        // Each parent is compared with the last candidate passed, not with the original top. From
        // 30, a parent with 20 is passed and a grandparent with 25 takes over, because 25 is more
        // than 20. A candidate below a third of the original score, here 10, ends the climb.
        for (int p = at(top).parent; p >= 0 && !isRoot(p); p = at(p).parent) {
            if (!at(p).candidate)
                continue;
            if (at(p).score < threshold)
                break;
            if (at(p).score > last) {
                top = p;
                break;
            }
            last = at(p).score;
        }
    }
    // A lone child stands for its parent.
    for (;;) {
        // Moving up past wrappers with one kept element matters for the sibling step below: the
        // neighbours worth keeping are those of the outermost such wrapper. Text nodes are not
        // counted as children here.
        const int p = at(top).parent;
        if (p < 0 || isRoot(p))
            break;
        std::size_t kept = 0;
        for (const int c : at(p).children)
            if (!at(c).removed && !at(c).text)
                ++kept;
        if (kept != 1)
            break;
        top = p;
    }
    const int parent = at(top).parent;
    if (parent < 0) {
        ex.chosen.push_back(top);
        return ex;
    }
    const double topScore = at(top).score;
    // A top score of 100 sets the bar at 20. For a top of 30 a fifth would be only 6, so the floor
    // of 10 applies.
    const double threshold = std::max(10.0, topScore * 0.2);
    const std::string_view topClass = attr(at(top).g, "class");
    for (const int s : at(parent).children) {
        const Node& sib = at(s);
        if (sib.removed || sib.text)
            continue;
        if (s == top) {
            ex.chosen.push_back(s);
            continue;
        }
        // A sibling with exactly the same class string gets a fifth of the top score on top of its
        // own. With a top of 100 that bonus is 20, so a candidate sibling passes with any score
        // from 0 up.
        const double bonus = !topClass.empty() && attr(sib.g, "class") == topClass ? topScore * 0.2 : 0.0;
        bool keep = sib.candidate && sib.score + bonus >= threshold;
        if (!keep && sib.tag == GUMBO_TAG_P) {
            const double density = linkDensity(sib);
            // A longer paragraph may hold some links, as long as they cover less than a quarter of
            // it. A short one must have no link text at all and read as a sentence, which leaves
            // out stray labels.
            keep = (sib.chars > 80 && density < 0.25) ||
                   (sib.chars > 0 && sib.chars <= 80 && density == 0.0 && endsSentence(nodes, s));
        }
        if (keep)
            ex.chosen.push_back(s);
    }
    return ex;
}

// Whether a container inside the text is furniture after all: a form, or mostly links.
bool dropInside(const Node& n)
{
    switch (n.tag) {
    case GUMBO_TAG_DIV: case GUMBO_TAG_SECTION: case GUMBO_TAG_UL: case GUMBO_TAG_OL: case GUMBO_TAG_TABLE:
    case GUMBO_TAG_FORM: case GUMBO_TAG_DL: case GUMBO_TAG_FIELDSET: case GUMBO_TAG_CENTER: break;
    default: return false;
    }
    // Ten or more commas mark running prose, which is kept however many links it has.
    if (n.commas >= 10)
        return false;
    if (n.inputs > n.paragraphs / 3 && n.inputs > 0)
        return true;
    const double density = linkDensity(n);
    // A class or id that speaks for text buys more tolerance: with 40 percent of its characters in
    // links, a list of weight 0 is dropped and one of weight 25 is kept.
    return (n.weight < 25 && density > 0.33) || (n.weight >= 25 && density > 0.5);
}

bool tableIsData(const std::vector<Node>& nodes, int t)
{
    // A table with header cells holds data, not the page's layout.
    std::vector<int> todo{t};
    while (!todo.empty()) {
        const int i = todo.back();
        todo.pop_back();
        for (const int c : nodes[static_cast<std::size_t>(i)].children) {
            const Node& k = nodes[static_cast<std::size_t>(c)];
            if (k.text)
                continue;
            if (k.tag == GUMBO_TAG_TH)
                return true;
            // The search goes down only through these, not into cells, so a header cell of a table
            // nested in a layout cell does not make the outer table count as data.
            if (k.tag == GUMBO_TAG_TBODY || k.tag == GUMBO_TAG_THEAD || k.tag == GUMBO_TAG_TR)
                todo.push_back(c);
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Output: a stream of tags and texts, rendered with the cap.

struct Piece {
    enum Kind { Open, Close, Text } kind;
    std::string tag;   // Open, Close
    // Already resolved, checked and cleaned by linkAddress, but not escaped; writePieces does
    // that.
    std::string href;  // Open "a"
    std::string text;  // Text, not escaped
};

bool isHttpAddress(const Url& u)
{
    const std::string s = [&] {
        std::string l;
        for (const char c : u.scheme)
            l += lowerAscii(c);
        return l;
    }();
    return (s == "http" || s == "https") && u.hasAuthority && !u.host.empty();
}

// Valid UTF-8 with control characters dropped; other bytes become U+FFFD.
std::string cleanText(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            if (b >= 0x20 || b == '\n' || b == '\t')
                out += static_cast<char>(b);
            else if (b == '\r')
                out += '\n';
            ++i;
            continue;
        }
        std::size_t len = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 0;
        // F5 to FF start no valid character but would fall into the three-byte case of the
        // expression above.
        if (b >= 0xF5)
            len = 0;
        bool ok = len > 0 && i + len <= s.size();
        std::uint32_t cp = 0;
        if (ok) {
            cp = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
            for (std::size_t k = 1; k < len && ok; ++k) {
                const auto c = static_cast<unsigned char>(s[i + k]);
                ok = (c & 0xC0) == 0x80;
                cp = (cp << 6) | (c & 0x3F);
            }
            // Rejects characters written in more bytes than they need, surrogates, and values
            // above U+10FFFF. Two-byte forms need no such test, since their lead byte starts at
            // C2.
            ok = ok && !(len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) && !(len == 4 && (cp < 0x10000 || cp > 0x10FFFF));
            // The control characters U+0080 to U+009F are handled like malformed input, one
            // replacement per byte: C2 85 becomes two U+FFFD.
            ok = ok && !(cp >= 0x80 && cp <= 0x9F);
        }
        if (ok) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            // Moves on by a single byte, so a good character right behind a broken lead byte is
            // still read.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}


// Any name not listed counts as a block, for trimming blanks as well as for finding a cut. A new
// inline output element has to be added here.
bool isBlockOutput(std::string_view tag) { return tag != "a" && tag != "strong" && tag != "em" && tag != "code"; }

// Collects pieces; an element is written only once text lands in it, so none is left empty.
class Writer {
public:
    std::vector<Piece> pieces;

    void open(std::string tag, std::string href = {})
    {
        pending_.push_back({Piece::Open, std::move(tag), std::move(href), {}});
    }
    // Waiting elements count too, so a depth noted around open() is right for closeTo whether or
    // not text has arrived since.
    std::size_t depth() const { return open_.size() + pending_.size(); }
    // How many texts other than blanks were written so far.
    std::size_t texts() const { return texts_; }
    void closeTo(std::size_t d)
    {
        while (depth() > d) {
            // Waiting elements are always the innermost ones, so they go first, and they vanish
            // without a trace because nothing was written for them.
            if (!pending_.empty()) {
                pending_.pop_back();
                continue;
            }
            const bool block = isBlockOutput(open_.back());
            // Must run before the close is added, since it only looks at text pieces at the very
            // end of the stream.
            if (block)
                trimTrailingSpace();
            pieces.push_back({Piece::Close, open_.back(), {}, {}});
            open_.pop_back();
            if (block) {
                atStart_ = true;
                lastSpace_ = false;
            }
        }
    }
    void text(std::string_view s, bool keepSpace)
    {
        if (keepSpace) {
            if (s.empty())
                return;
            materialize();
            pieces.push_back({Piece::Text, {}, {}, cleanText(s)});
            ++texts_;
            atStart_ = false;
            lastSpace_ = false;
            return;
        }
        if (s.find_first_not_of(" \t\n\f\r") == std::string_view::npos) {
            // A blank between inline elements: written before any element still waiting.
            if (!s.empty() && !open_.empty() && !atStart_ && !lastSpace_) {
                pieces.push_back({Piece::Text, {}, {}, " "});
                lastSpace_ = true;
            }
            return;
        }
        materialize();
        std::string t;
        t.reserve(s.size());
        for (const char c : s) {
            if (isHtmlSpace(c)) {
                // The first character is judged by how the previous piece ended, later ones by the
                // text built so far. So "one " followed by " two" is stored as "one " and "two",
                // with a single blank between them.
                const bool after = t.empty() ? !atStart_ && !lastSpace_ : t.back() != ' ';
                if (after)
                    t += ' ';
            } else {
                t += c;
            }
        }
        pieces.push_back({Piece::Text, {}, {}, cleanText(t)});
        ++texts_;
        atStart_ = false;
        // The string cannot be empty at this point, because input made of white space alone has
        // returned above.
        lastSpace_ = t.back() == ' ';
    }

private:
    // Writes the waiting start tags, outermost first, right before the text that justifies them.
    // Entering a block resets the blank tracking, so its text does not begin with a blank.
    void materialize()
    {
        for (auto& p : pending_) {
            if (isBlockOutput(p.tag)) {
                atStart_ = true;
                lastSpace_ = false;
            }
            open_.push_back(p.tag);
            pieces.push_back(std::move(p));
        }
        pending_.clear();
    }
    void trimTrailingSpace()
    {
        // Removes text pieces that become empty and goes on with the one before. It stops at the
        // first tag piece, so a blank inside an inline element that is already closed stays.
        while (!pieces.empty() && pieces.back().kind == Piece::Text) {
            std::string& t = pieces.back().text;
            while (!t.empty() && t.back() == ' ')
                t.pop_back();
            if (!t.empty())
                return;
            pieces.pop_back();
        }
    }

    std::vector<Piece> pending_;
    std::vector<std::string> open_;
    // True where a blank would open a block and is therefore dropped.
    bool atStart_ = true;
    // True when the last text written ended in a blank, so that the next one does not double it.
    bool lastSpace_ = false;
    std::size_t texts_ = 0;
};

// There is no entry for h1, because isSkipped has taken it out before rendering. Null means the
// tag is no heading.
const char* headingTag(GumboTag t)
{
    switch (t) {
    case GUMBO_TAG_H2: return "h2";
    case GUMBO_TAG_H3: return "h3";
    case GUMBO_TAG_H4: return "h4";
    case GUMBO_TAG_H5: return "h5";
    case GUMBO_TAG_H6: return "h6";
    default: return nullptr;
    }
}

std::string linkAddress(std::string_view raw, const Url& base)
{
    // An empty result tells render to keep the link's text without a link. That happens for an
    // empty href, for a resolved address that is not http or https with a host, and for one with
    // control characters left in it.
    std::string href;
    for (const char c : raw)
        if (c != '\t' && c != '\n' && c != '\r')
            href += c;
    const auto first = href.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    href = href.substr(first, href.find_last_not_of(' ') - first + 1);
    Url resolved = resolveReference(base, splitUrl(href));
    if (!isHttpAddress(resolved))
        return {};
    // "HTTPS:" is the same scheme; posts carry it in lower case, as the URL list does.
    for (char& c : resolved.scheme)
        c = lowerAscii(c);
    std::string address;
    for (const char c : joinUrl(resolved)) {
        if (c == ' ')
            address += "%20";
        else if (static_cast<unsigned char>(c) < 32 || c == 127)
            return {};
        else
            address += c;
    }
    return cleanText(address);
}

// Writes the chosen nodes: blocks become the few kept elements, loose text inside containers
// becomes paragraphs (list items inside lists), and inline markup other than links, strong,
// em and code gives its text only.
std::vector<Piece> render(const Extraction& ex, const Url& base)
{
    const auto& nodes = ex.nodes;
    std::vector<char> chosen(nodes.size(), 0);
    for (const int c : ex.chosen)
        chosen[static_cast<std::size_t>(c)] = 1;
    // In Flow and List, loose text still needs a wrapper, a p or an li. In Paragraph an output
    // element already holds it and white space collapses. Preformatted keeps white space as it is.
    enum class Context { Flow, List, Paragraph, Preformatted };
    // A node is visited twice: once to open it and queue its children, once, with exit set, to
    // close it. The saved depth and flow values are used only on the exit visit, which restores
    // them.
    struct Step {
        int node;
        bool exit;
        std::size_t closeTo;
        std::size_t flowDepth;
        Context flowContext;
        Context context;
    };
    Writer w;
    std::size_t flowDepth = 0;          // writer depth where loose text opens a wrapper
    Context flowContext = Context::Flow;  // what that wrapper is: a paragraph or a list item
    std::size_t textsAtBreak = SIZE_MAX;  // the writer's texts at the last line break
    std::vector<Step> todo;
    for (auto it = ex.chosen.rbegin(); it != ex.chosen.rend(); ++it)
        todo.push_back({*it, false, 0, 0, Context::Flow, Context::Flow});
    const auto wrapLoose = [&] {
        // Equal depths mean no wrapper is open, so one is started. Otherwise the text joins the
        // wrapper that is already there.
        if (w.depth() == flowDepth)
            w.open(flowContext == Context::List ? "li" : "p");
    };
    while (!todo.empty()) {
        const Step step = todo.back();
        todo.pop_back();
        if (step.exit) {
            // Counterpart of the blank written when the block was entered; without it the text
            // after the block would run into the block's last word.
            if (step.context == Context::Paragraph && isBlock(nodes[static_cast<std::size_t>(step.node)].tag))
                w.text(" ", false);
            w.closeTo(step.closeTo);
            flowDepth = step.flowDepth;
            flowContext = step.flowContext;
            continue;
        }
        const Node& n = nodes[static_cast<std::size_t>(step.node)];
        if (n.removed)
            continue;
        const Context context = step.context;
        const bool flowing = context == Context::Flow || context == Context::List;
        if (n.text) {
            const std::string_view s(n.g->v.text.text);
            if (flowing) {
                // White space between two blocks must not open a wrapper. Inside an open wrapper
                // it goes on, as it may separate two words.
                if (s.find_first_not_of(" \t\n\f\r") == std::string_view::npos && w.depth() == flowDepth)
                    continue;
                wrapLoose();
            }
            w.text(s, context == Context::Preformatted);
            continue;
        }
        const GumboTag t = n.tag;
        if (t == GUMBO_TAG_BR || t == GUMBO_TAG_HR) {
            if (!flowing) {
                // Outside preformatted text the newline collapses like any white space, so a break
                // within a paragraph becomes one blank.
                w.text("\n", context == Context::Preformatted);
            } else if (w.depth() > flowDepth) {
                // Two breaks in a row end a paragraph of loose text.
                if (t == GUMBO_TAG_HR || w.texts() == textsAtBreak)
                    w.closeTo(flowDepth);
                else
                    w.text(" ", false);
                // Remembering the text count shows whether anything came between two breaks. In
                // "a, br, br, b" the first break writes a blank and stores the count; the second
                // finds it unchanged and closes the wrapper, so b starts a new one.
                textsAtBreak = w.texts();
            }
            continue;
        }
        // Data tables are left out whole, even when the table itself is a chosen node. Other
        // tables are treated like any container.
        if (t == GUMBO_TAG_TABLE && tableIsData(nodes, step.node))
            continue;
        if (!chosen[static_cast<std::size_t>(step.node)] && dropInside(n))
            continue;
        // An inline element holding blocks (a font or a link around paragraphs) and the chosen
        // roots hold the text like any container.
        const bool block = isBlock(t) || n.blockInside || chosen[static_cast<std::size_t>(step.node)];
        Step exit{step.node, true, w.depth(), flowDepth, flowContext, context};
        Context childContext = context;
        bool newFlow = false;
        if (flowing) {
            if (block) {
                // A block ends the wrapper that loose text before it had opened.
                w.closeTo(flowDepth);
                // Noted again because closing that wrapper lowered the depth. With flow depth 0
                // and an open wrapper, the old value 1 would leave the element opened below
                // unclosed on exit.
                exit.closeTo = w.depth();
                if (t == GUMBO_TAG_P || t == GUMBO_TAG_DT || t == GUMBO_TAG_ADDRESS || t == GUMBO_TAG_SUMMARY) {
                    w.open("p");
                    childContext = Context::Paragraph;
                } else if (t == GUMBO_TAG_PRE) {
                    w.open("pre");
                    childContext = Context::Preformatted;
                } else if (const char* h = headingTag(t)) {
                    w.open(h);
                    childContext = Context::Paragraph;
                } else if (t == GUMBO_TAG_UL || t == GUMBO_TAG_OL) {
                    w.open(t == GUMBO_TAG_UL ? "ul" : "ol");
                    childContext = Context::List;
                    newFlow = true;
                } else if (t == GUMBO_TAG_LI) {
                    w.open("li");
                    // An item that holds blocks keeps them as elements of their own and gets
                    // paragraphs for its loose text. A plain item takes its text directly, with no
                    // p inside the li.
                    childContext = n.blockInside ? Context::Flow : Context::Paragraph;
                    newFlow = n.blockInside;
                } else if (t == GUMBO_TAG_BLOCKQUOTE) {
                    w.open("blockquote");
                    childContext = Context::Flow;
                    newFlow = true;
                } else {
                    // A container: its loose text flows at the same level.
                    childContext = context == Context::List ? Context::List : Context::Flow;
                    newFlow = true;
                }
            } else {
                // Inline content starting a wrapper of its own, left open for the text after it.
                wrapLoose();
                // Measured after the wrapper was opened, so leaving the inline element closes only
                // what it opened itself, and the words after a bold phrase stay in the same
                // paragraph.
                exit.closeTo = w.depth();
                childContext = Context::Paragraph;
            }
        } else if (block) {
            // A block inside a paragraph gives its text, set apart by blanks.
            w.text(" ", false);
            childContext = context;
        }
        if (!flowing || !block) {
            if (!block && !n.blockInside) {
                // Within preformatted text only code is kept as an element; links, strong and em
                // there give their text alone.
                if (t == GUMBO_TAG_A) {
                    const std::string address = linkAddress(attr(n.g, "href"), base);
                    if (!address.empty() && childContext != Context::Preformatted)
                        w.open("a", address);
                } else if (t == GUMBO_TAG_STRONG || t == GUMBO_TAG_B) {
                    if (childContext != Context::Preformatted)
                        w.open("strong");
                } else if (t == GUMBO_TAG_EM || t == GUMBO_TAG_I) {
                    if (childContext != Context::Preformatted)
                        w.open("em");
                } else if (t == GUMBO_TAG_CODE) {
                    w.open("code");
                }
            }
        }
        // Pushed before the children, so it is popped after all of them and their subtrees.
        todo.push_back(exit);
        if (newFlow) {
            // Changed only now, after the exit step has stored the old values and the block's own
            // element has been opened. Loose text of the children is wrapped inside that element.
            flowDepth = w.depth();
            flowContext = childContext;
        }
        const auto& kids = n.children;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            todo.push_back({*it, false, 0, 0, Context::Flow, childContext});
    }
    w.closeTo(0);
    return w.pieces;
}

// ---------------------------------------------------------------------------------------------
// The cap.

bool isSentencePunct(char c) { return c == '.' || c == '!' || c == '?'; }
bool isClosingMark(char c) { return c == '"' || c == '\'' || c == ')'; }

// When `byte` is npos the cut lies in front of a tag piece and nothing of that piece is kept.
struct CutAt {
    std::size_t piece = 0;
    std::size_t byte = 0;  // within the piece's text: bytes kept
    std::size_t chars = 0;
    bool found = false;
};

// Where the text is cut for a cap of `cap` characters (the text is longer than that).
CutAt findCut(const std::vector<Piece>& pieces, std::size_t cap)
{
    // One walk keeps the latest sentence end, the latest word boundary and the latest whole
    // character within the cap; the choice among them is made at the end.
    CutAt sentence, blank, hard;
    std::size_t count = 0;
    // The character after a position, across inline tags; a block boundary counts as a blank.
    const auto nextIsBreak = [&pieces](std::size_t p, std::size_t b) {
        const std::string& t = pieces[p].text;
        if (b < t.size())
            return isHtmlSpace(t[b]);
        for (std::size_t q = p + 1; q < pieces.size(); ++q) {
            if (pieces[q].kind == Piece::Text)
                return pieces[q].text.empty() || isHtmlSpace(pieces[q].text[0]);
            if (isBlockOutput(pieces[q].tag))
                return true;
        }
        return true;
    };
    for (std::size_t p = 0; p < pieces.size() && count < cap; ++p) {
        const Piece& piece = pieces[p];
        if (piece.kind != Piece::Text) {
            if (piece.kind == Piece::Close && isBlockOutput(piece.tag) && count > 0 && p > 0) {
                // The end of a block is a word boundary: cut before this close.
                blank = {p, std::string::npos, count, true};
            }
            continue;
        }
        const std::string& t = piece.text;
        std::size_t b = 0;
        while (b < t.size() && count < cap) {
            const auto lead = static_cast<unsigned char>(t[b]);
            // Texts have passed through cleanText, so the lead byte gives the true length and a
            // cut never splits a character.
            const std::size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            const std::size_t end = std::min(t.size(), b + len);
            // Cuts in front of the blank, so the kept text does not count it.
            if (isHtmlSpace(t[b]))
                blank = {p, b, count, true};
            ++count;
            hard = {p, end, count, true};
            // A stop counts only when a break follows, so the one in "3.14" ends no sentence.
            if (isSentencePunct(t[b]) || (isClosingMark(t[b]) && b > 0 && isSentencePunct(t[b - 1]))) {
                std::size_t after = end;
                // Up to three quotes or brackets after the stop belong to the sentence. They are
                // kept with it only if they still fit under the cap.
                while (after < t.size() && isClosingMark(t[after]) && after - end < 3)
                    ++after;
                if (after == end && nextIsBreak(p, end))
                    sentence = {p, end, count, true};
                else if (after > end && nextIsBreak(p, after) && count + (after - end) <= cap)
                    sentence = {p, after, count + (after - end), true};
            }
            b = end;
        }
    }
    // A sentence end is taken if it keeps at least half the cap. With a cap of 100, one at 50 is
    // used, while one at 40 loses to a word boundary at 97. The hard cut is left for text with no
    // boundary, such as one very long word.
    if (sentence.found && sentence.chars * 2 >= cap)
        return sentence;
    if (blank.found && blank.chars > 0)
        return blank;
    return hard;
}

std::string writePieces(const std::vector<Piece>& pieces, std::size_t cap)
{
    std::size_t total = 0;
    for (const auto& p : pieces)
        if (p.kind == Piece::Text)
            total += utf8Chars(p.text);
    CutAt cut;
    // A cap of 0 means no limit. Characters are counted before escaping and without tags, so "&"
    // counts as one although five bytes are written for it.
    const bool cutting = cap > 0 && total > cap;
    if (cutting)
        cut = findCut(pieces, cap);
    std::string out;
    // Start tags wait here until text arrives, so a cut right at the beginning of an element
    // leaves no empty element behind. Both lists refer into `pieces`, which must not change
    // meanwhile.
    std::vector<const Piece*> pending;
    std::vector<std::string_view> open;
    const auto writeText = [&](std::string_view text) {
        if (text.empty())
            return;
        for (const Piece* o : pending) {
            out += '<';
            out += o->tag;
            if (o->tag == "a") {
                out += " href=\"";
                out += htmlEscape(o->href);
                out += '"';
            }
            out += '>';
            open.push_back(o->tag);
        }
        pending.clear();
        out += htmlEscape(text);
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        if (cutting && i == cut.piece) {
            if (p.kind == Piece::Text && cut.byte != std::string::npos) {
                std::string_view kept = std::string_view(p.text).substr(0, cut.byte);
                // A cut can fall just after a blank; it is dropped so the text does not end in
                // one.
                while (!kept.empty() && isHtmlSpace(kept.back()))
                    kept.remove_suffix(1);
                writeText(kept);
            }
            break;
        }
        if (p.kind == Piece::Open) {
            pending.push_back(&p);
        } else if (p.kind == Piece::Close) {
            if (!pending.empty()) {
                pending.pop_back();
            } else if (!open.empty()) {
                out += "</";
                out += open.back();
                out += '>';
                open.pop_back();
            }
        } else {
            writeText(p.text);
        }
    }
    // Needed after a cut, when close pieces were not reached: whatever is open is closed from the
    // inside out, so the result stays well formed.
    while (!open.empty()) {
        out += "</";
        out += open.back();
        out += '>';
        open.pop_back();
    }
    return out;
}

}  // namespace

// Returns an empty string when parsing gives no tree or no text is found. `address` is the page's
// own address, used to resolve relative links.
std::string mainTextHtml(std::string_view page, std::string_view address, std::size_t maxCharacters)
{
    std::string baseText;
    const std::string input = mainTextParserInput(page, &baseText);
    Url base = splitUrl(address);
    if (!baseText.empty()) {
        // The declared base may itself be relative, so it is resolved against the page's address.
        // It replaces that address only if the result is an http or https address.
        const Url declared = resolveReference(base, splitUrl(trim(baseText)));
        if (isHttpAddress(declared))
            base = declared;
    }
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    // The tree refers back into `input`, which is declared earlier and so destroyed later. The
    // options differ from the defaults only in the error limit, so freeing with the default
    // options uses the matching allocator.
    std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> output(
        gumbo_parse_with_options(&options, input.data(), input.size()),
        [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
    if (!output || !output->root)
        return {};
    const Extraction ex = extract(output->root);
    if (ex.chosen.empty())
        return {};
    // The nodes still point into the parser's tree here; the returned string is independent of it,
    // so the tree can be freed on return.
    return writePieces(render(ex, base), maxCharacters);
}

}  // namespace qm
