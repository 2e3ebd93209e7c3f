#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "project/blog.h"

namespace qm {

// The per-project options of composing a post. Each has a default that keeps the post as it
// always was, except where noted.
namespace option {
// "on" (the default) or "off": the page's robots metas and X-Robots-Tag headers are followed.
inline constexpr std::string_view kRobots = "robots";
// How a post lands on the blog: "publish" (the default), "draft" or "pending" (awaiting review).
inline constexpr std::string_view kStatus = "status";
// Tags every post carries, separated by commas (none by default).
inline constexpr std::string_view kTags = "tags";
// "on" or "off" (the default): posts also carry the page's own tags and keywords.
inline constexpr std::string_view kPageTags = "page_tags";
// Templates of the post's title and body; empty (the default) keeps the post as it always was.
inline constexpr std::string_view kTitleTemplate = "title_template";
inline constexpr std::string_view kBodyTemplate = "body_template";
// A template appended after the body; empty by default.
inline constexpr std::string_view kSourceLine = "source_line";
// The most characters of the page's main text that {text} carries: a number up to
// kMaxTextLimit, 0 for no cap; 2000 by default.
inline constexpr std::string_view kTextLimit = "text_limit";
inline constexpr std::size_t kMaxTextLimit = 100000;
// "none" (the default), "nofollow" or "ugc": the rel word the post's links carry.
inline constexpr std::string_view kLinkRel = "link_rel";
// The values link_rel takes, the default first.
inline constexpr std::string_view kLinkRelValues[] = {"none", "nofollow", "ugc"};
// "on" or "off" (the default): posts carry the page's own image (og:image, twitter:image or
// JSON-LD image) where the service has a place for one.
inline constexpr std::string_view kFeaturedImage = "featured_image";
// The largest image fetched for a post, in KiB; a larger one is left out.
inline constexpr std::string_view kImageMaxKb = "image_max_kb";
}  // namespace option

// The values of the status option.
inline constexpr std::string_view kStatusPublish = "publish";
inline constexpr std::string_view kStatusDraft = "draft";
inline constexpr std::string_view kStatusPending = "pending";

struct PostOption {
    std::string_view key;
    std::string_view defaultValue;
    bool flag = false;  // takes "on" or "off"
    // The value as it is stored, or why it cannot be the option's value; null: any text.
    Result<std::string> (*check)(std::string_view value) = nullptr;
    bool isTemplate = false;                    // a post template, checked when it is set
    std::span<const std::string_view> choices;  // when not empty, the only values it takes
};

// Every option, in the order they are shown.
std::span<const PostOption> postOptions();
const PostOption* findPostOption(std::string_view key);

// The option's value in `options`, or its default.
std::string postOption(const ProjectOptions& options, std::string_view key);
bool postFlag(const ProjectOptions& options, std::string_view key);

// Checks a value and sets it; the default value is stored as "not set". A flag takes on/off,
// 1/0, yes/no or true/false and is stored as "on" or "off"; a template must pass
// checkTemplate; a choice takes one of its values in any case. An unknown key or a bad value
// fails with a message saying why (for a template, where), and changes nothing.
Status setPostOption(ProjectOptions& options, std::string_view key, std::string_view value);

// The cap of {text} in characters, 0 for none.
std::size_t postTextLimit(const ProjectOptions& options);

// The rel word the post's links get: empty for "none".
std::string postLinkRel(const ProjectOptions& options);

// The image_max_kb option's default and its limits.
inline constexpr std::size_t kImageMaxKbDefault = 5120;
inline constexpr std::size_t kImageMaxKbLimit = 32768;  // the HTTP client's own cap
// The size cap of a featured image in bytes.
std::size_t postImageMaxBytes(const ProjectOptions& options);

}  // namespace qm
