#include "posting/post_tags.h"

#include <algorithm>
#include <functional>

#include <nlohmann/json.hpp>

#include "common/text.h"
#include "html/html_parser.h"
#include "html/tag_attributes.h"
#include "posting/post_options.h"
#include "posting/post_template.h"
#include "posting/post_texts.h"
#include "web/url.h"

namespace qm {

namespace {

using json = nlohmann::json;

// Blocks of JSON-LD read per page, and the bytes each may have: a page's metadata is small.
constexpr std::size_t kMaxJsonBlocks = 8;
constexpr std::size_t kMaxJsonBytes = 256 * 1024;
// Raw tags gathered from one page before cleaning keeps kMaxTags of them.
constexpr std::size_t kMaxRawTags = 1000;

// A meta's content with its character references decoded; a no-break space is a blank in a tag.
std::string decodeReferences(std::string_view text)
{
    // Decoding has to come first: a reference such as "&nbsp;" turns into the two bytes C2 A0 only
    // then, and those are what is replaced.
    return replaceAll(decodeCharacterReferences(text), "\xC2\xA0", " ");
}

void addList(std::vector<std::string>& tags, std::string_view list)
{
    for (auto& piece : splitTagList(list))
        if (tags.size() < kMaxRawTags)
            tags.push_back(std::move(piece));
}

// The keywords of one JSON-LD value: an object's own, those of its @graph's items, of a list's.
void addJsonKeywords(std::vector<std::string>& tags, const json& value, int depth = 0)
{
    // Each list or @graph step adds one level, and levels 0 to 4 are read. A list holding an
    // object whose @graph is a list of items reaches those items at level 3. The bound also keeps
    // hostile nesting from deepening the recursion.
    if (depth > 4)
        return;
    if (value.is_array()) {
        for (const auto& item : value)
            addJsonKeywords(tags, item, depth + 1);
        return;
    }
    // Also ends the work for a block that failed to parse, since a discarded value is neither a
    // list nor an object.
    if (!value.is_object())
        return;
    if (const auto k = value.find("keywords"); k != value.end()) {
        // A text is split at commas, but an entry of a list is one tag as it stands: "a, b" in a
        // list later becomes the single tag "a b".
        if (k->is_string())
            addList(tags, k->get<std::string>());
        else if (k->is_array())
            for (const auto& one : *k)
                if (one.is_string() && tags.size() < kMaxRawTags)
                    tags.push_back(one.get<std::string>());
    }
    if (const auto graph = value.find("@graph"); graph != value.end())
        addJsonKeywords(tags, *graph, depth + 1);
}

}  // namespace

std::vector<std::string> splitTagList(std::string_view list)
{
    std::vector<std::string> pieces;
    std::size_t from = 0;
    // The bound includes list.size(), so a trailing comma yields a last empty piece and an empty
    // list yields one empty piece. For "a,b" from goes 0, 2, 4 and then stops. cleanTags drops the
    // empty pieces.
    while (from <= list.size()) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        pieces.emplace_back(list.substr(from, comma - from));
        from = comma + 1;
    }
    return pieces;
}

std::vector<std::string> cleanTags(const std::vector<std::string>& tags, std::size_t max)
{
    std::vector<std::string> out;
    std::vector<std::string> seen;
    for (const auto& raw : tags) {
        // Counts the tags kept, not the raw ones read, so empty pieces and repeats use up no room.
        if (out.size() >= max)
            break;
        std::string tag;
        for (const char ch : raw) {
            // Unsigned, so that the bytes of non-ASCII characters, 128 and up, do not compare as
            // negative and pass for control characters.
            const auto byte = static_cast<unsigned char>(ch);
            // A comma would split the tag where a service takes tags as one list.
            tag += byte < 32 || byte == 127 || ch == ',' ? ' ' : ch;
        }
        tag = collapseSpaces(tag);
        // Cutting can leave a blank at the end, hence the second trim: 49 letters, a blank and
        // more text are cut to 50 characters and trimmed to 49.
        tag = trim(std::string_view(tag).substr(0, utf8PrefixBytes(tag, kMaxTagCharacters)));
        // The key is made from the cut tag, so long tags that differ only after the cut count as
        // repeats. The first spelling is the one kept: "News" then "news" leaves "News".
        std::string key = toLowerAscii(tag);
        if (tag.empty() || std::find(seen.begin(), seen.end(), key) != seen.end())
            continue;
        seen.push_back(std::move(key));
        out.push_back(std::move(tag));
    }
    return out;
}

