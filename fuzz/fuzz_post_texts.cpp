// The texts taken from servers and typed fields: the post id of a newPost answer and the
// category list, plus the small address helpers of the posting path.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "posting/html_to_text.h"
#include "posting/post_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    (void)qm::readPostId(input);
    // The worker reads the id from the answer turned into text.
    if (size <= 4096)
        (void)qm::readPostId(qm::htmlToText(input));

    for (const auto& piece : qm::splitCategories(input)) {
        if (!piece.empty()) {
            FUZZ_CHECK(static_cast<unsigned char>(piece.front()) > 32);
            FUZZ_CHECK(static_cast<unsigned char>(piece.back()) > 32);
        }
        FUZZ_CHECK(piece.find(',') == std::string::npos);
    }

    const std::string escaped = qm::xmlEscape(input);
    FUZZ_CHECK(escaped.find_first_of("<>\"'") == std::string::npos);
    (void)qm::fileNameOf(input);
    (void)qm::getPingAddress(input, "http://blog.test/");
    (void)qm::isXmlRpcPing(input, "http://rpc.test");
    if (qm::isWebAddress(input))
        (void)qm::fetchAddress(input);
    return 0;
}
