// The address split and reference resolution. Input: a reference, a line feed, a base.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "harvest/links.h"
#include "web/url.h"

namespace {

// Splits one text through both splitters, requires them to agree on each part and flag, then joins
// the parts and compares the result with the text.
void checkSplit(std::string_view text)
{
    const qm::Url url = qm::splitUrl(text);
    const qm::UrlView view = qm::splitUrlView(text);
    FUZZ_CHECK(url.scheme == view.scheme && url.userInfo == view.userInfo && url.host == view.host &&
               url.port == view.port && url.path == view.path && url.query == view.query &&
               url.fragment == view.fragment);
    FUZZ_CHECK(url.hasAuthority == view.hasAuthority && url.hasUserInfo == view.hasUserInfo &&
               url.hasPort == view.hasPort && url.hasQuery == view.hasQuery && url.hasFragment == view.hasFragment);
    // The split loses nothing: recomposing gives the text back.
    if (qm::joinUrl(url) != text) {
        // Both texts are dumped first, while the failing check below has yet to run.
        qm::fuzz::dump("text", text);
        qm::fuzz::dump("joined", qm::joinUrl(url));
        FUZZ_CHECK(qm::joinUrl(url) == text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nl = input.find('\n');
    // With no line feed, nl is npos and substr takes the whole input.
    const std::string_view ref = input.substr(0, nl);
    const std::string_view base =
        nl == std::string_view::npos ? std::string_view("http://h.test/a/b?q") : input.substr(nl + 1);

    checkSplit(ref);
    checkSplit(base);
    (void)qm::isSchemeName(ref);

    const std::string cleaned = qm::removeDotSegments(ref);
    // Starting from a filled buffer shows that ".." segments in ref never eat into text already
    // there.
    std::string appended = "prefix";
    qm::appendWithoutDotSegments(ref, appended);
    FUZZ_CHECK(appended == "prefix" + cleaned);

    const qm::Url resolved = qm::resolveReference(qm::splitUrl(base), qm::splitUrl(ref));
    (void)qm::joinUrl(resolved);
    (void)qm::joinAuthority(resolved);

    if (const auto link = qm::resolveLink(ref, base))
        (void)qm::storeForm(*link);
    const std::string stored = qm::storeForm(ref);
    // Holds for any ref, including one that resolveLink turns down.
    FUZZ_CHECK(stored.find('\'') == std::string::npos);
    return 0;
}
