#include "web/encode.h"

namespace qm {

namespace {

bool isControlOrHigh(unsigned char c) { return c < 32 || c >= 127; }

bool encodedInPath(unsigned char c)
{
    switch (c) {
    case ' ': case '#': case '%': case '*': case '+': case '<': case '>':
        return true;
    default:
        return isControlOrHigh(c);
    }
}

bool encodedInQuery(unsigned char c)
{
    switch (c) {
    case ' ': case '#': case '%': case '*': case '<': case '>': case '[': case ']':
        return true;
    default:
        return isControlOrHigh(c);
    }
}

void appendEncoded(std::string& out, std::string_view part, bool (*encoded)(unsigned char))
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char ch : part) {
        const auto c = static_cast<unsigned char>(ch);
        if (encoded(c)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
}

}  // namespace

std::string urlEncode(std::string_view address)
{
    // The scheme and the host part (up to the first "/" or "?" after "://") are not encoded.
    std::size_t restStart = 0;
    if (const auto scheme = address.find("://"); scheme != std::string_view::npos) {
        restStart = address.find_first_of("/?", scheme + 3);
        if (restStart == std::string_view::npos)
            restStart = address.size();
    }
    std::string out(address.substr(0, restStart));
    const std::string_view rest = address.substr(restStart);
    const std::size_t q = rest.find('?');
    appendEncoded(out, rest.substr(0, q), encodedInPath);
    if (q != std::string_view::npos) {
        out += '?';
        appendEncoded(out, rest.substr(q + 1), encodedInQuery);
    }
    return out;
}

}  // namespace qm
