#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "common/log.h"
#include "common/random.h"
#include "html/html_parser.h"

namespace qm {

struct ComposedPost {
    std::string body;
    std::string title;
};

// The post of one fetched page: its title (the address when the page has none) and its body by
// the content mode (0 meta description, 1 random excerpt, 2 the section between the QUM
// markers; converted to plain text unless `dostrip` is 1), followed by the add-on text.
ComposedPost composePost(TjsHTMLParser& hpass, const std::string& page, const std::string& address, int body,
                         int dostrip, const std::string& sig, Random15& random, const Log& log,
                         std::optional<std::size_t> snippetLimit = std::nullopt);

// The body cut to at most `limit` characters, at a blank where one is near: a text longer than
// that is made plain text first, so no tag is cut in half. Shorter texts are kept as they are.
std::string limitSnippet(const std::string& body, std::size_t limit);

}  // namespace qm
