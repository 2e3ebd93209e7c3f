#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.h"
#include "common/text.h"

namespace qm {

// Built-in addresses and keys; settings with defaults so that tests and unusual setups can
// point them elsewhere.
struct Endpoints {
    std::string bloggerEndpoint = "http://plant.blogger.com/api/RPC2";
    std::string bloggerHost = "plant.blogger.com";
    std::string bloggerDomain = "Blogger.com";
    std::string wordpressDomain = "WordPress.com";
    std::string appKey = kDefaultAppKey;
    std::string pingService = "http://rpc.pingomatic.com";
    std::string pingHost = "http://api.my.yahoo.com";
    std::string homePage;  // empty: the user guide installed with the program
    // Blogger's JSON interface and the OAuth 2.0 addresses of its accounts (Google's own).
    std::string bloggerAuthUrl = "https://accounts.google.com/o/oauth2/v2/auth";
    std::string bloggerTokenUrl = "https://oauth2.googleapis.com/token";
    std::string bloggerApiBase = "https://www.googleapis.com/blogger/v3";

    static constexpr const char* kDefaultAppKey = "7f3c9a1e5b2d4c6f8a0e1b3d5c7e9f2a4b6c8d0e2f4a6b8c0d2e4f6a8b0c2d4e6f8a"
                                                  "0b2c4d6e8f0a2b4c6d8e0f2a4b6c8d0e2f4a6b8c0d2e4f6a8b0c2d4e6f";
};

// How Add From URL crawls a site. The limits end a crawl cleanly; the delay is kept between
// two requests to the same host (a robots.txt Crawl-delay that asks for more wins).
struct HarvestSettings {
    bool robots = true;            // obey robots.txt
    std::int32_t maxPages = 5000;  // pages fetched per crawl
    std::int32_t maxDepth = 10;    // links away from the start page
    std::int32_t maxTime = 3600;   // seconds per crawl
    std::int32_t delay = 500;      // milliseconds between requests to one host

    static constexpr std::int32_t kMaxPagesLimit = 1000000;
    static constexpr std::int32_t kMaxDepthLimit = 1000;
    static constexpr std::int32_t kMaxTimeLimit = 7 * 24 * 3600;
    static constexpr std::int32_t kDelayLimit = 60000;

    // Each value within its range (at least one page, one link, one second).
    HarvestSettings clamped() const;
    bool operator==(const HarvestSettings&) const = default;
};

// The program-wide settings; while the program runs they are shared as an immutable snapshot. A
// field's initial value is its built-in default; its stored name, range, flag and help are in the
// settings table (settings_table.h), which loading, saving, the page and quillmere-cli read.
struct ProgramSettings {
    std::int32_t wait = 15;
    std::int32_t wait2 = 30;
    std::int32_t perRun = 1;
    std::int32_t perRun2 = 3;
    std::int32_t body = 0;
    std::int32_t dostrip = 0;
    std::string pingURL;  // lines ended by CR LF; never empty once loaded
    std::int32_t pingwait = 0;
    std::string proxy;
    std::int32_t proxyport = 0;
    // "Never publish an address twice to the same blog": 1 (the default) skips an address the
    // posting ledger shows as posted to that blog.
    std::int32_t nevertwice = 1;
    // 1 (the default): addresses that differ only in tracking parameters (utm_*, fbclid, ...)
    // are one page for that rule.
    std::int32_t droptracking = 1;
    // The longest one request of a posting run may take, in seconds, so that an answer that
    // trickles in ends too. The default is four of the client's own read time-outs.
    std::int32_t requestLimit = kRequestLimitDefault;
    static constexpr std::int32_t kRequestLimitDefault = 120;
    static constexpr std::int32_t kRequestLimitMin = 10;
    static constexpr std::int32_t kRequestLimitMax = 3600;
    Endpoints endpoints;
    HarvestSettings harvest;
    // The interface WordPress blogs are posted through.
    std::int32_t wordpressApi = kWordPressApiAuto;
    // The OAuth client a user registers for their own Blogger posting; empty means none, and
    // Blogger is then posted to through XML-RPC. The secret is stored sealed, never in clear.
    std::string bloggerClientId;
    std::string bloggerClientSecret;

    // auto: XML-RPC, and REST when the blog's xmlrpc.php is blocked or switched off.
    static constexpr std::int32_t kWordPressApiAuto = 0;
    static constexpr std::int32_t kWordPressApiXmlRpc = 1;
    static constexpr std::int32_t kWordPressApiRest = 2;

