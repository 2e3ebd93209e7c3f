#include "posting/featured_image.h"

#include "common/text.h"
#include "posting/post_template.h"
#include "posting/post_texts.h"
#include "web/url.h"

namespace qm {

namespace {

bool startsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

std::string_view extensionOf(std::string_view type)
{
    if (type == "image/png")
        return ".png";
    if (type == "image/jpeg")
        return ".jpg";
    if (type == "image/gif")
        return ".gif";
    return ".webp";
}

}  // namespace

std::string_view imageTypeOf(std::string_view bytes)
{
    using namespace std::string_view_literals;
    if (startsWith(bytes, "\x89PNG\r\n\x1a\n"sv))
        return "image/png";
    if (startsWith(bytes, "\xFF\xD8\xFF"sv))
        return "image/jpeg";
    if (startsWith(bytes, "GIF87a"sv) || startsWith(bytes, "GIF89a"sv))
        return "image/gif";
    if (bytes.size() >= 12 && startsWith(bytes, "RIFF"sv) && bytes.substr(8, 4) == "WEBP"sv)
        return "image/webp";
    return {};
}

std::string imageFileName(std::string_view address, std::string_view type)
{
    const Url url = splitUrl(address);
    std::string_view segment = url.path;
    if (const auto slash = segment.rfind('/'); slash != std::string_view::npos)
        segment.remove_prefix(slash + 1);
    // The page's own extension goes: the bytes say what the image is.
    if (const auto dot = segment.rfind('.'); dot != std::string_view::npos && dot > 0)
        segment = segment.substr(0, dot);
    std::string name;
    for (const char ch : segment.substr(0, 64)) {
        const bool plain =
            (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '_';
        name += plain ? ch : '-';
    }
    while (!name.empty() && name.front() == '-')
        name.erase(0, 1);
    if (name.empty())
        name = "image";
    return name + std::string(extensionOf(type));
}

Result<FeaturedImage> fetchFeaturedImage(HttpClient& http, const std::string& address, std::size_t maxBytes,
                                         std::stop_token stop)
{
    const std::string scheme = toLowerAscii(splitUrl(address).scheme);
    if (scheme != "http" && scheme != "https")
        return fail(Code::ImageNotHttp);
    FetchOptions options;
    options.maxRedirects = kImageRedirects;
    options.maxBytes = maxBytes;
    auto r = http.fetch(address, options, stop);
    if (!r)
        return pageTooLarge(r.failure(), maxBytes)
                   ? fail(Code::ImageTooLarge, {std::to_string(maxBytes / 1024)})
                   : fail(r.failure());
    if (!r->success())
        return r->statusLine.empty() ? fail(Code::NoStatusLine) : statusFailure(r->status, r->statusLine);
    const std::string_view type = imageTypeOf(r->body);
    if (type.empty())
        return fail(Code::ImageUnknownType);
    FeaturedImage image;
    image.address = address;
    image.type = std::string(type);
    image.fileName = imageFileName(address, type);
    image.bytes = std::move(r->body);
    return image;
}

std::string featuredImageTag(const PostToPublish& post)
{
    if (!post.image)
        return {};
    return "<img src=\"" + xmlEscape(post.image->address) + "\" alt=\"" +
           xmlEscape(decodeCharacterReferences(post.title)) + "\">";
}

}  // namespace qm
