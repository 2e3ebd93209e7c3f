#include "posting/compose.h"

#include <exception>

#include "posting/html_to_text.h"
#include "posting/post_texts.h"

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

ComposedPost composePost(TjsHTMLParser& hpass, const std::string& page, const std::string& address, int body,
                         int dostrip, const std::string& sig, Random15& random, const Log& log)
{
    ComposedPost post;
    std::string title, description;
    try {
        hpass.SetText(page);
        hpass.Execute();
    } catch (const std::exception& e) {
        log.addLogLine(std::string(" Unexcpected Error: ") + e.what());
    }
    title = hpass.Parsed().Title;
    description = hpass.Parsed().Description;

    if (body == 1) {
        const auto end = page.find("</title>");
        std::string t = end == std::string::npos ? page : page.substr(end);
        if (dostrip == 0)
            t = htmlToText(std::move(t));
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
    post.body += sig;
    return post;
}

}  // namespace qm
