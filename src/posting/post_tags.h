#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "project/blog.h"

namespace qm {

// How many tags a post carries at most, and how many characters each keeps.
inline constexpr std::size_t kMaxTags = 20;
inline constexpr std::size_t kMaxTagCharacters = 50;

// The tags as a post carries them: control characters and commas made blanks, blanks folded and
// trimmed, each
// cut to kMaxTagCharacters, empty ones and repeats (ignoring ASCII case) left out, at most
// `max` (kMaxTags), in their first order.
std::vector<std::string> cleanTags(const std::vector<std::string>& tags, std::size_t max = kMaxTags);

// The pieces of a comma-separated list, untrimmed.
std::vector<std::string> splitTagList(std::string_view list);

// The page's own tags, in page order: its article:tag metas, the comma-separated keywords of
// its keywords meta, and the keywords of its JSON-LD blocks (a text with commas or a list).
// Not cleaned.
std::vector<std::string> pageTags(std::string_view page);

// The page's own image, as an absolute http or https address resolved against the page's
// address: its og:image (or og:image:url, og:image:secure_url), else its twitter:image, else the
// image of its JSON-LD (a text, a list, an ImageObject's url, also inside @graph).
std::optional<std::string> pageImage(std::string_view page, std::string_view pageAddress);

// The tags of a post from `page`: the project's fixed tags, then (with its page_tags option)
// the page's own, cleaned.
std::vector<std::string> postTags(const ProjectOptions& options, std::string_view page);

}  // namespace qm
