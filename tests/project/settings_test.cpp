/*
 * Checks how program settings move between a settings store, a ProgramSettings value and the
 * values of the settings page. loadSettings fills gaps with defaults and brings numbers into
 * range, saveSettings writes the values back, and settingsFromPage merges page input into the
 * current settings. Tests that need a store use one held in memory: they seed its values before a
 * load or look at them after a save. Its switches for failing have to be set before the call they
 * are meant to disturb.
 */
#include <gtest/gtest.h>

#include <map>
#include <variant>

#include "project/settings.h"

namespace qm {
namespace {

// The in-memory store, able to refuse opening and to fail after a number of writes.
class MapStore : public MemorySettingsStore {
public:
    // Only open() looks at this, so a test can fill the values and still have the store refuse to
    // open.
    bool openable = true;
    // The write budget, counted down by allow(). The start value is far more than a save uses, so
    // a test that leaves it alone sees no refusal.
    int writesAllowed = 1 << 30;
    // Names of the writes let through, in call order. The map behind the store is keyed by name
    // and cannot show that order.
    std::vector<std::string> written;

    bool open() override { return openable; }
    bool writeInt(const std::string& n, std::int32_t v) override
    {
        // A refused write stops at the &&, so it reaches neither the list of names nor the stored
        // values.
        return allow(n) && MemorySettingsStore::writeInt(n, v);
    }
    bool writeText(const std::string& n, const std::string& v) override
    {
        return allow(n) && MemorySettingsStore::writeText(n, v);
    }

private:
    bool allow(const std::string& n)
    {
        // The count is compared before it drops: with 3 allowed, the calls see 3, 2 and 1 and
        // pass, and the fourth sees 0 and is refused. It goes on falling below zero, so later
        // writes are refused too.
        if (writesAllowed-- <= 0)
            return false;
        written.push_back(n);
        return true;
    }
};

TEST(Settings, EmptyStoreGivesTheDefaults)
{
    MapStore store;
    const auto loaded = loadSettings(store);
    const auto& s = loaded.settings;
    EXPECT_FALSE(loaded.storeFailed);
    EXPECT_EQ(s.wait, 15);
    EXPECT_EQ(s.wait2, 30);
    EXPECT_EQ(s.perRun, 1);
    EXPECT_EQ(s.perRun2, 3);
    EXPECT_EQ(s.body, 0);
    EXPECT_EQ(s.dostrip, 0);
    EXPECT_EQ(s.pingwait, 0);
    EXPECT_EQ(s.proxy, "");
    EXPECT_EQ(s.proxyport, 0);
    // Ping-O-Matic's XML-RPC service, which passes the ping on.
    EXPECT_EQ(s.pingURL, "http://rpc.pingomatic.com");
    EXPECT_TRUE(store.written.empty());  // loading never writes
}

TEST(Settings, TheRetiredFeedPingReadsAsTheDefault)
{
    // Asked of the settings object, so the cases follow the address the program itself treats as
    // retired.
    const std::string retired = ProgramSettings().retiredPingAddress();
    const struct {
        std::string stored;
        std::string loaded;
    } cases[] = {
        {retired, "http://rpc.pingomatic.com"},
        {retired + "\r\n", "http://rpc.pingomatic.com"},
        // A list the user made is kept, the old address in it too.
        {retired + "\r\nhttp://ping.example/x\r\n", retired + "\r\nhttp://ping.example/x\r\n"},
        {"http://ping.example/x\r\n", "http://ping.example/x\r\n"},
    };
    for (const auto& c : cases) {
        // A new store for each case keeps one case's values out of the next.
        MapStore store;
        store.values = {{"pingURL", c.stored}};
        EXPECT_EQ(loadSettings(store).settings.pingURL, c.loaded) << c.stored;
    }
}

TEST(Settings, LoadingAppliesLimitsThenSwaps)
{
    struct Case {
        const char* what;
        // The variant lets a case store a value under the wrong type, as the last case does: wait
        // as the text "100" loads as 15, not 100.
        std::map<std::string, std::variant<std::int32_t, std::string>> stored;
        std::int32_t wait, wait2, perRun, perRun2, body, dostrip, pingwait;
    };
    // Numbers out of range are not all treated alike. Waits are held to 5 to 360 and the perRun
    // pair to 1 to 20, and pingwait 99 becomes 60, but body 7 and dostrip 5 drop to 0 instead of
    // the nearest allowed value. In the swap case perRun 30 is first cut to 20 and then changes
    // places with perRun2, giving 2 and 20.
    const Case cases[] = {
        {"waits above the load limit", {{"wait", 1000}, {"wait2", 2000}}, 360, 360, 1, 3, 0, 0, 0},
        {"waits below it", {{"wait", 1}, {"wait2", -4}}, 5, 5, 1, 3, 0, 0, 0},
        {"perRun 0 and perRun2 25", {{"perRun", 0}, {"perRun2", 25}}, 15, 30, 1, 20, 0, 0, 0},
        {"pairs out of order are swapped after limits",
         {{"wait", 300}, {"wait2", 7}, {"perRun", 30}, {"perRun2", 2}},
         7,
         300,
         2,
         20,
         0,
         0,
         0},
        {"body 7", {{"body", 7}}, 15, 30, 1, 3, 0, 0, 0},
        {"body 2 and dostrip 1", {{"body", 2}, {"dostrip", 1}}, 15, 30, 1, 3, 2, 1, 0},
        {"dostrip 5 and pingwait 99", {{"dostrip", 5}, {"pingwait", 99}}, 15, 30, 1, 3, 0, 0, 60},
        {"pingwait negative", {{"pingwait", -3}}, 15, 30, 1, 3, 0, 0, 0},
        {"an integer stored as text is missing",
         {{"wait", std::string("100")}, {"perRun2", std::string("x")}},
         15,
         30,
         1,
         3,
         0,
         0,
         0},
    };
    for (const auto& c : cases) {
        MapStore store;
        store.values = c.stored;
        const auto s = loadSettings(store).settings;
        EXPECT_EQ(s.wait, c.wait) << c.what;
        EXPECT_EQ(s.wait2, c.wait2) << c.what;
        EXPECT_EQ(s.perRun, c.perRun) << c.what;
        EXPECT_EQ(s.perRun2, c.perRun2) << c.what;
        EXPECT_EQ(s.body, c.body) << c.what;
        EXPECT_EQ(s.dostrip, c.dostrip) << c.what;
        EXPECT_EQ(s.pingwait, c.pingwait) << c.what;
    }
}

TEST(Settings, TextsAndEndpoints)
{
    MapStore store;
    // Empty and blank differ: the empty pingURL and appKey fall back to their defaults, while the
    // two blanks in proxy are kept untrimmed.
    store.values = {{"pingURL", std::string("")},
                    {"proxy", std::string("  ")},
                    {"proxyport", 3128},
                    {"bloggerEndpoint", std::string("http://127.0.0.1:9/api/RPC2")},
                    {"appKey", std::string("")}};
    const auto s = loadSettings(store).settings;
    EXPECT_EQ(s.pingURL, s.defaultPingAddress());  // empty reads as the default
    EXPECT_EQ(s.proxy, "  ");                      // blanks count as a proxy
    EXPECT_EQ(s.proxyport, 3128);
    EXPECT_EQ(s.endpoints.bloggerEndpoint, "http://127.0.0.1:9/api/RPC2");
    EXPECT_EQ(s.endpoints.appKey, Endpoints::kDefaultAppKey);
    // The comparison above uses the constant on both sides and would hold even if the constant
    // were cut short; the fixed length catches that.
    EXPECT_EQ(std::string(Endpoints::kDefaultAppKey).size(), 126u);
}

TEST(Settings, UnusableStoreFallsBackAndReportsIt)
{
    MapStore store;
    store.openable = false;
    // A value that differs from the default of 15, so the check on wait shows that nothing was
    // taken from a store that would not open.
    store.values = {{"wait", 100}};
    const auto loaded = loadSettings(store);
    EXPECT_TRUE(loaded.storeFailed);
    EXPECT_EQ(loaded.settings.wait, 15);
    const auto saved = saveSettings(store, loaded.settings);
    // Fatal, because the next line reads the error, which exists only if the save failed.
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "Could not access the registry.\nOptions will not be saved.");
}

TEST(Settings, SavingWritesTheTenValuesInOrderAndStopsAtAFailure)
{
    MapStore store;
    ProgramSettings s;
    s.pingURL = "a\r\nb\r\n";
    // The default is 1, so reading 0 back proves the value went through the store.
    s.nevertwice = 0;
    ASSERT_TRUE(saveSettings(store, s).ok());
    // The ten values first, in their fixed order; the newer interfaces' settings after them.
    const std::vector<std::string> order{"wait",
                                         "wait2",
                                         "body",
                                         "pingURL",
                                         "perRun",
                                         "perRun2",
                                         "dostrip",
                                         "proxyport",
                                         "pingwait",
                                         "proxy",
                                         "wordpressApi",
                                         "bloggerClientId",
                                         "nevertwice",
                                         "harvestRobots",
                                         "harvestMaxPages",
                                         "harvestMaxDepth",
                                         "harvestMaxTime",
                                         "harvestDelay",
                                         "droptracking",
                                         "requestLimit",
                                         "bloggerClientSecret"};
    // Comparing the whole list checks the order and also that nothing else was written; the
    // endpoints, still at their defaults, leave no entry.
    EXPECT_EQ(store.written, order);
    EXPECT_EQ(loadSettings(store).settings.nevertwice, 0);
    EXPECT_EQ(ProgramSettings{}.nevertwice, 1);

    MapStore failing;
    // wait, wait2 and body use up the three writes, and pingURL, fourth in the order, is refused.
    // The save still reports success, so ok() does not tell a caller that every value was stored.
    failing.writesAllowed = 3;
    EXPECT_TRUE(saveSettings(failing, s).ok());  // silently stops
    EXPECT_EQ(failing.written.size(), 3u);
    EXPECT_EQ(failing.values.count("pingURL"), 0u);
}

TEST(Settings, HarvestSettingsRoundTripWithinTheirRanges)
{
    MapStore store;
    // One value for each kind of correction: 0 pages rises to 1, depth 5000 falls to the limit, a
    // delay of -3 rises to 0, and 90 is in range and stays. The flag robots is stored as an
    // integer.
    store.values = {{"harvestRobots", 0},
                    {"harvestMaxPages", 0},
                    {"harvestMaxDepth", 5000},
                    {"harvestMaxTime", 90},
                    {"harvestDelay", -3}};
    const HarvestSettings h = loadSettings(store).settings.harvest;
    EXPECT_FALSE(h.robots);
    EXPECT_EQ(h.maxPages, 1);
    EXPECT_EQ(h.maxDepth, HarvestSettings::kMaxDepthLimit);
    EXPECT_EQ(h.maxTime, 90);
    EXPECT_EQ(h.delay, 0);

    MapStore empty;
    EXPECT_EQ(loadSettings(empty).settings.harvest, HarvestSettings{});  // the defaults
    ProgramSettings s;
    // These values are already within range, so saving and loading must give them back unchanged.
    s.harvest = h;
    MapStore saved;
    ASSERT_TRUE(saveSettings(saved, s).ok());
    EXPECT_EQ(loadSettings(saved).settings.harvest, h);
}

TEST(Settings, SaveChangesFromThePage)
{
    ProgramSettings current;
    SettingsPageValues page;
    // Both pairs are entered the wrong way round, and the result has them in rising order: 30 and
    // 10 become 10 and 30, 5 and 2 become 2 and 5.
    page.bWait = 30;
    page.bWait2 = 10;
    page.bCount = 5;
    page.bCount2 = 2;
    page.pingLines = {};
    page.proxyServer = "proxy.local ";
    // The port is read from the leading digits, so this gives 8080; the later "abc" has none and
    // gives 0.
    page.proxyPortText = "8080abc";
    page.strip = true;
    page.body = 1;
    auto r = settingsFromPage(current, page);
    // True because 10 and 30 differ from the current 15 and 30. Entering the current waits again,
    // further down, must give false.
    EXPECT_TRUE(r.waitChanged);
    EXPECT_EQ(r.settings.wait, 10);
    EXPECT_EQ(r.settings.wait2, 30);
    EXPECT_EQ(r.settings.perRun, 2);
    EXPECT_EQ(r.settings.perRun2, 5);
    EXPECT_EQ(r.settings.pingURL, current.defaultPingAddress());
    EXPECT_EQ(r.settings.proxy, "proxy.local ");
    EXPECT_EQ(r.settings.proxyport, 8080);
    EXPECT_EQ(r.settings.dostrip, 1);
    EXPECT_EQ(r.settings.body, 1);

    page.bWait = current.wait;
    page.bWait2 = current.wait2;
    page.pingLines = {"http://rpc.example/", "http://x/?u=[URL]"};
    page.proxyPortText = "abc";
    r = settingsFromPage(current, page);
    EXPECT_FALSE(r.waitChanged);
    // Each line ends in CR LF, the last one too. pingLinesOf has to undo exactly this form to
    // return the page's lines.
    EXPECT_EQ(r.settings.pingURL, "http://rpc.example/\r\nhttp://x/?u=[URL]\r\n");
    EXPECT_EQ(r.settings.proxyport, 0);
    EXPECT_EQ(pingLinesOf(r.settings), page.pingLines);
}

TEST(Settings, AdvancedValuesFromThePageRoundTrip)
{
    ProgramSettings current;
    current.bloggerClientId = "kept-id";
    SettingsPageValues page;
    // Without the advanced values the settings they stand for stay as they are.
    EXPECT_EQ(settingsFromPage(current, page).settings.bloggerClientId, "kept-id");

    AdvancedSettingsValues a;
    a.wordpressApi = ProgramSettings::kWordPressApiRest;
    a.neverTwice = false;
    a.dropTracking = false;
    a.requestLimit = 99999;  // beyond its range: clamped
    a.bloggerClientId = "  id-1  ";
    a.bloggerClientSecret = "s3cret";
    a.bloggerAuthUrl = " http://127.0.0.1:9/auth ";
    a.bloggerTokenUrl = "";
    a.bloggerApiBase = "http://127.0.0.1:9/v3";
    // Filled by position: robots, maxPages, maxDepth, maxTime, delay. The 0 and the 20000 lie
    // outside their ranges and come out as 1 and the depth limit.
    a.harvest = {false, 0, 20000, 60, 100};
    page.advanced = a;
    const ProgramSettings s = settingsFromPage(current, page).settings;
    EXPECT_EQ(s.wordpressApi, ProgramSettings::kWordPressApiRest);
    EXPECT_EQ(s.nevertwice, 0);
    EXPECT_EQ(s.droptracking, 0);
    EXPECT_EQ(s.requestLimit, ProgramSettings::kRequestLimitMax);
    EXPECT_EQ(s.bloggerClientId, "id-1");
    EXPECT_EQ(s.bloggerClientSecret, "s3cret");
    EXPECT_EQ(s.endpoints.bloggerAuthUrl, "http://127.0.0.1:9/auth");
    EXPECT_EQ(s.endpoints.bloggerTokenUrl, Endpoints{}.bloggerTokenUrl);  // blank: built in
    EXPECT_EQ(s.harvest, (HarvestSettings{false, 1, HarvestSettings::kMaxDepthLimit, 60, 100}));

    MapStore store;
    ASSERT_TRUE(saveSettings(store, s).ok());
    EXPECT_EQ(store.values.count("bloggerTokenUrl"), 0u);  // a built-in address is not pinned
    const ProgramSettings loaded = loadSettings(store).settings;
    EXPECT_EQ(loaded.endpoints.bloggerAuthUrl, s.endpoints.bloggerAuthUrl);
    EXPECT_EQ(loaded.endpoints.bloggerApiBase, s.endpoints.bloggerApiBase);
    EXPECT_EQ(loaded.bloggerClientSecret, "s3cret");
    EXPECT_NE(std::get<std::string>(store.values["bloggerClientSecret"]), "s3cret");  // sealed
    EXPECT_EQ(loaded.harvest, s.harvest);
    EXPECT_EQ(loaded.wordpressApi, s.wordpressApi);
    EXPECT_EQ(loaded.droptracking, 0);
    EXPECT_EQ(loaded.requestLimit, ProgramSettings::kRequestLimitMax);
    // Loading clamps on its own account, not only the page: 5 rises to the minimum, while 300 is
    // within range and stays.
    for (const auto& [stored, expected] : {std::pair{5, ProgramSettings::kRequestLimitMin}, std::pair{300, 300}}) {
        store.values["requestLimit"] = stored;
        EXPECT_EQ(loadSettings(store).settings.requestLimit, expected) << stored;
    }

    // Back to the built-in address: the earlier change is replaced, not left behind.
    page.advanced->bloggerAuthUrl = " ";
    // The settings loaded above still carry the changed address, and so does the store. Saving
    // therefore has to remove or replace the old entry; merely skipping a built-in address would
    // let the old one come back at the next load.
    ASSERT_TRUE(saveSettings(store, settingsFromPage(loaded, page).settings).ok());
    EXPECT_EQ(loadSettings(store).settings.endpoints.bloggerAuthUrl, Endpoints{}.bloggerAuthUrl);
}

}  // namespace
}  // namespace qm
