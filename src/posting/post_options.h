#pragma once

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
};

// Every option, in the order they are shown.
std::span<const PostOption> postOptions();
const PostOption* findPostOption(std::string_view key);

// The option's value in `options`, or its default.
std::string postOption(const ProjectOptions& options, std::string_view key);
bool postFlag(const ProjectOptions& options, std::string_view key);

// Checks a value and sets it; the default value is stored as "not set". A flag takes on/off,
// 1/0, yes/no or true/false and is stored as "on" or "off". An unknown key or a bad value
// fails with a message saying why, and changes nothing.
Status setPostOption(ProjectOptions& options, std::string_view key, std::string_view value);

}  // namespace qm
