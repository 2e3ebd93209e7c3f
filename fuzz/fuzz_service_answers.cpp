// The JSON answers of the services with one interface (WordPress REST, the Blogger API,
// Mastodon, Ghost) to a new post. Input: a byte choosing the service and whether the request
// was sent, two bytes of status, a Retry-After value up to the first line feed, then the body.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "common/result.h"
#include "fuzz_check.h"
#include "posting/publisher.h"
#include "web/http_client.h"

namespace {

using Judge = void (*)(const qm::Result<qm::HttpResponse>&, bool, qm::PublishOutcome&);
constexpr Judge kJudges[] = {qm::judgeWordPressRestAnswer, qm::judgeBloggerApiAnswer, qm::judgeMastodonAnswer,
                             qm::judgeGhostAnswer};
// The longest wait a server may ask of the publisher.
constexpr std::int64_t kMaxWait = 3600;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const Judge judge = kJudges[data[0] % std::size(kJudges)];
    const bool sent = (data[0] & 0x80) != 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 3, size - 3);
    const std::size_t cut = input.find('\n');
    qm::HttpResponse answer;
    // Mostly successes, the rest any status a server may send.
    answer.status = (data[1] & 1) ? 200 + data[2] % 2 : 100 + (data[1] << 8 | data[2]) % 500;
    answer.statusLine = "HTTP/1.1 " + std::to_string(answer.status) + " Whatever";
    answer.headers = {{"Retry-After", std::string(input.substr(0, cut))},
                      {"Location", "http://blog.test/moved"}};
    answer.body = cut == std::string_view::npos ? std::string() : std::string(input.substr(cut + 1));

    qm::PublishOutcome o;
    judge(qm::Result<qm::HttpResponse>(answer), sent, o);
    // A post is made only by a success that names it.
    if (o.posted()) {
        FUZZ_CHECK(answer.success());
        FUZZ_CHECK(!o.postId.empty());
    }
    FUZZ_CHECK(o.retryAfterSeconds >= 0 && o.retryAfterSeconds <= kMaxWait);
    (void)qm::outcomeLines(o, "http://site.test/page");

    qm::PublishOutcome none;
    judge(qm::fail(answer.body), sent, none);
    FUZZ_CHECK(!none.posted());
    return 0;
}
