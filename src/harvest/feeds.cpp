/*
 * Turns a fetched RSS, RDF, Atom or JSON document into a Feed, finds the feeds an HTML page names,
 * and builds a small page out of a feed item. parseFeed() tests size and kind, then hands JSON to
 * parseJsonFeed() and the rest to a FeedWalker, which pulls nodes from an XmlReader in one forward
 * pass. The walker's state is the draft of the open item, the field being collected and a stack of
 * base addresses. On both paths an item's link goes through feedLinkAddress(), and an item left
 * without one is counted as dropped.
 */
#include "harvest/feeds.h"

#include <libxml/HTMLparser.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "common/text.h"
#include "harvest/xml_reader.h"
#include "web/url.h"

namespace qm {

namespace {

constexpr std::string_view kAtomNs = "http://www.w3.org/2005/Atom";
constexpr std::string_view kRdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kRss10Ns = "http://purl.org/rss/1.0/";
constexpr std::string_view kRss090Ns = "http://my.netscape.com/rdf/simple/0.9/";
constexpr std::string_view kContentNs = "http://purl.org/rss/1.0/modules/content/";

// Null gives an empty view. The view points into libxml2's memory and must not outlive it.
std::string_view sv(const xmlChar* s) { return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view(); }

// Which text of an item the reader is collecting.
enum class Field { None, Id, Link, Title, Content, Summary, FeedTitle };

// An item whose element is still open. Its children may come in any order, so the choice between
// content and summary, and between link and guid, waits for finishItem().
struct ItemDraft {
    FeedItem item;
    std::string summary;  // RSS description, Atom summary: the content when there is none
    // The base in force where the link stood; while it is empty, the feed's address serves.
    std::string linkBase;
    std::string rawLink;
    bool guidIsLink = false;  // an RSS guid that is a permalink stands in for a missing link
};

// A state machine over the reader's nodes: draft_ is set between an item's start and end, field_
// between a field's start and end, and closing elements are recognised by depth, not by name. It
// serves for one run(), which moves the feed out.
class FeedWalker {
public:
    FeedWalker(XmlReader& reader, std::string_view feedAddress) : r_(reader), address_(feedAddress) {}

    Result<Feed> run()
    {
        for (;;) {
            // A reader failure fails the whole document, so items read before a late syntax error
            // are not returned.
            auto step = r_.next();
            if (!step)
                return fail(step.failure());
            if (!*step)
                break;
            if (auto s = visit(); !s)
                return fail(s.failure());
        }
        if (!rootSeen_)
            return fail(Code::FeedNotAFeed);
        return std::move(feed_);
    }

private:
    Status visit()
    {
        const int type = r_.nodeType();
        const int depth = r_.depth();
        if (type == XML_READER_TYPE_ELEMENT) {
            const std::string_view local = r_.localName();
            const std::string_view ns = r_.namespaceUri();
            // Cutting the stack to this depth drops what earlier, deeper elements left. The
            // parent's entry is there because the reader gives a parent before its children; the
            // element starts from it and resolves its own xml:base on top.
            bases_.resize(static_cast<std::size_t>(depth) + 1);
            bases_[depth] = depth == 0 ? std::string(address_) : bases_[depth - 1];
            if (r_.hasAttributes())
                if (auto b = r_.attribute("base", "http://www.w3.org/XML/1998/namespace"))
                    bases_[depth] = joinUrl(resolveReference(splitUrl(bases_[depth]), splitUrl(*b)));
            if (depth == 0)
                return root(local, ns);
            element(local, ns, depth);
            // An empty element gets no end node from the reader, so its end is played here.
            // Otherwise a title written as an empty element would stay open and take in the text
            // that follows.
            if (r_.isEmptyElement())
                endElement(depth);
            return {};
        }
        if (type == XML_READER_TYPE_END_ELEMENT) {
            endElement(depth);
            return {};
        }
        // Text is taken at any depth inside the open field, so inline markup in a title loses its
        // tags and keeps its words. One value may arrive as several text and CDATA nodes, hence
        // the appending.
        if ((type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
             type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE) &&
            field_ != Field::None && !fieldFixed_)
            target() += r_.value();
        return {};
    }