    // The ping list a new installation starts with: Ping-O-Matic's XML-RPC service, which passes
    // each ping on to the update services that still take them.
    std::string defaultPingAddress() const { return endpoints.pingService; }
    // The feed-ping address earlier versions started with, a service long gone: a stored list
    // that holds only it reads as the default.
    std::string retiredPingAddress() const { return endpoints.pingHost + "/rss/ping?u=[URL]"; }
};

// One set of named values per program location: integers and texts kept apart, so a value
// stored with the wrong type reads as missing.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // Opens the set, creating it when missing; false when that is impossible.
    virtual bool open() = 0;
    virtual std::optional<std::int32_t> readInt(const std::string& name) = 0;
    virtual std::optional<std::string> readText(const std::string& name) = 0;
    virtual bool writeInt(const std::string& name, std::int32_t value) = 0;
    virtual bool writeText(const std::string& name, const std::string& value) = 0;
};

// Named values in memory: settings given on a command line, and a store for tests.
class MemorySettingsStore : public SettingsStore {
public:
    std::map<std::string, std::variant<std::int32_t, std::string>> values;

    bool open() override { return true; }
    std::optional<std::int32_t> readInt(const std::string& name) override;
    std::optional<std::string> readText(const std::string& name) override;
    bool writeInt(const std::string& name, std::int32_t value) override;
    bool writeText(const std::string& name, const std::string& value) override;
};

struct LoadedSettings {
    ProgramSettings settings;
    bool storeFailed = false;  // the program must show the message and end
};

inline constexpr const char* kSettingsLoadError = "Unrecoverable error:\nCould not access the registry.";
inline constexpr const char* kSettingsSaveError = "Could not access the registry.\nOptions will not be saved.";

// Reads the values with their defaults and limits (the settings table's); wait and perRun pairs
// end in order.
LoadedSettings loadSettings(SettingsStore& store);
// Writes the values in the settings table's order, the ten of the first versions first; stops
// silently at the first failing write. Fails with kSettingsSaveError when the store
// cannot be opened.
Status saveSettings(SettingsStore& store, const ProgramSettings& settings);

// The settings of the newer interfaces and of harvesting, named as the advanced dialog's controls,
// for code without a window; their built-in values are those of ProgramSettings.
struct AdvancedSettingsValues {
    std::int32_t wordpressApi = ProgramSettings{}.wordpressApi;
    bool neverTwice = ProgramSettings{}.nevertwice != 0;
    bool dropTracking = ProgramSettings{}.droptracking != 0;
    std::int32_t requestLimit = ProgramSettings{}.requestLimit;
    std::string bloggerClientId;
    std::string bloggerClientSecret;
    // Blank: the built-in address.
    std::string bloggerAuthUrl, bloggerTokenUrl, bloggerApiBase;
    HarvestSettings harvest;
};

// What the settings page holds when Save Changes is pressed (spin fields already clamped), named as
// its controls, for code without a window.
struct SettingsPageValues {
    std::int32_t bCount = ProgramSettings{}.perRun, bCount2 = ProgramSettings{}.perRun2;
    std::int32_t bWait = ProgramSettings{}.wait, bWait2 = ProgramSettings{}.wait2;
    std::int32_t pwait = ProgramSettings{}.pingwait;
    std::int32_t body = ProgramSettings{}.body;
    bool strip = false;
    std::vector<std::string> pingLines;
    std::string proxyServer;    // as typed, not trimmed
    std::string proxyPortText;  // its leading number counts
    // Nothing: those settings stay as they are.
    std::optional<AdvancedSettingsValues> advanced;
};

struct SettingsFromPage {
    ProgramSettings settings;
    bool waitChanged = false;  // the scheduler must draw a new wait
};

// The settings that Save Changes stores, from those in effect and the same with the controls'
// values put in (each within its page rules, setFromPage): pairs kept in order, an empty ping
// list replaced by the default ping address.
SettingsFromPage settingsSaved(const ProgramSettings& current, ProgramSettings edited);
SettingsFromPage settingsFromPage(const ProgramSettings& current, const SettingsPageValues& page);

// A control's value put into the setting of that stored name, within the setting's page rules.
void setFromPage(std::string_view key, ProgramSettings& s, std::int32_t value);
void setFromPage(std::string_view key, ProgramSettings& s, std::string value);

// The stored ping list of its lines (each ended by CR LF; none gives the empty text).
std::string pingTextOf(const std::vector<std::string>& lines);

// The ping list lines of the stored text (CR LF, CR or LF; no empty last line).
std::vector<std::string> pingLinesOf(const ProgramSettings& s);

}  // namespace qm
