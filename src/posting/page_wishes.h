#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/http_client.h"

namespace qm {

// What a page asks of programs that copy it: its robots metas and X-Robots-Tag headers.
struct PageWishes {
    bool noindex = false;                     // "noindex" or "none": not to be posted at all
    std::optional<std::size_t> snippetLimit;  // characters of the page's text a post may carry
    bool operator==(const PageWishes&) const = default;
};

// Reads the wishes of a page. Metas named "robots" or "quillmere" count (any case); metas for
// other named programs ("googlebot") speak to those alone. A header value starting with a program's
// name ("googlebot: noindex") counts only when that name is "quillmere". Directives are read in
// any case and spacing, several per meta or header, comma or blank separated; "nosnippet" and
// "max-snippet:0" allow no text, a smaller max-snippet wins over a larger one, -1 means no limit.
PageWishes readPageWishes(std::string_view page, const std::vector<std::string>& robotsHeaders);

// The X-Robots-Tag values of a response's headers, in the order received.
std::vector<std::string> robotsHeaderValues(const HttpHeaders& headers);

}  // namespace qm
