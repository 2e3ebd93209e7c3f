#include "project/settings.h"

#include <utility>

#include "project/password.h"
#include "project/settings_table.h"

namespace qm {

namespace {

void readSetting(SettingsStore& store, const Setting& d, ProgramSettings& s)
{
    const std::string key(d.key);
    if (isNumber(d)) {
        if (const auto v = store.readInt(key))
            setInt(d, s, ruledInt(d, *v));
        return;
    }
    std::optional<std::string> text = store.readText(key);
    if (d.kept == Kept::Sealed) {
        // A secret that cannot be unsealed is left out: its service then goes without it.
        auto plain = text && !text->empty() ? unprotectPassword(*text) : Result<std::string>(std::string());
        text = plain ? std::move(*plain) : std::string();
    }
    if (text)
        setText(d, s, ruledText(d, std::move(*text)));
}

// A failing write ends the saving without a message.
bool writeSetting(SettingsStore& store, const Setting& d, const ProgramSettings& s)
{
    const std::string key(d.key);
    return isNumber(d) ? store.writeInt(key, intValue(d, s)) : store.writeText(key, textValue(d, s));
}

// The page and loading both keep the ranges of the scheduler's draws non-empty.
void keepPairsInOrder(ProgramSettings& s)
{
    if (s.perRun2 < s.perRun)
        std::swap(s.perRun, s.perRun2);
    if (s.wait2 < s.wait)
        std::swap(s.wait, s.wait2);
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

HarvestSettings HarvestSettings::clamped() const
{
    ProgramSettings s;
    s.harvest = *this;
    for (const Setting& d : settingsTable())
        if (d.group == kHarvestGroup && d.type == SettingType::Int)
            setInt(d, s, ruledInt(d, intValue(d, s)));
    return s.harvest;
}

LoadedSettings loadSettings(SettingsStore& store)
{
    LoadedSettings out;
    ProgramSettings& s = out.settings;
    out.storeFailed = !store.open();
    if (!out.storeFailed)
        for (const Setting& d : settingsTable())
            readSetting(store, d, s);
    if (s.pingURL.empty() || trim(s.pingURL) == s.retiredPingAddress())
        s.pingURL = s.defaultPingAddress();
    keepPairsInOrder(s);
    return out;
}

Status saveSettings(SettingsStore& store, const ProgramSettings& s)
{
    if (!store.open())
        return fail(kSettingsSaveError);
    for (const Setting& d : settingsTable()) {
        switch (d.kept) {
        case Kept::Never:
            // A stored set never pins an old built-in value.
            break;
        case Kept::Always:
            if (!writeSetting(store, d, s))
                return {};
            break;
        case Kept::Sealed: {
            // Sealed with the per-user key, like the passwords of project files.
            std::string sealed = textValue(d, s);
            if (!sealed.empty()) {
                auto p = protectPassword(sealed);
                if (!p)
                    return fail(p.error());
                sealed = std::move(*p);
            }
            if (!store.writeText(std::string(d.key), sealed))
                return {};
            break;
        }
        case Kept::WhenChanged: {
            // A built-in value is stored only to replace an earlier change (blank reads as
            // built-in), so a new default still reaches everyone else.
            const std::string key(d.key);
            if (textValue(d, s) != defaultText(d)) {
                if (!writeSetting(store, d, s))
                    return {};
            } else if (!store.readText(key).value_or(std::string()).empty()) {
                if (!store.writeText(key, std::string()))
                    return {};
            }
            break;
        }
        }
    }
    return {};
}

SettingsFromPage settingsSaved(const ProgramSettings& current, ProgramSettings edited)
{
    SettingsFromPage out{std::move(edited), false};
    ProgramSettings& s = out.settings;
    out.waitChanged = s.wait != current.wait || s.wait2 != current.wait2;
    keepPairsInOrder(s);
    if (s.pingURL.empty())
        s.pingURL = s.defaultPingAddress();
    return out;
}

void setFromPage(std::string_view key, ProgramSettings& s, std::int32_t value)
{
    const Setting& d = setting(key);
    setInt(d, s, pageInt(d, value));
}

void setFromPage(std::string_view key, ProgramSettings& s, std::string value)
{
    const Setting& d = setting(key);
    setText(d, s, ruledText(d, std::move(value)));
}

std::string pingTextOf(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

SettingsFromPage settingsFromPage(const ProgramSettings& current, const SettingsPageValues& page)
{
    ProgramSettings s = current;
    setFromPage("wait", s, page.bWait);
    setFromPage("wait2", s, page.bWait2);
    setFromPage("perRun", s, page.bCount);
    setFromPage("perRun2", s, page.bCount2);
    setFromPage("pingwait", s, page.pwait);
    setFromPage("dostrip", s, page.strip ? 1 : 0);
    setFromPage("body", s, page.body);
    s.pingURL = pingTextOf(page.pingLines);
    setFromPage("proxy", s, page.proxyServer);
    setFromPage("proxyport", s, leadingInt32(page.proxyPortText));
    if (const auto& a = page.advanced) {
        setFromPage("wordpressApi", s, a->wordpressApi);
        setFromPage("nevertwice", s, a->neverTwice ? 1 : 0);
        setFromPage("droptracking", s, a->dropTracking ? 1 : 0);
        setFromPage("requestLimit", s, a->requestLimit);
        setFromPage("bloggerClientId", s, a->bloggerClientId);
        setFromPage("bloggerClientSecret", s, a->bloggerClientSecret);
        setFromPage("bloggerAuthUrl", s, a->bloggerAuthUrl);
        setFromPage("bloggerTokenUrl", s, a->bloggerTokenUrl);
        setFromPage("bloggerApiBase", s, a->bloggerApiBase);
        setFromPage("harvestRobots", s, a->harvest.robots ? 1 : 0);
        setFromPage("harvestMaxPages", s, a->harvest.maxPages);
        setFromPage("harvestMaxDepth", s, a->harvest.maxDepth);
        setFromPage("harvestMaxTime", s, a->harvest.maxTime);
        setFromPage("harvestDelay", s, a->harvest.delay);
    }
    return settingsSaved(current, std::move(s));
}

std::vector<std::string> pingLinesOf(const ProgramSettings& s) { return splitLines(s.pingURL); }

}  // namespace qm
