// The texts taken from servers and typed fields: the post id of a newPost answer and the
// category list, the page's image address and an upload's file name, plus the small address
// helpers of the posting path.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "posting/featured_image.h"
#include "posting/html_to_text.h"
#include "posting/post_tags.h"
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

    // Whatever the page, its image is an http or https address without control characters.
    if (size <= 65536)
        if (const auto image = qm::pageImage(input, "http://site.test/p/page.html")) {
            FUZZ_CHECK(image->rfind("http://", 0) == 0 || image->rfind("https://", 0) == 0);
            for (const char ch : *image)
                FUZZ_CHECK(static_cast<unsigned char>(ch) >= 32 && ch != 127);
        }
    const std::string name = qm::imageFileName(input, "image/png");
    FUZZ_CHECK(name.size() <= 68 && name.size() > 4 && name.substr(name.size() - 4) == ".png");
    for (const char ch : name.substr(0, name.size() - 4))
        FUZZ_CHECK((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
                   ch == '_');
    (void)qm::imageTypeOf(input);
    return 0;
}
