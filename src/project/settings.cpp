/*
 * Moves the program's settings between a store of named values, the ProgramSettings record and the
 * settings page. loadSettings opens the store and gives every field either a stored value brought
 * into range or a default, so its result is complete even when the store cannot be opened.
 * settingsFromPage lays the page's values over a copy of the current settings, and saveSettings
 * writes such a record back under names that loadSettings reads. Saving checks no ranges: that
 * happens on loading and, for the advanced numbers, when the page is taken over.
 */
#include "project/settings.h"

#include <algorithm>
#include <utility>

#include "project/password.h"

namespace qm {

namespace {

std::int32_t clampTo(std::int32_t v, std::int32_t lo, std::int32_t hi) { return std::clamp(v, lo, hi); }

// The range is left to the caller: a missing value gives the fallback, but a stored one comes back
// however large or small it is.
std::int32_t intOr(SettingsStore& store, bool usable, const char* name, std::int32_t fallback)
{
    if (!usable)
        return fallback;
    return store.readInt(name).value_or(fallback);
}

// The field keeps what it held unless a non-empty text is stored. loadSettings passes fields that
// already hold the built-in addresses, and saveSettings relies on this when it blanks a name to
// return to the built-in one.
void readEndpoint(SettingsStore& store, bool usable, const char* name, std::string& field)
{
    if (!usable)
        return;
    if (auto v = store.readText(name); v && !v->empty())
        field = *v;
}

}  // namespace

std::optional<std::int32_t> MemorySettingsStore::readInt(const std::string& name)
{
    const auto it = values.find(name);
    // The order matters: the end test keeps the iterator from being dereferenced, and the type
    // test keeps std::get from throwing on a value of the other type.
    if (it == values.end() || !std::holds_alternative<std::int32_t>(it->second))
        return std::nullopt;
    return std::get<std::int32_t>(it->second);
}

std::optional<std::string> MemorySettingsStore::readText(const std::string& name)
{
    const auto it = values.find(name);
    if (it == values.end() || !std::holds_alternative<std::string>(it->second))
        return std::nullopt;
    return std::get<std::string>(it->second);
}

bool MemorySettingsStore::writeInt(const std::string& name, std::int32_t value)
{
    // This replaces the whole variant, so a name that held a text becomes an integer and readText
    // then finds nothing under it.
    values[name] = value;
    return true;
}

bool MemorySettingsStore::writeText(const std::string& name, const std::string& value)
{
    values[name] = value;
    return true;
}

// Works on a copy and leaves the record itself unchanged. A maxDepth of 0 becomes 1 and one of
// 5000 becomes 1000, while a delay of 0 is allowed and stays.
HarvestSettings HarvestSettings::clamped() const
{
    HarvestSettings h = *this;
    h.maxPages = clampTo(maxPages, 1, kMaxPagesLimit);
    h.maxDepth = clampTo(maxDepth, 1, kMaxDepthLimit);
    h.maxTime = clampTo(maxTime, 1, kMaxTimeLimit);
    h.delay = clampTo(delay, 0, kDelayLimit);
    return h;
}

LoadedSettings loadSettings(SettingsStore& store)
{
    LoadedSettings out;
    ProgramSettings& s = out.settings;
    // The store must be opened before the first read. When that fails, every read below is skipped
    // and the same steps run on the defaults alone.
    const bool usable = store.open();
    out.storeFailed = !usable;

    readEndpoint(store, usable, "bloggerEndpoint", s.endpoints.bloggerEndpoint);
    readEndpoint(store, usable, "bloggerHost", s.endpoints.bloggerHost);
    readEndpoint(store, usable, "bloggerDomain", s.endpoints.bloggerDomain);
    readEndpoint(store, usable, "wordpressDomain", s.endpoints.wordpressDomain);
    readEndpoint(store, usable, "appKey", s.endpoints.appKey);
    readEndpoint(store, usable, "pingService", s.endpoints.pingService);
    readEndpoint(store, usable, "pingHost", s.endpoints.pingHost);
    readEndpoint(store, usable, "homePage", s.endpoints.homePage);
    readEndpoint(store, usable, "bloggerAuthUrl", s.endpoints.bloggerAuthUrl);
    readEndpoint(store, usable, "bloggerTokenUrl", s.endpoints.bloggerTokenUrl);
    readEndpoint(store, usable, "bloggerApiBase", s.endpoints.bloggerApiBase);

    s.wordpressApi = intOr(store, usable, "wordpressApi", ProgramSettings::kWordPressApiAuto);
    // An unknown number falls back to auto, not to the nearest limit: a clamp would turn a stored
    // 7 into 2 and so force REST.
    if (s.wordpressApi < ProgramSettings::kWordPressApiAuto || s.wordpressApi > ProgramSettings::kWordPressApiRest)
        s.wordpressApi = ProgramSettings::kWordPressApiAuto;
    if (usable) {
        s.bloggerClientId = trim(store.readText("bloggerClientId").value_or(std::string()));
        // A secret that cannot be unsealed is left out: Blogger then posts through XML-RPC.
        if (auto sealed = store.readText("bloggerClientSecret"); sealed && !sealed->empty())
            if (auto plain = unprotectPassword(*sealed))
                s.bloggerClientSecret = std::move(*plain);
    }

    // Each half of a pair is clamped by itself first; the order of the two is settled further
    // down, once both are known.
    s.wait = clampTo(intOr(store, usable, "wait", 15), 5, 360);
    s.wait2 = clampTo(intOr(store, usable, "wait2", 30), 5, 360);
    s.body = intOr(store, usable, "body", 0);
    if (s.body < 0 || s.body > 2)
        s.body = 0;
    std::optional<std::string> ping = usable ? store.readText("pingURL") : std::nullopt;
    // A missing, blank or retired list gives the default address. Trimming serves only the
    // comparison: a list that is kept is taken over exactly as stored.
    s.pingURL = ping && !ping->empty() && trim(*ping) != s.retiredPingAddress() ? *ping : s.defaultPingAddress();
    s.perRun = clampTo(intOr(store, usable, "perRun", 1), 1, 20);
    s.perRun2 = intOr(store, usable, "perRun2", 3);
    s.pingwait = clampTo(intOr(store, usable, "pingwait", 0), 0, 60);
    s.perRun2 = clampTo(s.perRun2, 1, 20);
    s.dostrip = intOr(store, usable, "dostrip", 0);
    s.proxyport = intOr(store, usable, "proxyport", 0);
    if (usable)
        s.proxy = store.readText("proxy").value_or(std::string());
    // A value other than 0 or 1 switches stripping off, whereas the two rules below read any value
    // but 0 as on: a stored 5 gives dostrip 0 but nevertwice 1.
    if (s.dostrip != 0 && s.dostrip != 1)
        s.dostrip = 0;
    s.nevertwice = intOr(store, usable, "nevertwice", 1) == 0 ? 0 : 1;
    s.droptracking = intOr(store, usable, "droptracking", 1) == 0 ? 0 : 1;
    s.requestLimit = clampTo(intOr(store, usable, "requestLimit", ProgramSettings::kRequestLimitDefault),
                             ProgramSettings::kRequestLimitMin, ProgramSettings::kRequestLimitMax);
    // A stored perRun of 8 with no perRun2 gives 8 and 3, which become 3 and 8. Both halves share
    // one range, so swapping after the clamps cannot push either out of it.
    if (s.perRun2 < s.perRun)
        std::swap(s.perRun, s.perRun2);
    if (s.wait2 < s.wait)
        std::swap(s.wait, s.wait2);

    HarvestSettings& h = s.harvest;
    h.robots = intOr(store, usable, "harvestRobots", h.robots ? 1 : 0) != 0;
    h.maxPages = intOr(store, usable, "harvestMaxPages", h.maxPages);
    h.maxDepth = intOr(store, usable, "harvestMaxDepth", h.maxDepth);
    h.maxTime = intOr(store, usable, "harvestMaxTime", h.maxTime);
    h.delay = intOr(store, usable, "harvestDelay", h.delay);
    // The limits are applied once all the harvest values are read; the defaults passed as
    // fallbacks come from the record's own initial values.
    h = h.clamped();
    return out;
}

// Values are written one by one with nothing to undo them, so a failure leaves the earlier ones
// stored. If perRun cannot be written, wait, wait2, body and pingURL are already new and the rest
// keep their old values. An empty Status therefore does not prove that everything was stored.
Status saveSettings(SettingsStore& store, const ProgramSettings& s)
{
    if (!store.open())
        return fail(kSettingsSaveError);
    // The fixed order; a failing write ends the saving without a message. The built-in
    // endpoints are never written here, so a stored set never pins an old default.
    const bool written =
        (store.writeInt("wait", s.wait) && store.writeInt("wait2", s.wait2) && store.writeInt("body", s.body) &&
         store.writeText("pingURL", s.pingURL) && store.writeInt("perRun", s.perRun) &&
         store.writeInt("perRun2", s.perRun2) && store.writeInt("dostrip", s.dostrip) &&
         store.writeInt("proxyport", s.proxyport) && store.writeInt("pingwait", s.pingwait) &&
         store.writeText("proxy", s.proxy) && store.writeInt("wordpressApi", s.wordpressApi) &&
         store.writeText("bloggerClientId", s.bloggerClientId) && store.writeInt("nevertwice", s.nevertwice) &&
         store.writeInt("harvestRobots", s.harvest.robots ? 1 : 0) &&
         store.writeInt("harvestMaxPages", s.harvest.maxPages) &&
         store.writeInt("harvestMaxDepth", s.harvest.maxDepth) && store.writeInt("harvestMaxTime", s.harvest.maxTime) &&
         store.writeInt("harvestDelay", s.harvest.delay) && store.writeInt("droptracking", s.droptracking) &&
         store.writeInt("requestLimit", s.requestLimit));
    if (!written)
        return {};
    // The client secret is sealed with the per-user key, like the passwords of project files.
    std::string sealed;
    // An empty secret skips the sealing but is still written below as an empty text, which
    // overwrites an earlier sealed one; loadSettings then takes it as no secret.
    if (!s.bloggerClientSecret.empty()) {
        auto p = protectPassword(s.bloggerClientSecret);
        // Unlike a failed write, a failed sealing is reported. The settings above are stored by
        // then, while the stored secret and the addresses below stay as they were.
        if (!p)
            return fail(p.error());
        sealed = std::move(*p);
    }
    if (!store.writeText("bloggerClientSecret", sealed))
        return {};
    // The Blogger addresses a user changed; a built-in one is stored only to replace an earlier
    // change (blank reads as built-in), so a new default still reaches everyone else.
    const Endpoints builtIn;
    // The table holds pointers into s and builtIn, so both must outlive the loop. A further
    // address needs a row here and a readEndpoint call in loadSettings.
    const std::pair<const char*, std::pair<const std::string*, const std::string*>> addresses[] = {
        {"bloggerAuthUrl", {&s.endpoints.bloggerAuthUrl, &builtIn.bloggerAuthUrl}},
        {"bloggerTokenUrl", {&s.endpoints.bloggerTokenUrl, &builtIn.bloggerTokenUrl}},
        {"bloggerApiBase", {&s.endpoints.bloggerApiBase, &builtIn.bloggerApiBase}},
    };
    for (const auto& [name, values] : addresses) {
        const auto& [value, fallback] = values;
        if (*value != *fallback) {
            if (!store.writeText(name, *value))
                return {};
        } else if (auto stored = store.readText(name); stored && !stored->empty()) {
            // Reached only when a non-empty text is stored, so an address that was never changed
            // gets no entry at all.
            if (!store.writeText(name, std::string()))
                return {};
        }
    }
    return {};
}

SettingsFromPage settingsFromPage(const ProgramSettings& current, const SettingsPageValues& page)
{
    // Starting from a copy keeps whatever the page does not show, such as the remaining endpoints,
    // and leaves current intact for the comparison below.
    SettingsFromPage out{current, false};
    ProgramSettings& s = out.settings;
    // Compared as typed, before the pair is put in order: 30 and 15 typed over a current 15 and 30
    // count as a change.
    if (page.bWait != current.wait || page.bWait2 != current.wait2)
        out.waitChanged = true;
    s.wait = page.bWait;
    s.wait2 = page.bWait2;
    s.perRun = page.bCount;
    s.perRun2 = page.bCount2;
    if (s.perRun2 < s.perRun)
        std::swap(s.perRun, s.perRun2);
    if (s.wait2 < s.wait)
        std::swap(s.wait, s.wait2);
    s.pingwait = page.pwait;
    s.dostrip = page.strip ? 1 : 0;
    // The text is rebuilt from nothing, each line ended by CR LF: "a" and "b" give "a\r\nb\r\n". A
    // page without lines leaves it empty, which the test further down replaces with the default.
    s.pingURL.clear();
    for (const auto& line : page.pingLines)
        s.pingURL += line + "\r\n";
    s.body = page.body;
    s.proxy = page.proxyServer;
    s.proxyport = leadingInt32(page.proxyPortText);
    if (s.pingURL.empty())
        s.pingURL = s.defaultPingAddress();
    if (const auto& a = page.advanced) {
        // A number outside the known interfaces leaves the current choice in place, where
        // loadSettings would fall back to auto.
        if (a->wordpressApi >= ProgramSettings::kWordPressApiAuto &&
            a->wordpressApi <= ProgramSettings::kWordPressApiRest)
            s.wordpressApi = a->wordpressApi;
        s.nevertwice = a->neverTwice ? 1 : 0;
        s.droptracking = a->dropTracking ? 1 : 0;
        s.requestLimit = std::clamp(a->requestLimit, ProgramSettings::kRequestLimitMin, ProgramSettings::kRequestLimitMax);
        s.bloggerClientId = trim(a->bloggerClientId);
        s.bloggerClientSecret = trim(a->bloggerClientSecret);
        const Endpoints builtIn;
        // A blank field becomes the built-in address itself, which saveSettings recognises as
        // unchanged and uses to blank an earlier stored one.
        const auto address = [](const std::string& typed, const std::string& fallback) {
            const std::string t = trim(typed);
            return t.empty() ? fallback : t;
        };
        s.endpoints.bloggerAuthUrl = address(a->bloggerAuthUrl, builtIn.bloggerAuthUrl);
        s.endpoints.bloggerTokenUrl = address(a->bloggerTokenUrl, builtIn.bloggerTokenUrl);
        s.endpoints.bloggerApiBase = address(a->bloggerApiBase, builtIn.bloggerApiBase);
        s.harvest = a->harvest.clamped();
    }
    return out;
}

// The match is exact, so "REST" or an empty name gives nullopt and the caller must decide what to
// do.
std::optional<std::int32_t> wordpressApiOf(std::string_view name)
{
    if (name == "auto")
        return ProgramSettings::kWordPressApiAuto;
    if (name == "xmlrpc")
        return ProgramSettings::kWordPressApiXmlRpc;
    if (name == "rest")
        return ProgramSettings::kWordPressApiRest;
    return std::nullopt;
}

// A number that is no known interface also reads "auto", so the result is always a name that
// wordpressApiOf accepts.
std::string wordpressApiName(std::int32_t api)
{
    switch (api) {
    case ProgramSettings::kWordPressApiXmlRpc: return "xmlrpc";
    case ProgramSettings::kWordPressApiRest: return "rest";
    default: return "auto";
    }
}

std::vector<std::string> pingLinesOf(const ProgramSettings& s) { return splitLines(s.pingURL); }

}  // namespace qm