    // Feed roots are matched by name and namespace together, so a feed element of another
    // vocabulary is refused. An html root has its own code, which tells a web page from an unknown
    // format.
    Status root(std::string_view local, std::string_view ns)
    {
        rootSeen_ = true;
        if (local == "rss" && ns.empty())
            feed_.format = Feed::Format::Rss;
        else if (local == "RDF" && ns == kRdfNs)
            feed_.format = Feed::Format::Rdf;
        else if (local == "feed" && ns == kAtomNs)
            feed_.format = Feed::Format::Atom;
        else if (toLowerAscii(std::string(local)) == "html")
            return fail(Code::FeedIsHtml);
        else
            return fail(Code::FeedNotAFeed);
        return {};
    }

    // RSS items lie inside the channel (rss 0, channel 1, item 2); RDF items and Atom entries are
    // direct children of the root.
    bool isItem(std::string_view local, std::string_view ns, int depth) const
    {
        switch (feed_.format) {
        case Feed::Format::Rss:
            return depth == 2 && local == "item" && ns.empty();
        case Feed::Format::Rdf:
            return depth == 1 && local == "item" && (ns == kRss10Ns || ns == kRss090Ns);
        case Feed::Format::Atom:
            return depth == 1 && local == "entry" && ns == kAtomNs;
        case Feed::Format::Json:
            break;
        }
        return false;
    }

    void element(std::string_view local, std::string_view ns, int depth)
    {
        // While a draft is open no second one starts: an item element inside an item is handled as
        // one of its children.
        if (!draft_ && isItem(local, ns, depth)) {
            draft_.emplace();
            itemDepth_ = depth;
            if (feed_.format == Feed::Format::Rdf)
                if (auto about = r_.attribute("about", kRdfNs))
                    draft_->item.id = *about;
            return;
        }
        if (!draft_) {
            // The feed's own title: channel/title (RSS, RDF) or feed/title (Atom).
            const bool atomTitle = feed_.format == Feed::Format::Atom && depth == 1 && ns == kAtomNs;
            // The title of an RSS channel is at depth 2, that of an image inside the channel at 3,
            // so the latter is passed by. The first title with text wins.
            const bool channelTitle = feed_.format != Feed::Format::Atom && depth == 2;
            if (local == "title" && (atomTitle || channelTitle) && feed_.title.empty())
                begin(Field::FeedTitle, depth);
            return;
        }
        // Deeper elements are ignored, so the title inside an Atom entry's source element is not
        // taken for the entry's own.
        if (depth != itemDepth_ + 1 || field_ != Field::None)
            return;
        if (local == "encoded" && ns == kContentNs) {
            begin(Field::Content, depth);
            return;
        }
        if (feed_.format == Feed::Format::Atom) {
            if (ns != kAtomNs)
                return;
            if (local == "id")
                begin(Field::Id, depth);
            else if (local == "title")
                begin(Field::Title, depth);
            else if (local == "summary")
                begin(Field::Summary, depth);
            else if (local == "content") {
                begin(Field::Content, depth);
                // XHTML content is part of the document's own markup, and collecting its text
                // nodes would lose the tags. It is taken whole here, and fieldFixed_ keeps the
                // text nodes that still follow from being added again.
                if (r_.attribute("type").value_or("") == "xhtml") {
                    draft_->item.content = r_.innerXml();
                    fieldFixed_ = true;
                }
            } else if (local == "link") {
                // A link without rel counts as alternate, as Atom defines it. The first alternate
                // that has an href wins; relations such as self or enclosure are passed over.
                const std::string rel = r_.attribute("rel").value_or("alternate");
                if (rel == "alternate" && draft_->rawLink.empty())
                    if (auto href = r_.attribute("href")) {
                        draft_->rawLink = *href;
                        draft_->linkBase = bases_[depth];
                    }
            }
            return;
        }
        // RSS of every version: names without a namespace (RDF: the RSS 1.0 one).
        const bool rssNs = feed_.format == Feed::Format::Rss ? ns.empty() : (ns == kRss10Ns || ns == kRss090Ns);
        if (!rssNs)
            return;
        if (local == "title")
            begin(Field::Title, depth);
        else if (local == "link")
            begin(Field::Link, depth);
        else if (local == "description")
            begin(Field::Summary, depth);
        else if (local == "guid") {
            begin(Field::Id, depth);
            // A guid without isPermaLink counts as a permalink, as in RSS 2.0.
            draft_->guidIsLink = toLowerAscii(r_.attribute("isPermaLink").value_or("true")) != "false";
        }
    }

