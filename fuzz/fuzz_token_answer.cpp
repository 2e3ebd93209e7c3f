// The OAuth token endpoint's answer. Input: one byte choosing the status and whether a refresh
// token was traded, then the answer body.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "fuzz_check.h"
#include "posting/blogger_oauth.h"
#include "web/http_client.h"

namespace {

// The longest life a token is given, whatever the server says.
constexpr std::int64_t kMaxLife = 24 * 60 * 60;
constexpr int kStatuses[] = {200, 201, 400, 401, 403, 500};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    qm::HttpResponse answer;
    answer.status = kStatuses[(data[0] & 0x7f) % std::size(kStatuses)];
    answer.statusLine = "HTTP/1.1 " + std::to_string(answer.status);
    answer.body.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool refreshing = (data[0] & 0x80) != 0;

    const auto token = qm::readTokenAnswer(answer, refreshing);
    if (!token) {
        FUZZ_CHECK(!token.error().empty());
        return 0;
    }
    // Only a success with a token in it is one.
    FUZZ_CHECK(answer.success());
    FUZZ_CHECK(token->expiresIn >= 0 && token->expiresIn <= kMaxLife);
    return 0;
}
