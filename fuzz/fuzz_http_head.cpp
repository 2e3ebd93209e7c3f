// The status lines and header lines of answers as the HTTP client reads them, a line at a
// time, and what is made of a Location and a Retry-After from them. Input: the head bytes as
// a server sends them (the lines end at line feeds, as libcurl hands them over).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text.h"
#include "fuzz_check.h"
#include "harvest/feeds.h"
#include "web/http_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    qm::ResponseHead head;
    for (std::size_t from = 0; from < input.size();) {
        const std::size_t nl = input.find('\n', from);
        const std::size_t end = nl == std::string_view::npos ? input.size() : nl + 1;
        head.addLine(input.substr(from, end - from));
        from = end;
    }

    FUZZ_CHECK(head.statusLine.find('\n') == std::string::npos);
    FUZZ_CHECK(head.statusLine.empty() || head.statusLine.back() != '\r');
    std::string lastRetryAfter;
    for (const auto& [name, value] : head.headers) {
        FUZZ_CHECK(name.find(':') == std::string::npos);
        FUZZ_CHECK(name.find('\n') == std::string::npos && value.find('\n') == std::string::npos);
        FUZZ_CHECK(value == qm::trim(value));
        if (qm::toLowerAscii(name) == "retry-after")
            lastRetryAfter = value;
    }
    // The wait is the one the last Retry-After header asks for, never a negative one.
    FUZZ_CHECK(head.retryAfter == lastRetryAfter);
    if (const auto wait = qm::retryAfterDelay(head.retryAfter))
        FUZZ_CHECK(wait->count() >= 0);

    qm::HttpResponse answer;
    answer.status = static_cast<int>(head.statusCode);
    answer.headers = head.headers;
    const std::string location = answer.header("Location");
    // A redirect leads to a web address or nowhere.
    const std::string next = qm::feedLinkAddress(location, "http://feeds.test/blog/feed.xml");
    if (!next.empty()) {
        const std::string scheme = qm::toLowerAscii(next.substr(0, 8));
        FUZZ_CHECK(scheme.rfind("http://", 0) == 0 || scheme == "https://");
    }
    return 0;
}
