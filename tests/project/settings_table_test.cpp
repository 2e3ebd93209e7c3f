/*
 * Holds the table behind settingsTable() to its own rules and then drives values through each way
 * into ProgramSettings. The first two tests loop over the table itself, so a new entry is checked
 * without being named here; the last two use fixed cases for command-line flags and for the
 * settings page. Both helpers work on any entry: setOther() picks a value that differs from the
 * default, and shown() turns the result into text for comparison. Flags follow the limits used on
 * loading, while the page has wider or different ones, and the last test pins that difference.
 */
#include <gtest/gtest.h>

#include <set>

#include "project/settings.h"
#include "project/settings_table.h"

namespace qm {
namespace {

// Gives numbers and texts one comparable form, so a single loop can check settings of any type and
// the case tables can write a number as "360".
std::string shown(const Setting& s, const ProgramSettings& settings)
{
    return isNumber(s) ? std::to_string(intValue(s, settings)) : textValue(s, settings);
}

// A value other than the built-in one that the setting's rules keep as it is.
void setOther(const Setting& s, ProgramSettings& settings)
{
    if (s.type == SettingType::Bool) {
        setInt(s, settings, 1 - defaultInt(s));
    } else if (isNumber(s)) {
        // Next to the default, so a pair stays in order.
        setInt(s, settings, defaultInt(s) < s.most ? defaultInt(s) + 1 : defaultInt(s) - 1);
    } else if (s.type == SettingType::List) {
        // Each line ends in CR LF, the same form that two --ping-url flags produce further down,
        // so the list rule has nothing to rewrite.
        setText(s, settings, "http://127.0.0.1:9/a?u=[URL]\r\nhttp://127.0.0.1:9/b\r\n");
    } else {
        // The key makes the value different for each setting, so a text that lands in another
        // setting's field is noticed.
        setText(s, settings, "http://127.0.0.1:9/" + std::string(s.key));
    }
}

TEST(SettingsTable, EachSettingIsDeclaredOnceAndWithinItsOwnRules)
{
    std::set<std::string_view> keys, flags;
    // Fields have different types, so their addresses are compared as plain pointers. They must
    // all come from the one object, since addresses in two objects would never coincide.
    std::set<const void*> fields;
    ProgramSettings one;
    for (const Setting& s : settingsTable()) {
        SCOPED_TRACE(std::string(s.key));
        EXPECT_TRUE(keys.insert(s.key).second) << "stored name twice";
        const SettingField f = s.field(one);
        EXPECT_TRUE(fields.insert(std::visit([](auto* p) -> const void* { return p; }, f)).second)
            << "two settings in one field";
        if (!s.flag.empty()) {
            EXPECT_TRUE(flags.insert(s.flag).second) << "flag twice";
            EXPECT_FALSE(s.help.empty());
            EXPECT_FALSE(s.placeholder.empty());
        }
        if (isNumber(s)) {
            EXPECT_EQ(ruledInt(s, defaultInt(s)), defaultInt(s)) << "the default breaks the limits";
            EXPECT_EQ(pageInt(s, defaultInt(s)), defaultInt(s));
        } else {
            EXPECT_EQ(ruledText(s, defaultText(s)), defaultText(s));
        }
        if (s.kept == Kept::Sealed || s.kept == Kept::WhenChanged) {
            EXPECT_EQ(s.type, SettingType::Text);
        }
        if (s.type == SettingType::Choice) {
            // A choice is a number that indexes its list: limits of 0 and 2 need exactly three
            // choices.
            EXPECT_EQ(static_cast<std::int32_t>(s.choices.size()), s.most - s.least + 1);
        }
    }
    EXPECT_EQ(&setting("wait"), &settingsTable().front());
    EXPECT_THROW(setting("no such setting"), std::logic_error);
}

// A value changed in any one setting comes back from the store in that setting alone; one kept
// never is not written at all.
TEST(SettingsTable, EverySettingSurvivesSaveAndLoadAlone)
{
    MemorySettingsStore empty;
    // The baseline is what loading an empty store gives, so any rule applied on loading has
    // already acted on both sides of the comparison.
    const ProgramSettings builtIn = loadSettings(empty).settings;
    for (const Setting& changed : settingsTable()) {
        SCOPED_TRACE(std::string(changed.key));
        ProgramSettings s = builtIn;
        setOther(changed, s);
        MemorySettingsStore store;
        ASSERT_TRUE(saveSettings(store, s).ok());
        const ProgramSettings loaded = loadSettings(store).settings;
        for (const Setting& d : settingsTable()) {
            // Entries are matched by address, which works because both loops walk the same table
            // by reference.
            const bool expectChange = &d == &changed && changed.kept != Kept::Never;
            EXPECT_EQ(shown(d, loaded), shown(d, expectChange ? s : builtIn)) << std::string(d.key);
        }
        if (changed.kept == Kept::Never) {
            // The comparison above would also pass if the value were written and then ignored on
            // loading, so the store itself is searched for the key.
            EXPECT_EQ(store.values.count(std::string(changed.key)), 0u);
        }
    }
}

TEST(SettingsTable, FlagsAreReadByTheStoredRules)
{
    // Waits of 1000 and 2000 are both cut to 360, and -3 is raised to 5. A pair given as 300 and 7
    // comes back in order as 7 and 300. A body of 7 falls back to 0 instead of being cut to the
    // nearest limit.
    const struct {
        std::vector<std::pair<const char*, const char*>> flags;
        std::vector<std::pair<const char*, std::string>> expected;
    } cases[] = {
        {{{"--wait", "1000"}, {"--wait2", "2000"}}, {{"wait", "360"}, {"wait2", "360"}}},
        {{{"--wait", "-3"}, {"--per-run2", "99"}}, {{"wait", "5"}, {"perRun2", "20"}}},
        {{{"--wait", "300"}, {"--wait2", "7"}}, {{"wait", "7"}, {"wait2", "300"}}},
        {{{"--body", "7"}, {"--dostrip", "5"}}, {{"body", "0"}, {"dostrip", "0"}}},
        {{{"--wordpress-api", "rest"}, {"--never-twice", "0"}}, {{"wordpressApi", "2"}, {"nevertwice", "0"}}},
        {{{"--drop-tracking", "7"}}, {{"droptracking", "1"}}},
        {{{"--ping-url", "http://a/"}, {"--ping-url", "http://b/"}}, {{"pingURL", "http://a/\r\nhttp://b/\r\n"}}},
        // Given in clear, not taken for a sealed one.
        {{{"--blogger-client-secret", " s3cret "}}, {{"bloggerClientSecret", "s3cret"}}},
        {{{"--blogger-auth-url", " "}}, {{"bloggerAuthUrl", Endpoints{}.bloggerAuthUrl}}},
        {{{"--proxy", " cache "}, {"--proxyport", "3128"}}, {{"proxy", " cache "}, {"proxyport", "3128"}}},
        {{{"--max-pages", "0"}, {"--delay", "70000"}},
         {{"harvestMaxPages", "1"}, {"harvestDelay", std::to_string(HarvestSettings::kDelayLimit)}}},
    };
    for (const auto& c : cases) {
        // A list of pairs rather than a map keeps the order and the repeats, which the two
        // --ping-url flags need to become two lines.
        std::vector<std::pair<const Setting*, std::string>> given;
        for (const auto& [flag, value] : c.flags) {
            const Setting* s = settingOfFlag(flag);
            ASSERT_NE(s, nullptr) << flag;
            given.emplace_back(s, value);
        }
        const ProgramSettings s = settingsFromFlags(given);
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(shown(setting(key), s), value) << c.flags.front().first << " " << key;
    }
}

TEST(SettingsTable, ThePageKeepsItsOwnLimits)
{
    const struct {
        const char* key;
        std::int32_t typed, kept;
    } cases[] = {
        {"wait2", 2880, 2880},  // the page takes what loading later brings down to 360
        {"wait", 9999, 2880},
        {"perRun", 0, 1},
        {"requestLimit", 5, ProgramSettings::kRequestLimitMin},
        {"body", 3, 0},
        {"wordpressApi", -1, ProgramSettings::kWordPressApiAuto},
    };
    for (const auto& c : cases) {
        ProgramSettings s;
        setFromPage(c.key, s, c.typed);
        EXPECT_EQ(intValue(setting(c.key), s), c.kept) << c.key;
    }
    // The same 2880 that the page accepted in the first case is cut to 360 by the rule for
    // loading.
    EXPECT_EQ(ruledInt(setting("wait2"), 2880), 360);
}

}  // namespace
}  // namespace qm
