// The settings rules over whatever a settings store may hold: values of any size and sign,
// missing values, values stored with the other type, a store that cannot be opened.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "project/settings.h"

namespace {

const char* const kNames[] = {"wait",    "wait2",          "body",        "pingURL",       "perRun",
                              "perRun2", "dostrip",        "proxyport",   "pingwait",      "proxy",
                              "appKey",  "bloggerEndpoint", "bloggerHost", "bloggerDomain", "wordpressDomain",
                              "pingService", "pingHost",   "homePage"};

class MemoryStore : public qm::SettingsStore {
public:
    bool opens = true;
    int writesLeft = 1 << 20;
    std::map<std::string, std::int32_t> ints;
    std::map<std::string, std::string> texts;

    bool open() override { return opens; }
    std::optional<std::int32_t> readInt(const std::string& name) override
    {
        const auto it = ints.find(name);
        return it == ints.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<std::string> readText(const std::string& name) override
    {
        const auto it = texts.find(name);
        return it == texts.end() ? std::nullopt : std::optional(it->second);
    }
    bool writeInt(const std::string& name, std::int32_t value) override
    {
        if (writesLeft-- <= 0)
            return false;
        ints[name] = value;
        return true;
    }
    bool writeText(const std::string& name, const std::string& value) override
    {
        if (writesLeft-- <= 0)
            return false;
        texts[name] = value;
        return true;
    }
};

void checkRules(const qm::ProgramSettings& s)
{
    FUZZ_CHECK(5 <= s.wait && s.wait <= s.wait2 && s.wait2 <= 360);
    FUZZ_CHECK(1 <= s.perRun && s.perRun <= s.perRun2 && s.perRun2 <= 20);
    FUZZ_CHECK(0 <= s.body && s.body <= 2);
    FUZZ_CHECK(s.dostrip == 0 || s.dostrip == 1);
    FUZZ_CHECK(0 <= s.pingwait && s.pingwait <= 60);
    FUZZ_CHECK(!s.pingURL.empty());
    FUZZ_CHECK(!s.endpoints.bloggerEndpoint.empty() && !s.endpoints.appKey.empty() &&
               !s.endpoints.pingService.empty() && !s.endpoints.pingHost.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    MemoryStore store;
    store.opens = in.ConsumeIntegralInRange<int>(0, 15) != 0;
    while (in.remaining_bytes() > 0) {
        const std::string name = in.ConsumeBool() ? std::string(in.PickValueInArray(kNames))
                                                  : in.ConsumeRandomLengthString(16);
        if (in.ConsumeBool())
            store.ints[name] = in.ConsumeIntegral<std::int32_t>();
        else
            store.texts[name] = in.ConsumeRandomLengthString(256);
    }

    const qm::LoadedSettings loaded = qm::loadSettings(store);
    FUZZ_CHECK(loaded.storeFailed == !store.opens);
    checkRules(loaded.settings);
    (void)qm::pingLinesOf(loaded.settings);

    // What was loaded saves and loads back unchanged.
    MemoryStore copy;
    FUZZ_CHECK(qm::saveSettings(copy, loaded.settings).ok());
    const qm::ProgramSettings& a = loaded.settings;
    const qm::ProgramSettings b = qm::loadSettings(copy).settings;
    FUZZ_CHECK(a.wait == b.wait && a.wait2 == b.wait2 && a.perRun == b.perRun && a.perRun2 == b.perRun2 &&
               a.body == b.body && a.dostrip == b.dostrip && a.pingURL == b.pingURL &&
               a.pingwait == b.pingwait && a.proxy == b.proxy && a.proxyport == b.proxyport);

    // A store that stops accepting writes part-way never breaks the rules of what loads.
    MemoryStore partial;
    partial.writesLeft = static_cast<int>(size % 11);
    (void)qm::saveSettings(partial, loaded.settings);
    checkRules(qm::loadSettings(partial).settings);
    return 0;
}