    // Opens a field, which endElement() closes at the same depth. The base of a link is copied
    // now, because later siblings overwrite this entry of bases_ before finishItem() needs it.
    void begin(Field f, int depth)
    {
        field_ = f;
        fieldDepth_ = depth;
        fieldFixed_ = false;
        if (f == Field::Link && draft_)
            draft_->linkBase = bases_[depth];
    }

    std::string& target()
    {
        switch (field_) {
        case Field::Id:
            return draft_->item.id;
        case Field::Link:
            return draft_->rawLink;
        case Field::Title:
            return draft_->item.title;
        case Field::Content:
            return draft_->item.content;
        case Field::Summary:
            return draft_->summary;
        case Field::FeedTitle:
        case Field::None:
            break;
        }
        return feed_.title;
    }

    // Closes one thing at most. A field lies one level below its item, so their depths differ; the
    // end of any other element, such as a tag inside a description, changes nothing.
    void endElement(int depth)
    {
        if (field_ != Field::None && depth == fieldDepth_) {
            field_ = Field::None;
            fieldFixed_ = false;
            return;
        }
        if (draft_ && depth == itemDepth_)
            finishItem();
    }

    void finishItem()
    {
        // The draft is emptied first, so the walker is ready for the next item whichever way this
        // method returns.
        ItemDraft d = std::move(*draft_);
        draft_.reset();
        d.item.id = trim(d.item.id);
        d.item.title = trim(d.item.title);
        if (d.item.content.empty())
            d.item.content = std::move(d.summary);
        std::string raw = trim(d.rawLink);
        std::string base = d.linkBase.empty() ? std::string(address_) : d.linkBase;
        // The guid is tried in RSS alone: an Atom id or rdf:about is an identifier and need not be
        // the address of a page.
        if (raw.empty() && d.guidIsLink && feed_.format == Feed::Format::Rss)
            raw = d.item.id;
        d.item.link = feedLinkAddress(raw, base);
        if (d.item.link.empty()) {
            ++feed_.dropped;
            return;
        }
        feed_.items.push_back(std::move(d.item));
    }

    XmlReader& r_;
    std::string_view address_;
    Feed feed_;
    bool rootSeen_ = false;
    // Entry d is the base address for the open element at depth d.
    std::vector<std::string> bases_;
    std::optional<ItemDraft> draft_;
    int itemDepth_ = -1;
    Field field_ = Field::None;
    int fieldDepth_ = -1;
    bool fieldFixed_ = false;  // the field's text was taken whole (Atom XHTML content)
};

// The deepest nesting of arrays and objects in a JSON text (strings skipped).
int jsonDepth(std::string_view text)
{
    // Counts brackets without parsing, so the limit holds before a document tree is built. For
    // {"a":[1,{}]} the depth goes 1, 2, 3 and the result is 3. Unbalanced text gets a number too
    // and is left for the parser to refuse.
    int depth = 0, deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}

std::string jsonText(const nlohmann::json& item, const char* key)
{
    // Missing keys and other types read as empty instead of throwing, so one odd value does not
    // cost the feed. An integer becomes decimal text: the ids 42 and "42" come out the same.
    const auto it = item.find(key);
    if (it == item.end())
        return {};
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_number_integer())
        return std::to_string(it->get<std::int64_t>());
    return {};
}

Result<Feed> parseJsonFeed(std::string_view document, std::string_view feedAddress)
{
    if (jsonDepth(document) > XmlReader::kMaxDepth)
        return fail(Code::JsonTooDeep);
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(document.begin(), document.end());
    } catch (const nlohmann::json::exception& e) {  // a syntax error, or a number out of range
        return fail(Code::JsonMalformed, {e.what()});
    }
    // The version text is what makes a JSON document a feed; comparing its beginning covers both 1
    // and 1.1. A top-level array, which parseFeed() also sends here, fails the is_object() test.
    if (!doc.is_object() || jsonText(doc, "version").rfind("https://jsonfeed.org/version/1", 0) != 0)
        return fail(Code::FeedNotAFeed);
    Feed feed;
    feed.format = Feed::Format::Json;
    feed.title = jsonText(doc, "title");
    const auto items = doc.find("items");
    // Without an items array the feed is empty, which is not an error.
    if (items == doc.end() || !items->is_array())
        return feed;
    for (const auto& entry : *items) {
        if (!entry.is_object()) {
            ++feed.dropped;
            continue;
        }
        FeedItem item;
        item.id = jsonText(entry, "id");
        item.title = jsonText(entry, "title");
        item.content = jsonText(entry, "content_html");
        if (item.content.empty())
            item.content = jsonText(entry, "content_text");
        std::string raw = jsonText(entry, "url");
        if (trim(raw).empty())
            raw = jsonText(entry, "external_url");
        item.link = feedLinkAddress(raw, feedAddress);
        if (item.link.empty()) {
            ++feed.dropped;
            continue;
        }
        feed.items.push_back(std::move(item));
    }
    return feed;
}

