#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "project/blog.h"
#include "project/settings.h"
#include "web/http_client.h"

namespace qm {

struct PreviewPost {
    std::string title;
    std::string body;
    std::string content;             // escaped, as it would be sent to Blogger
    std::vector<std::string> notes;  // log lines composing wrote (e.g. a missing description)
};

// Fetches one address and composes the post that would be published with these settings,
// publishing and stamping nothing.
Result<PreviewPost> previewPost(HttpClient& http, const ProgramSettings& settings, const ProjectSnapshot& snapshot,
                                const std::string& address, std::uint32_t seed);

}  // namespace qm
