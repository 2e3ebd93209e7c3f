#include "project/settings_table.h"

#include <algorithm>
#include <stdexcept>

#include "common/text.h"
#include "project/settings.h"

namespace qm {

namespace {

template <auto First, auto... Rest>
auto& memberAt(auto& object)
{
    if constexpr (sizeof...(Rest) == 0)
        return object.*First;
    else
        return memberAt<Rest...>(object.*First);
}

// A field of ProgramSettings (of a member struct, with more than one step), for the table below.
template <auto... Path>
SettingField fieldAt(ProgramSettings& s)
{
    return &memberAt<Path...>(s);
}

std::vector<Setting> declared()
{
    using T = SettingType;
    constexpr std::string_view kPage = "Program Settings";
    constexpr std::string_view kPosting = "Posting";
    constexpr std::string_view kBlogger = "Blogger API";
    constexpr std::string_view kHarvest = kHarvestGroup;
    // The ten values of the first versions come first, in their fixed order; everything added
    // since follows them, so an older store stays readable and a newer one keeps its order.
    // clang-format off
    return {
        {.key = "wait", .type = T::Int, .group = kPage, .field = fieldAt<&ProgramSettings::wait>, .least = 5,
         .most = 360, .pageMost = 2880, .flag = "--wait", .placeholder = "MINUTES",
         .help = "shortest interval between runs"},
        {.key = "wait2", .type = T::Int, .group = kPage, .field = fieldAt<&ProgramSettings::wait2>, .least = 5,
         .most = 360, .pageMost = 2880, .flag = "--wait2", .placeholder = "MINUTES",
         .help = "longest interval between runs"},
        {.key = "body", .type = T::Int, .group = kPage, .field = fieldAt<&ProgramSettings::body>, .least = 0,
         .most = 2, .outOfRange = OutOfRange::Default, .flag = "--body", .placeholder = "N",
         .help = "which part of a page makes the body"},
        {.key = "pingURL", .type = T::List, .group = kPage, .field = fieldAt<&ProgramSettings::pingURL>,
         .address = true, .flag = "--ping-url", .placeholder = "ADDRESS",
         .help = "an update service to ping (again for more)"},
        {.key = "perRun", .type = T::Int, .group = kPage, .field = fieldAt<&ProgramSettings::perRun>, .least = 1,
         .most = 20, .flag = "--per-run", .placeholder = "N", .help = "fewest addresses a run queues"},
        {.key = "perRun2", .type = T::Int, .group = kPage, .field = fieldAt<&ProgramSettings::perRun2>, .least = 1,
         .most = 20, .flag = "--per-run2", .placeholder = "N", .help = "most addresses a run queues"},
        {.key = "dostrip", .type = T::Int, .group = kPage, .field = fieldAt<&ProgramSettings::dostrip>, .least = 0,
         .most = 1, .outOfRange = OutOfRange::Default, .flag = "--dostrip", .placeholder = "0|1",
         .help = "post the page's HTML, not its text"},
        {.key = "proxyport", .type = T::Int, .group = kPage, .field = fieldAt<&ProgramSettings::proxyport>,
         .flag = "--proxyport", .placeholder = "PORT", .help = "HTTP proxy port"},
        {.key = "pingwait", .type = T::Int, .group = kPage, .field = fieldAt<&ProgramSettings::pingwait>, .least = 0,
         .most = 60, .flag = "--pingwait", .placeholder = "SECONDS", .help = "pause between pings"},
        {.key = "proxy", .type = T::Text, .group = kPage, .field = fieldAt<&ProgramSettings::proxy>,
         .flag = "--proxy", .placeholder = "HOST", .help = "HTTP proxy host"},

        {.key = "wordpressApi", .type = T::Choice, .group = kPosting,
         .field = fieldAt<&ProgramSettings::wordpressApi>, .least = ProgramSettings::kWordPressApiAuto,
         .most = ProgramSettings::kWordPressApiRest, .outOfRange = OutOfRange::Default,
         .choices = {"auto", "xmlrpc", "rest"}, .flag = "--wordpress-api", .placeholder = "API",
         .help = "the WordPress interface"},
        {.key = "bloggerClientId", .type = T::Text, .group = kBlogger,
         .field = fieldAt<&ProgramSettings::bloggerClientId>, .trimmed = true, .flag = "--blogger-client-id",
         .placeholder = "ID", .help = "your OAuth client id"},
        {.key = "nevertwice", .type = T::Bool, .group = kPosting, .field = fieldAt<&ProgramSettings::nevertwice>,
         .flag = "--never-twice", .placeholder = "0|1", .help = "skip addresses already posted to the blog"},
        {.key = "harvestRobots", .type = T::Bool, .group = kHarvest,
         .field = fieldAt<&ProgramSettings::harvest, &HarvestSettings::robots>},
        {.key = "harvestMaxPages", .type = T::Int, .group = kHarvest,
         .field = fieldAt<&ProgramSettings::harvest, &HarvestSettings::maxPages>, .least = 1,
         .most = HarvestSettings::kMaxPagesLimit, .flag = "--max-pages", .placeholder = "N",
         .help = "stop after N pages"},
        {.key = "harvestMaxDepth", .type = T::Int, .group = kHarvest,
         .field = fieldAt<&ProgramSettings::harvest, &HarvestSettings::maxDepth>, .least = 1,
         .most = HarvestSettings::kMaxDepthLimit, .flag = "--max-depth", .placeholder = "N",
         .help = "follow links N deep"},
        {.key = "harvestMaxTime", .type = T::Int, .group = kHarvest,
         .field = fieldAt<&ProgramSettings::harvest, &HarvestSettings::maxTime>, .least = 1,
         .most = HarvestSettings::kMaxTimeLimit, .flag = "--max-time", .placeholder = "S",
         .help = "stop after S seconds"},
        {.key = "harvestDelay", .type = T::Int, .group = kHarvest,
         .field = fieldAt<&ProgramSettings::harvest, &HarvestSettings::delay>, .least = 0,
         .most = HarvestSettings::kDelayLimit, .flag = "--delay", .placeholder = "MS",
         .help = "pause between requests"},
        {.key = "droptracking", .type = T::Bool, .group = kPosting, .field = fieldAt<&ProgramSettings::droptracking>,
         .flag = "--drop-tracking", .placeholder = "0|1", .help = "tracking parameters do not tell pages apart"},
        {.key = "requestLimit", .type = T::Int, .group = kPosting, .field = fieldAt<&ProgramSettings::requestLimit>,
         .least = ProgramSettings::kRequestLimitMin, .most = ProgramSettings::kRequestLimitMax},
        {.key = "bloggerClientSecret", .type = T::Text, .group = kBlogger,
         .field = fieldAt<&ProgramSettings::bloggerClientSecret>, .trimmed = true, .kept = Kept::Sealed,
         .flag = "--blogger-client-secret", .placeholder = "SECRET", .help = "your OAuth client secret"},
        {.key = "bloggerAuthUrl", .type = T::Text, .group = kBlogger,
         .field = fieldAt<&ProgramSettings::endpoints, &Endpoints::bloggerAuthUrl>, .trimmed = true,
         .blankIsDefault = true, .address = true, .kept = Kept::WhenChanged, .flag = "--blogger-auth-url",
         .placeholder = "ADDRESS", .help = "Blogger sign-in address"},
        {.key = "bloggerTokenUrl", .type = T::Text, .group = kBlogger,
         .field = fieldAt<&ProgramSettings::endpoints, &Endpoints::bloggerTokenUrl>, .trimmed = true,
         .blankIsDefault = true, .address = true, .kept = Kept::WhenChanged, .flag = "--blogger-token-url",
         .placeholder = "ADDRESS", .help = "Blogger token address"},
        {.key = "bloggerApiBase", .type = T::Text, .group = kBlogger,
         .field = fieldAt<&ProgramSettings::endpoints, &Endpoints::bloggerApiBase>, .trimmed = true,
         .blankIsDefault = true, .address = true, .kept = Kept::WhenChanged, .flag = "--blogger-api-base",
         .placeholder = "ADDRESS", .help = "Blogger API address"},

        // Built-in addresses and keys, never written: a store or a flag may point them elsewhere.
        {.key = "bloggerEndpoint", .type = T::Text,
         .field = fieldAt<&ProgramSettings::endpoints, &Endpoints::bloggerEndpoint>, .blankIsDefault = true,
         .address = true, .kept = Kept::Never, .flag = "--blogger-endpoint", .placeholder = "ADDRESS",
         .help = "Blogger XML-RPC address"},
        {.key = "bloggerHost", .type = T::Text,
         .field = fieldAt<&ProgramSettings::endpoints, &Endpoints::bloggerHost>, .blankIsDefault = true,
         .kept = Kept::Never, .flag = "--blogger-host", .placeholder = "HOST", .help = "Blogger host"},
        {.key = "bloggerDomain", .type = T::Text,
         .field = fieldAt<&ProgramSettings::endpoints, &Endpoints::bloggerDomain>, .blankIsDefault = true,
         .kept = Kept::Never, .flag = "--blogger-domain", .placeholder = "NAME",
         .help = "Blogger's name in log lines"},
        {.key = "wordpressDomain", .type = T::Text,
         .field = fieldAt<&ProgramSettings::endpoints, &Endpoints::wordpressDomain>, .blankIsDefault = true,
         .kept = Kept::Never, .flag = "--wordpress-domain", .placeholder = "NAME",
         .help = "WordPress's name in log lines"},
        {.key = "appKey", .type = T::Text, .field = fieldAt<&ProgramSettings::endpoints, &Endpoints::appKey>,
         .blankIsDefault = true, .kept = Kept::Never, .flag = "--app-key", .placeholder = "KEY",
         .help = "application key"},
        {.key = "pingService", .type = T::Text,
         .field = fieldAt<&ProgramSettings::endpoints, &Endpoints::pingService>, .blankIsDefault = true,
         .address = true, .kept = Kept::Never, .flag = "--ping-service", .placeholder = "ADDRESS",
         .help = "ping service address"},
        {.key = "pingHost", .type = T::Text, .field = fieldAt<&ProgramSettings::endpoints, &Endpoints::pingHost>,
         .blankIsDefault = true, .kept = Kept::Never, .flag = "--ping-host", .placeholder = "HOST",
         .help = "ping host"},
        {.key = "homePage", .type = T::Text, .field = fieldAt<&ProgramSettings::endpoints, &Endpoints::homePage>,
         .blankIsDefault = true, .address = true, .kept = Kept::Never},

    };
    // clang-format on
}

const ProgramSettings& builtIn()
{
    static const ProgramSettings settings;
    return settings;
}

}  // namespace

const std::vector<Setting>& settingsTable()
{
    static const std::vector<Setting> table = declared();
    return table;
}

const Setting& setting(std::string_view key)
{
    for (const Setting& s : settingsTable())
        if (s.key == key)
            return s;
    throw std::logic_error("no setting " + std::string(key));
}

const Setting* settingOfFlag(std::string_view flag)
{
    for (const Setting& s : settingsTable())
        if (!s.flag.empty() && s.flag == flag)
            return &s;
    return nullptr;
}

bool isNumber(const Setting& s)
{
    return s.type == SettingType::Bool || s.type == SettingType::Int || s.type == SettingType::Choice;
}

// One accessor per setting serves reading and writing; reading only dereferences it.
std::int32_t intValue(const Setting& s, const ProgramSettings& settings)
{
    const SettingField f = s.field(const_cast<ProgramSettings&>(settings));
    if (auto* b = std::get_if<bool*>(&f))
        return **b ? 1 : 0;
    if (auto* i = std::get_if<std::int32_t*>(&f))
        return **i;
    throw std::logic_error("setting " + std::string(s.key) + " is no number");
}

std::string textValue(const Setting& s, const ProgramSettings& settings)
{
    const SettingField f = s.field(const_cast<ProgramSettings&>(settings));
    if (auto* t = std::get_if<std::string*>(&f))
        return **t;
    throw std::logic_error("setting " + std::string(s.key) + " is no text");
}

void setInt(const Setting& s, ProgramSettings& settings, std::int32_t value)
{
    const SettingField f = s.field(settings);
    if (auto* b = std::get_if<bool*>(&f))
        **b = value != 0;
    else if (auto* i = std::get_if<std::int32_t*>(&f))
        **i = value;
    else
        throw std::logic_error("setting " + std::string(s.key) + " is no number");
}

void setText(const Setting& s, ProgramSettings& settings, std::string value)
{
    const SettingField f = s.field(settings);
    if (auto* t = std::get_if<std::string*>(&f))
        **t = std::move(value);
    else
        throw std::logic_error("setting " + std::string(s.key) + " is no text");
}

std::int32_t defaultInt(const Setting& s) { return intValue(s, builtIn()); }

std::string defaultText(const Setting& s)
{
    // The ping list is the only list; an empty one stands for the ping service.
    if (s.type == SettingType::List)
        return builtIn().defaultPingAddress();
    return textValue(s, builtIn());
}

std::string defaultShown(const Setting& s)
{
    if (!isNumber(s))
        return defaultText(s);
    const std::int32_t v = defaultInt(s);
    if (s.type == SettingType::Choice && v >= 0 && static_cast<std::size_t>(v) < s.choices.size())
        return std::string(s.choices[static_cast<std::size_t>(v)]);
    return std::to_string(v);
}

std::int32_t ruledInt(const Setting& s, std::int32_t value)
{
    if (s.type == SettingType::Bool)
        return value != 0 ? 1 : 0;
    if (value >= s.least && value <= s.most)
        return value;
    if (s.type == SettingType::Choice || s.outOfRange == OutOfRange::Default)
        return defaultInt(s);
    return std::clamp(value, s.least, s.most);
}

std::string ruledText(const Setting& s, std::string value)
{
    if (s.trimmed)
        value = trim(value);
    if (s.blankIsDefault && trim(value).empty())
        return defaultText(s);
    return value;
}

std::pair<std::int32_t, std::int32_t> pageRange(const Setting& s)
{
    if (s.type == SettingType::Bool)
        return {0, 1};
    return {s.least, s.pageMost.value_or(s.most)};
}

std::int32_t pageInt(const Setting& s, std::int32_t value)
{
    const auto [least, most] = pageRange(s);
    if (s.type == SettingType::Int && s.outOfRange == OutOfRange::Clamp)
        return std::clamp(value, least, most);
    return value >= least && value <= most ? ruledInt(s, value) : defaultInt(s);
}

std::string shownText(const Setting& s, const ProgramSettings& settings)
{
    std::string value = textValue(s, settings);
    if (s.blankIsDefault && value == defaultText(s))
        return {};
    return value;
}

std::optional<std::int32_t> choiceOf(const Setting& s, std::string_view name)
{
    const auto it = std::find(s.choices.begin(), s.choices.end(), name);
    if (it == s.choices.end())
        return std::nullopt;
    return static_cast<std::int32_t>(it - s.choices.begin());
}

ProgramSettings settingsFromFlags(const std::vector<std::pair<const Setting*, std::string>>& given)
{
    MemorySettingsStore store;
    std::vector<std::pair<const Setting*, std::string>> inClear;
    for (const auto& [s, text] : given) {
        const std::string key(s->key);
        if (s->kept == Kept::Sealed) {
            inClear.emplace_back(s, text);
        } else if (s->type == SettingType::Choice) {
            if (const auto n = choiceOf(*s, text))
                store.values[key] = *n;
        } else if (isNumber(*s)) {
            if (const auto n = parseInt32(text))
                store.values[key] = *n;
        } else if (s->type == SettingType::List) {
            auto* lines = std::get_if<std::string>(&store.values[key]);
            if (!lines)
                lines = &store.values[key].emplace<std::string>();
            *lines += text + "\r\n";
        } else {
            store.values[key] = text;
        }
    }
    ProgramSettings out = loadSettings(store).settings;
    for (const auto& [s, text] : inClear)
        setText(*s, out, ruledText(*s, text));
    return out;
}

}  // namespace qm
