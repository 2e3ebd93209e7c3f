#include "posting/compose.h"

#include <algorithm>
#include <exception>

#include "common/text.h"
#include "posting/html_to_text.h"
#include "posting/main_text.h"
#include "posting/post_options.h"
#include "posting/post_template.h"
#include "posting/post_texts.h"
#include "web/url.h"

namespace qm {

namespace {
constexpr std::string_view kStartMarker = "<!--qum start-->";
constexpr std::string_view kEndMarker = "<!--qum end-->";

std::string markedSection(const std::string& page)
{
    const auto s = page.find(kStartMarker);
    const auto e = page.find(kEndMarker);
    const std::size_t from = s == std::string::npos ? 0 : s + kStartMarker.size();
    const std::size_t to = e == std::string::npos ? page.size() : e;
    // An end marker before the start marker leaves nothing between them.
    return to > from ? page.substr(from, to - from) : std::string();
}
}  // namespace

std::string limitSnippet(const std::string& body, std::size_t limit)
{
    // Tags count towards this length. A longer body may drop under the limit once it is plain
    // text, and then nothing is cut below.
    if (utf8Characters(body) <= limit)
        return body;
    const std::string text = htmlToText(body);
    const std::size_t end = utf8PrefixBytes(text, limit);
    std::string_view kept = std::string_view(text).substr(0, end);
    // With limit 10, "hello brave world" gives "hello brav"; the next byte is "e", and the blank
    // at 5 is not below 10 / 2, so "hello" stays. With limit 11 the next byte is a blank and
    // "hello brave" is kept.
    if (end < text.size() && text[end] != ' ' && text[end] != '\n') {
        // Cut inside a word: back to its start when that keeps at least half.
        const auto blank = kept.find_last_of(" \n\t");
        if (blank != std::string_view::npos && blank >= kept.size() / 2)
            kept = kept.substr(0, blank);
    }
    return trim(kept);
}

ComposedPost composePost(TjsHTMLParser& hpass, const std::string& page, const std::string& address, int body,
                         int dostrip, const std::string& sig, Random15& random, const Log& log,
                         std::optional<std::size_t> snippetLimit)
{
    ComposedPost post;
    std::string title, description;
    try {
        hpass.SetText(page);
        hpass.Execute();
    } catch (const std::exception& e) {
        // A parse error does not end the post: the title and description are read below from what
        // the parser holds, and an empty title falls back to the address.
        log.addLogLine(std::string(" Unexcpected Error: ") + e.what());
    }
    title = hpass.Parsed().Title;
    description = hpass.Parsed().Description;

    if (body == 1) {
        const auto end = page.find("</title>");
        std::string t = end == std::string::npos ? page : page.substr(end);
        if (dostrip == 0)
            t = htmlToText(std::move(t));
        // Drawn in two statements because C++ leaves the order of argument evaluation open; this
        // way r1 is the first number of the generator's sequence.
        const int r1 = random.next();
        const int r2 = random.next();
        post.body = randomExcerpt(t, r1, r2);
    } else if (body == 2) {
        post.body = markedSection(page);
        if (dostrip == 0)
            post.body = htmlToText(std::move(post.body));
    } else {
        post.body = description;
        if (post.body.empty())
            log.addLogLine(" Warning: No description meta tag found at page: " + address);
    }
    post.title = title.empty() ? address : title;
    post.excerptIsHtml = dostrip == 1 && (body == 1 || body == 2);
    if (snippetLimit) {
        const std::string whole = post.body;
        post.body = limitSnippet(post.body, *snippetLimit);
        // A cut text is made plain first.
        post.excerptIsHtml = post.excerptIsHtml && post.body == whole;
    }
    // Copied before the add-on text is appended, so that a template can place the excerpt and the
    // add-on separately.
    post.excerpt = post.body;
    post.description = description;
    post.snippetLimit = snippetLimit;
    post.body += sig;
    return post;
}

void applyPostOptions(ComposedPost& post, const ProjectOptions& options, std::string_view page, const std::string& link,
                      const std::string& sig, const std::string& date)
{
    const std::string titleTemplate = postOption(options, option::kTitleTemplate);
    const std::string bodyTemplate = postOption(options, option::kBodyTemplate);
    const std::string sourceLine = postOption(options, option::kSourceLine);
    const std::string rel = postLinkRel(options);
    if (!titleTemplate.empty() || !bodyTemplate.empty() || !sourceLine.empty()) {
        const ShareMetas share = readShareMetas(page);
        const auto limited = [&post](std::string text) {
            return post.snippetLimit ? limitSnippet(text, *post.snippetLimit) : text;
        };
        const std::string description =
            post.description.empty() ? share.description : decodeCharacterReferences(post.description);
        TemplateValues v;
        v.title = {decodeCharacterReferences(post.title), ValueKind::Text};
        v.address = {link, ValueKind::Address};
        v.site = {splitUrl(link).host, ValueKind::Text};
        v.description = {limited(description), ValueKind::Text};
        v.excerpt = post.excerptIsHtml ? TemplateValue{post.excerpt, ValueKind::Html}
                                       : TemplateValue{decodeCharacterReferences(post.excerpt), ValueKind::Text};
        if (bodyTemplate.find("{text}") != std::string::npos || titleTemplate.find("{text}") != std::string::npos ||
            sourceLine.find("{text}") != std::string::npos)
        {
            // The page's snippet limit holds here as for the excerpt, but the cut keeps the markup.
            std::size_t cap = postTextLimit(options);
            if (post.snippetLimit)
                cap = cap == 0 ? *post.snippetLimit : std::min(cap, *post.snippetLimit);
            const bool none = post.snippetLimit && *post.snippetLimit == 0;
            v.text = {none ? std::string() : mainTextHtml(page, link, cap), ValueKind::Html};
        }
        v.image = {share.image, ValueKind::Address};
        v.date = {date, ValueKind::Text};
        v.addon = {sig, ValueKind::Html};
        if (!titleTemplate.empty())
            post.title = renderTitleTemplate(titleTemplate, v);
        if (!bodyTemplate.empty())
            post.body = renderBodyTemplate(bodyTemplate, v);
        if (!sourceLine.empty())
            post.body += renderBodyTemplate(sourceLine, v);
    }
    if (!rel.empty())
        post.body = addLinkRel(post.body, rel);
}

}  // namespace qm
