#include "posting/preview.h"

#include "common/log.h"
#include "common/random.h"
#include "posting/compose.h"
#include "posting/post_texts.h"
#include "posting/worker.h"

namespace qm {

Result<PreviewPost> previewPost(HttpClient& http, const ProgramSettings& settings, const ProjectSnapshot& snapshot,
                                const std::string& address, std::uint32_t seed)
{
    std::string page;
    std::string fetched = address;
    const bool fromFile = !isWebAddress(address);
    if (fromFile) {
        page = readLocalPage(address, HttpClient::kDefaultMaxPageBytes);
        if (page.empty())
            return fail("The file is empty or cannot be read: " + address);
    } else {
        fetched = fetchAddress(address);
        auto r = http.GET(fetched);
        if (!r)
            return fail(r.error());
        page = std::move(r.value());
        if (page.empty())
            return fail("The page is empty: " + fetched);
    }
    auto sink = std::make_shared<MemoryLogSink>();
    Log log(sink);
    TjsHTMLParser hpass;
    Random15 random(seed);
    const ComposedPost post =
        composePost(hpass, page, fetched, settings.body, settings.dostrip, snapshot.sig, random, log);
    PreviewPost out;
    out.title = post.title;
    out.body = post.body;
    out.content = postContent(fetched, fromFile, post.title, post.body, snapshot.furl);
    out.notes = sink->messages();
    return out;
}

}  // namespace qm
