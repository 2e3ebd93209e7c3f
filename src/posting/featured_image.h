#pragma once

#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>

#include "common/result.h"
#include "posting/publisher.h"
#include "web/http_client.h"

namespace qm {

// Redirects an image fetch follows, as many as a page fetch.
inline constexpr int kImageRedirects = 5;

// The type of an image by its first bytes (PNG, JPEG, GIF, WebP); empty for anything else.
std::string_view imageTypeOf(std::string_view bytes);

// A file name for the image at `address` that any blog takes: the last segment of its path
// with every byte but letters, digits, "-" and "_" made "-", at most 64 bytes, and the
// extension of `type`; "image" when nothing is left.
std::string imageFileName(std::string_view address, std::string_view type);

// Fetches the image at `address` with the client's settings (its user agent and time limits),
// following at most kImageRedirects redirects, to http and https only. The transfer stops once
// the body passes `maxBytes`. Fails, saying why, for an address that is no http or https one,
// an error status, a body over the cap, and bytes that are no PNG, JPEG, GIF or WebP image
// (whatever the Content-Type says).
Result<FeaturedImage> fetchFeaturedImage(HttpClient& http, const std::string& address, std::size_t maxBytes,
                                         std::stop_token stop);

// The image at the top of a post for a service without a field for one: an <img> with the
// image's address and the post's title as its text, both escaped; empty without an image.
std::string featuredImageTag(const PostToPublish& post);

}  // namespace qm