std::string_view skipBlanksAndBom(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    // The cast matters: where char is signed, a UTF-8 byte such as 0xC3 is negative and would be
    // cut off as a blank.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    return text;
}

}  // namespace

bool looksLikeHtml(std::string_view document)
{
    // The doctype must come first, but the html tag may follow comments or an XML declaration, so
    // it is searched for in the whole 1024 bytes.
    const std::string head = toLowerAscii(std::string(skipBlanksAndBom(document).substr(0, 1024)));
    return head.rfind("<!doctype html", 0) == 0 || head.find("<html") != std::string::npos;
}

// The order of the tests decides the message: JSON goes by its first character, and HTML is
// recognised before the XML reader opens, so a web page is named as one and not reported as
// malformed XML.
Result<Feed> parseFeed(std::string_view document, std::string_view feedAddress)
{
    if (document.size() > kFeedMaxBytes)
        return fail(Code::FeedTooLargeMb, {std::to_string(kFeedMaxBytes >> 20)});
    const std::string_view start = skipBlanksAndBom(document);
    if (start.empty())
        return fail(Code::FeedNotAFeed);
    if ((start.front() == '{' || start.front() == '['))
        return parseJsonFeed(document, feedAddress);
    if (looksLikeHtml(document))
        return fail(Code::FeedIsHtml);
    if (xmlDeclaresEntities(document))
        return fail(Code::FeedEntitiesRefused);
    auto reader = XmlReader::open(document, feedAddress);
    if (!reader)
        return fail(reader.failure());
    FeedWalker walker(**reader, feedAddress);
    return walker.run();
}

std::string feedLinkAddress(std::string_view link, std::string_view base)
{
    // Browsers drop tabs and line breaks inside an address ("java\tscript:" is javascript:).
    std::string clean;
    for (char c : trim(link))
        if (c != '\t' && c != '\n' && c != '\r')
            clean += c;
    // An empty reference resolves to the base itself, so an item without a link would otherwise
    // seem to point at the feed.
    if (clean.empty())
        return {};
    // Resolving comes before the scheme test: a relative link is judged by the scheme it takes
    // from the base, any other by its own.
    Url url = resolveReference(splitUrl(base), splitUrl(clean));
    url.scheme = toLowerAscii(url.scheme);
    if ((url.scheme != "http" && url.scheme != "https") || !url.hasAuthority || url.host.empty())
        return {};
    // "HTTPS://" is a web address too, but the URL list and its checks know the lower case.
    return joinUrl(url);
}

std::string normalizedItemLink(std::string_view address)
{
    Url url = splitUrl(address);
    url.scheme = toLowerAscii(url.scheme);
    url.host = toLowerAscii(url.host);
    // Port 80 goes for http and 443 for https; https with port 80 keeps it. A colon without digits
    // counts as no port. The comparison relies on the scheme being in lower case by now.
    if (url.hasPort && ((url.scheme == "http" && url.port == "80") || (url.scheme == "https" && url.port == "443") ||
                        url.port.empty())) {
        url.hasPort = false;
        url.port.clear();
    }
    if (url.hasAuthority && url.path.empty())
        url.path = "/";
    url.hasFragment = false;
    url.fragment.clear();
    return joinUrl(url);
}

