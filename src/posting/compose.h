#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "common/log.h"
#include "common/random.h"
#include "html/html_parser.h"
#include "project/blog.h"

namespace qm {

struct ComposedPost {
    std::string body;
    std::string title;
    // What the templates draw on: the body before the add-on text (HTML only when the content
    // mode posts HTML), the page's meta description as written, and the page's snippet limit.
    std::string excerpt;
    bool excerptIsHtml = false;
    std::string description;
    std::optional<std::size_t> snippetLimit;
};

// The post of one fetched page: its title (the address when the page has none) and its body by
// the content mode (0 meta description, 1 random excerpt, 2 the section between the QUM
// markers; converted to plain text unless `dostrip` is 1), followed by the add-on text.
ComposedPost composePost(TjsHTMLParser& hpass, const std::string& page, const std::string& address, int body,
                         int dostrip, const std::string& sig, Random15& random, const Log& log,
                         std::optional<std::size_t> snippetLimit = std::nullopt);

// The project's post options applied to a composed post: the title and body templates (an
// empty one keeps what composePost made), the source line after the body, and the rel word on
// every link of the body. `link` is the address the post links to, `date` the day it is made.
void applyPostOptions(ComposedPost& post, const ProjectOptions& options, std::string_view page, const std::string& link,
                      const std::string& sig, const std::string& date);

// The body cut to at most `limit` characters, at a blank where one is near: a text longer than
// that is made plain text first, so no tag is cut in half. Shorter texts are kept as they are.
std::string limitSnippet(const std::string& body, std::size_t limit);

}  // namespace qm