namespace {

// Each meta tag of the page and each of its JSON-LD blocks (parsed; a block that is no JSON is
// discarded), in page order.
void scanPageMetadata(std::string_view page, const std::function<void(std::string_view)>& onMeta,
                      const std::function<void(const json&)>& onJsonLd)
{
    std::size_t jsonBlocks = 0;
    TjsHTMLParser parser;
    parser.SetText(page);
    parser.OnFoundTag = [&](std::string_view tag) {
        const std::string name = toLowerAscii(std::string(tagName(tag)));
        if (name == "meta") {
            onMeta(tag);
            return;
        }
        if (name != "script" || jsonBlocks >= kMaxJsonBlocks)
            return;
        const auto type = attributeValue(tag, "type");
        if (!type || toLowerAscii(trim(*type)) != "application/ld+json")
            return;
        // The tag's text is a view into the parser's input: the block runs from its end to </script>.
        const std::string_view text = parser.Text();
        if (tag.data() < text.data() || tag.data() > text.data() + text.size())
            return;
        const std::size_t from = text.find('>', static_cast<std::size_t>(tag.data() - text.data()));
        if (from == std::string_view::npos)
            return;
        std::size_t to = from;
        for (;;) {
            to = text.find("</", to + 1);
            if (to == std::string_view::npos || toLowerAscii(std::string(text.substr(to + 2, 6))) == "script")
                break;
        }
        const std::string_view block =
            text.substr(from + 1, (to == std::string_view::npos ? text.size() : to) - from - 1);
        ++jsonBlocks;
        if (block.size() > kMaxJsonBytes)
            return;
        onJsonLd(json::parse(block, nullptr, false));
    };
    parser.Execute();
}

// The first image a JSON-LD value names: a text, the first of a list, an ImageObject's url
// (or contentUrl), looked for in the value itself and then in its @graph's items.
void addJsonImages(std::vector<std::string>& images, const json& value, bool isImage = false, int depth = 0)
{
    if (depth > 4 || images.size() >= 16)
        return;
    if (isImage && value.is_string()) {
        images.push_back(value.get<std::string>());
        return;
    }
    if (value.is_array()) {
        for (const auto& item : value)
            addJsonImages(images, item, isImage, depth + 1);
        return;
    }
    if (!value.is_object())
        return;
    if (isImage) {
        for (const char* key : {"url", "contentUrl"})
            if (const auto u = value.find(key); u != value.end() && u->is_string())
                images.push_back(u->get<std::string>());
        return;
    }
    if (const auto image = value.find("image"); image != value.end())
        addJsonImages(images, *image, true, depth + 1);
    if (const auto graph = value.find("@graph"); graph != value.end())
        addJsonImages(images, *graph, false, depth + 1);
}

// `raw` resolved against the page's address, when that gives an http or https address with a host.
std::optional<std::string> absoluteHttp(std::string_view raw, std::string_view pageAddress)
{
    const std::string text = trim(raw);
    if (text.empty() || hasControls(text))
        return std::nullopt;
    const Url resolved = resolveReference(splitUrl(pageAddress), splitUrl(text));
    const std::string scheme = toLowerAscii(resolved.scheme);
    if ((scheme != "http" && scheme != "https") || !resolved.hasAuthority || resolved.host.empty())
        return std::nullopt;
    return joinUrl(resolved);
}

}  // namespace

std::vector<std::string> pageTags(std::string_view page)
{
    std::vector<std::string> tags;
    scanPageMetadata(
        page,
        [&](std::string_view tag) {
            const auto content = attributeValue(tag, "content");
            if (!content)
                return;
            const auto property = attributeValue(tag, "property");
            const auto metaName = attributeValue(tag, "name");
            if (property && toLowerAscii(trim(*property)) == "article:tag" && tags.size() < kMaxRawTags)
                tags.push_back(decodeReferences(*content));
            else if (metaName && toLowerAscii(trim(*metaName)) == "keywords")
                addList(tags, decodeReferences(*content));
        },
        [&](const json& block) { addJsonKeywords(tags, block); });
    return tags;
}

std::optional<std::string> pageImage(std::string_view page, std::string_view pageAddress)
{
    std::vector<std::string> og, twitter, jsonLd;
    scanPageMetadata(
        page,
        [&](std::string_view tag) {
            const auto meta = metaEntry(tag);
            if (!meta)
                return;
            const std::string& k = meta->key;
            if (k == "og:image" || k == "og:image:url" || k == "og:image:secure_url")
                og.push_back(decodeCharacterReferences(meta->content));
            else if (k == "twitter:image" || k == "twitter:image:src")
                twitter.push_back(decodeCharacterReferences(meta->content));
        },
        [&](const json& block) { addJsonImages(jsonLd, block); });
    for (const auto* list : {&og, &twitter, &jsonLd})
        for (const auto& raw : *list)
            if (auto address = absoluteHttp(raw, pageAddress))
                return address;
    return std::nullopt;
}

std::vector<std::string> postTags(const ProjectOptions& options, std::string_view page)
{
    // The fixed tags go first because cleanTags keeps the earliest: 15 different fixed tags leave
    // room for at most 5 from the page.
    std::vector<std::string> tags = splitTagList(postOption(options, option::kTags));
    if (postFlag(options, option::kPageTags)) {
        auto own = pageTags(page);
        tags.insert(tags.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    }
    return cleanTags(tags);
}

}  // namespace qm
