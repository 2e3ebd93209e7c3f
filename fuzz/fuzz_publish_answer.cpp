// How a publishing answer is judged: the XML-RPC answer to a new post, and an error status with
// its Retry-After value. Input: a status (first two bytes), a Retry-After value up to the first
// line feed, then the answer body.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "fuzz_check.h"
#include "posting/publisher.h"
#include "web/http_client.h"

namespace {

// The longest wait a server may ask of the publisher.
constexpr std::int64_t kMaxWait = 3600;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using R = qm::PublishOutcome::Result;
    if (size < 2)
        return 0;
    const int status = 100 + (data[0] | data[1] << 8) % 500;
    const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::size_t cut = input.find('\n');
    const std::string_view retryAfter = cut == std::string_view::npos ? input : input.substr(0, cut);
    const std::string body(cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1));

    if (const auto wait = qm::retryAfterDelay(retryAfter))
        FUZZ_CHECK(wait->count() >= 0);
    qm::PublishOutcome error;
    qm::judgeErrorStatus(status, retryAfter, error);
    FUZZ_CHECK(!error.posted());
    FUZZ_CHECK(error.retryAfterSeconds >= 0 && error.retryAfterSeconds <= kMaxWait);

    for (const bool sent : {false, true}) {
        qm::PublishOutcome o;
        qm::judgeNewPostAnswer(qm::Result<std::string>(body), sent, o);
        // No answer, or one that is no XML-RPC answer, is never a post.
        if (body.find("<methodResponse") == std::string::npos)
            FUZZ_CHECK(!o.posted());
        if (o.posted() && !o.postId.empty())
            FUZZ_CHECK(o.postId.find_first_not_of("-0123456789") == std::string::npos);
        (void)qm::outcomeLines(o, "http://site.test/page");

        qm::PublishOutcome failed;
        qm::judgeNewPostAnswer(qm::fail(body), sent, failed);
        FUZZ_CHECK(!failed.posted());
        FUZZ_CHECK(failed.result != R::Posted);
    }
    return 0;
}
