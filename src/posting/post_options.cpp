/*
 * Validates, stores and reads back the options a project sets for its posts, driven by one table
 * of keys, defaults and rules. setPostOption brings a value into its stored form by the table's
 * rule and writes it to the project's map only once it has passed. The reading functions take the
 * map's value or else the table's default. Since the map may also hold values that did not go
 * through setPostOption, the two numeric readers check again and fall back to a usable number
 * instead of failing.
 */
#include "posting/post_options.h"

#include <algorithm>
#include <cstdint>

#include "common/text.h"
#include "posting/post_tags.h"
#include "posting/post_template.h"

namespace qm {

namespace {
Result<std::string> checkStatus(std::string_view value)
{
    std::string v = toLowerAscii(trim(value));
    if (v == kStatusPublish || v == kStatusDraft || v == kStatusPending)
        return v;
    return fail(Code::OptionStatusValue, {std::string(value)});
}

// Stored cleaned, as the posts will carry them; more than a post carries is refused.
Result<std::string> checkTags(std::string_view value)
{
    // SIZE_MAX keeps cleanTags from cutting the list, so the count below is the true one and too
    // many tags are refused, not dropped. "A, a,,b" keeps "A" and "b" and is stored as "A, b".
    const std::vector<std::string> kept = cleanTags(splitTagList(value), SIZE_MAX);
    if (kept.size() > kMaxTags)
        return fail(Code::OptionTooManyTags, {std::to_string(kMaxTags), std::to_string(kept.size())});
    std::string stored;
    for (const auto& tag : kept)
        stored += (stored.empty() ? "" : ", ") + tag;
    return stored;
}

Result<std::string> checkImageMaxKb(std::string_view value)
{
    const auto kb = parseInt64(trim(value));
    // The lower bound is tested before the cast, so a negative number is never turned into a large
    // unsigned one.
    if (kb && *kb >= 1 && static_cast<std::uint64_t>(*kb) <= kImageMaxKbLimit)
        return std::to_string(*kb);
    return fail(Code::OptionImageMaxKb, {std::to_string(kImageMaxKbLimit), std::string(value)});
}

// A count of characters, stored without leading zeros.
Result<std::string> checkTextLimit(std::string_view value)
{
    const std::string v = trim(value);
    // Digits alone keep stoul from throwing or accepting a sign, and 7 of them always fit:
    // "0000500" is stored as "500", while the eight characters of "00000500" are refused.
    const bool digits = !v.empty() && v.size() <= 7 && v.find_first_not_of("0123456789") == std::string::npos;
    if (digits && std::stoul(v) <= option::kMaxTextLimit)
        return std::to_string(std::stoul(v));
    return fail(Code::OptionTextLimit, {std::to_string(option::kMaxTextLimit), std::string(value)});
}

// Each default is written in the form setPostOption would store, because that function compares
// the two as text to decide whether an entry is kept.
constexpr PostOption kOptions[] = {
    {option::kRobots, "on", true, nullptr, false, {}},
    {option::kStatus, kStatusPublish, false, checkStatus, false, {}},
    {option::kTags, "", false, checkTags, false, {}},
    {option::kPageTags, "off", true, nullptr, false, {}},
    {option::kTitleTemplate, "", false, nullptr, true, {}},
    {option::kBodyTemplate, "", false, nullptr, true, {}},
    {option::kSourceLine, "", false, nullptr, true, {}},
    {option::kTextLimit, "2000", false, checkTextLimit, false, {}},
    {option::kLinkRel, "none", false, nullptr, false, option::kLinkRelValues},
    {option::kFeaturedImage, "off", true, nullptr, false, {}},
    {option::kImageMaxKb, "5120", false, checkImageMaxKb, false, {}},
};
static_assert(kImageMaxKbDefault == 5120, "the declared default of image_max_kb");

// A word that is neither on nor off gives nullopt, which setPostOption refuses and postFlag counts
// as off.
std::optional<bool> readFlag(std::string_view value)
{
    const std::string v = toLowerAscii(trim(value));
    if (v == "1" || v == "true" || v == "yes" || v == "on")
        return true;
    if (v == "0" || v == "false" || v == "no" || v == "off")
        return false;
    return std::nullopt;
}
}  // namespace

std::span<const PostOption> postOptions() { return kOptions; }

const PostOption* findPostOption(std::string_view key)
{
    for (const auto& o : kOptions)
        if (o.key == key)
            return &o;
    return nullptr;
}

std::string postOption(const ProjectOptions& options, std::string_view key)
{
    const auto it = options.find(std::string(key));
    if (it != options.end())
        return it->second;
    const PostOption* known = findPostOption(key);
    return known ? std::string(known->defaultValue) : std::string();
}

bool postFlag(const ProjectOptions& options, std::string_view key)
{
    return readFlag(postOption(options, key)).value_or(false);
}

Status setPostOption(ProjectOptions& options, std::string_view key, std::string_view value)
{
    const PostOption* known = findPostOption(key);
    if (!known) {
        std::string keys;
        for (const auto& o : kOptions)
            keys += (keys.empty() ? "" : ", ") + std::string(o.key);
        return fail(Code::OptionUnknown, {std::string(key), keys});
    }
    std::string stored(value);
    if (known->flag) {
        const auto on = readFlag(value);
        if (!on)
            return fail(Code::OptionOnOff, {std::string(key), stored});
        stored = *on ? "on" : "off";
    } else if (known->check) {
        auto checked = known->check(value);
        if (!checked)
            return fail(checked.failure());
        stored = std::move(*checked);
    }
    if (known->isTemplate) {
        if (const auto error = checkTemplate(value))
            return fail(Code::OptionTemplate, {std::string(key), error->message});
    }
    if (!known->choices.empty()) {
        const std::string lower = toLowerAscii(trim(value));
        std::string names;
        for (const auto c : known->choices)
            names += (names.empty() ? "" : ", ") + std::string(c);
        if (std::find(known->choices.begin(), known->choices.end(), lower) == known->choices.end())
            return fail(Code::OptionChoice, {std::string(key), names, stored});
        stored = lower;
    }
    // Tags set to " , " clean down to nothing, which equals the default "", so the entry is
    // erased.
    if (stored == known->defaultValue)
        options.erase(std::string(key));
    else
        options[std::string(key)] = std::move(stored);
    return {};
}

std::size_t postTextLimit(const ProjectOptions& options)
{
    // A value from an old or hand-edited file that is no number counts as the default.
    const auto checked = checkTextLimit(postOption(options, option::kTextLimit));
    // What checkTextLimit returns is digits up to kMaxTextLimit, so stoul cannot throw, and the
    // table has a row for kTextLimit, so the pointer is not null.
    return checked ? std::stoul(*checked) : std::stoul(std::string(findPostOption(option::kTextLimit)->defaultValue));
}

std::string postLinkRel(const ProjectOptions& options)
{
    const std::string rel = postOption(options, option::kLinkRel);
    // The first choice stands for no rel word at all, so it must stay "none" in the list.
    return rel == option::kLinkRelValues[0] ? std::string() : rel;
}

}  // namespace qm

namespace qm {

std::size_t postImageMaxBytes(const ProjectOptions& options)
{
    // A value stored by hand is held to the same limits.
    const auto kb = parseInt64(postOption(options, option::kImageMaxKb));
    // Unlike checkImageMaxKb, which refuses, this always yields a number: "99999" is lowered to
    // 32768 KiB, or 33554432 bytes, while "0" gives the default 5120 KiB, or 5242880 bytes.
    const std::size_t k =
        kb && *kb >= 1 ? std::min<std::size_t>(static_cast<std::size_t>(*kb), kImageMaxKbLimit) : kImageMaxKbDefault;
    return k * 1024;
}

}  // namespace qm