std::vector<std::string> feedLinksOfPage(std::string_view html, std::string_view pageAddress)
{
    std::vector<std::string> found;
    // The size limit also keeps the cast to int below in range: 32 MiB is 33554432 bytes.
    if (html.empty() || html.size() > kFeedMaxBytes)
        return found;
    initXmlLibrary();
    const std::string address(pageAddress);
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(
        htmlReadMemory(html.data(), static_cast<int>(html.size()), address.c_str(), nullptr,
                       HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER |
                           HTML_PARSE_NOIMPLIED | HTML_PARSE_COMPACT),
        xmlFreeDoc);
    if (!doc)
        return found;
    auto attr = [](xmlNodePtr n, const char* name) {
        std::string value;
        // xmlGetProp returns an allocated copy that has to be given back with xmlFree; null means
        // the attribute is absent and reads as empty.
        if (xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name))) {
            value = reinterpret_cast<const char*>(v);
            xmlFree(v);
        }
        return value;
    };
    std::string base(pageAddress);
    bool baseSeen = false;
    // Depth first over the tree without recursion: a hostile page may nest without end.
    for (xmlNodePtr n = xmlDocGetRootElement(doc.get()); n;) {
        if (n->type == XML_ELEMENT_NODE) {
            const std::string name = toLowerAscii(std::string(sv(n->name)));
            // The first base element counts even when it has no href. It works from its place
            // onward: links before it are resolved against the page's address.
            if (name == "base" && !baseSeen) {
                baseSeen = true;
                if (const std::string href = attr(n, "href"); !href.empty())
                    base = joinUrl(resolveReference(splitUrl(pageAddress), splitUrl(href)));
            } else if (name == "link") {
                const std::string rel = " " + toLowerAscii(attr(n, "rel")) + " ";
                std::string type = toLowerAscii(trim(attr(n, "type")));
                type = type.substr(0, type.find(';'));
                const bool feedType =
                    type == "application/rss+xml" || type == "application/atom+xml" || type == "application/feed+json";
                // rel is a list of words. With each kind of blank turned into a space and a space
                // at both ends, alternate is found as a whole word: "alternate home" matches,
                // "alternates" does not.
                std::string spaced = rel;
                std::replace_if(spaced.begin(), spaced.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
                if (feedType && spaced.find(" alternate ") != std::string::npos) {
                    const std::string link = feedLinkAddress(attr(n, "href"), base);
                    if (!link.empty() && std::find(found.begin(), found.end(), link) == found.end())
                        found.push_back(link);
                }
            }
        }
        if (n->children && n->type == XML_ELEMENT_NODE) {
            n = n->children;
            continue;
        }
        // With no children to enter, the walk goes to the next sibling, or climbs until an
        // ancestor has one. A parent that is not an element ends the climb with null, which ends
        // the loop.
        while (n && !n->next)
            n = n->parent && n->parent->type == XML_ELEMENT_NODE ? n->parent : nullptr;
        if (n)
            n = n->next;
    }
    return found;
}

std::string feedItemPage(const FeedItem& item)
{
    // The page reader takes texts as they are (no character references): only what would end
    // the title or the attribute early is changed.
    std::string title;
    for (const char c : item.title)
        title += c == '<' || c == '>' ? ' ' : c;
    std::string description;
    bool inTag = false;
    for (const char c : item.content) {
        // Both brackets turn into a blank, so words parted by nothing but a tag stay apart: A, a
        // line break tag and B give "A B". Blanks are added only after a non-blank, which shrinks
        // runs to one.
        if (c == '<' || c == '>') {
            inTag = c == '<';
            if (!description.empty() && description.back() != ' ')
                description += ' ';
            continue;
        }
        if (inTag)
            continue;
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (blank && (description.empty() || description.back() == ' '))
            continue;
        // A double quote would end the content attribute, so say "hi" becomes say 'hi'.
        description += blank ? ' ' : c == '"' ? '\'' : c;
    }
    while (!description.empty() && description.back() == ' ')
        description.pop_back();
    return "<html><head><title>" + title + "</title><meta name=\"description\" content=\"" + description +
           "\"></head><body>" + item.content + "</body></html>";
}

}  // namespace qm
