// The sign-in listener's reading of a request head. Input: one byte choosing the registered
// path and how much header padding is put after the request line (so heads past the size cap
// are reached too), then the bytes a connection sent.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "common/platform_loopback.h"
#include "fuzz_check.h"

namespace {

constexpr std::string_view kPaths[] = {"/", "/callback", "/oauth2/callback"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using V = qm::LoopbackRequest::Verdict;
    if (size < 1)
        return 0;
    const std::string_view path = kPaths[(data[0] & 0x7f) % std::size(kPaths)];
    std::string head(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 0x80) {
        const std::size_t lineEnd = std::min(head.find('\n'), head.size());
        std::string padding;
        for (int k = 0; k < (data[0] & 0x7f) * 8; ++k)
            padding += "X-Padding: 0123456789abcdef\r\n";
        head.insert(lineEnd == head.size() ? lineEnd : lineEnd + 1, padding);
    }

    const qm::LoopbackRequest r = qm::readLoopbackRequest(head, path);
    if (head.size() > qm::LoopbackListener::kMaxHead)
        FUZZ_CHECK(r.verdict == V::TooLarge);
    if (r.verdict != V::Taken) {
        FUZZ_CHECK(r.target.empty());
        return 0;
    }
    // Only a complete GET of the registered path, with the query it came with, is handed on.
    FUZZ_CHECK(head.size() <= qm::LoopbackListener::kMaxHead);
    FUZZ_CHECK(head.rfind("GET ", 0) == 0);
    FUZZ_CHECK(head.find("\n\n") != std::string::npos || head.find("\r\n\r\n") != std::string::npos);
    FUZZ_CHECK(r.target.substr(0, r.target.find('?')) == path);
    FUZZ_CHECK(r.target.find_first_of("\r\n") == std::string::npos);
    FUZZ_CHECK(head.compare(4, r.target.size(), r.target) == 0);
    // The bytes after the end of the head change nothing.
    const std::size_t crlf = head.find("\r\n\r\n");
    const std::size_t lf = head.find("\n\n");
    const std::size_t end = std::min(crlf == std::string::npos ? head.size() : crlf + 4,
                                     lf == std::string::npos ? head.size() : lf + 2);
    const qm::LoopbackRequest cut = qm::readLoopbackRequest(std::string_view(head).substr(0, end), path);
    FUZZ_CHECK(cut.verdict == V::Taken && cut.target == r.target);
    return 0;
}
