// The settings rules over whatever a settings store may hold: values of any size and sign,
// missing values, values stored with the other type, a store that cannot be opened.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "project/settings.h"

namespace {

// Takes values off the front of the input; bytes past its end read as zero.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t left() const { return size_ - pos_; }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::int32_t int32()
    {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v = v << 8 | byte();
        return static_cast<std::int32_t>(v);
    }
    // A length byte, then that many bytes.
    std::string text()
    {
        std::string s;
        for (std::size_t n = byte(); n > 0 && left() > 0; --n)
            s.push_back(static_cast<char>(byte()));
        return s;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

const char* const kNames[] = {"wait",        "wait2",           "body",        "pingURL",       "perRun",
                              "perRun2",     "dostrip",         "proxyport",   "pingwait",      "proxy",
                              "appKey",      "bloggerEndpoint", "bloggerHost", "bloggerDomain", "wordpressDomain",
                              "pingService", "pingHost",        "homePage"};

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
    Bytes in(data, size);
    MemoryStore store;
    store.opens = in.byte() % 16 != 0;
    while (in.left() > 0) {
        // Each value: a kind byte (known or odd name, integer or text), the name, the value.
        const std::uint8_t kind = in.byte();
        const std::string name = kind & 1 ? std::string(kNames[(kind >> 2) % std::size(kNames)]) : in.text();
        if (kind & 2)
            store.ints[name] = in.int32();
        else
            store.texts[name] = in.text();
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
               a.body == b.body && a.dostrip == b.dostrip && a.pingURL == b.pingURL && a.pingwait == b.pingwait &&
               a.proxy == b.proxy && a.proxyport == b.proxyport);

    // A store that stops accepting writes part-way never breaks the rules of what loads.
    MemoryStore partial;
    partial.writesLeft = static_cast<int>(size % 11);
    (void)qm::saveSettings(partial, loaded.settings);
    checkRules(qm::loadSettings(partial).settings);
    return 0;
}
