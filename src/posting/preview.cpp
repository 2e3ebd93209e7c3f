#include "posting/preview.h"

#include "common/log.h"
#include "common/random.h"
#include "common/timetext.h"
#include "posting/compose.h"
#include "posting/page_wishes.h"
#include "posting/post_options.h"
#include "project/ledger.h"
#include "posting/post_texts.h"
#include "posting/worker.h"

namespace qm {

Result<PreviewPost> previewPost(HttpClient& http, const ProgramSettings& settings, const ProjectSnapshot& snapshot,
                                const std::string& address, std::uint32_t seed)
{
    std::string page;
    std::string fetched = address;
    std::vector<std::string> robotsHeaders;
    const bool fromFile = !isWebAddress(address);
    if (fromFile) {
        page = readLocalPage(address, HttpClient::kDefaultMaxPageBytes);
        if (page.empty())
            return fail(Code::FileEmptyOrUnreadable, {address});
    } else {
        fetched = fetchAddress(address);
        auto r = http.fetch(fetched, FetchOptions{});
        if (!r)
            return fail(r.failure());
        if (!r->success())
            return statusFailure(r->status, r->statusLine);
        robotsHeaders = robotsHeaderValues(r->headers);
        page = std::move(r->body);
        if (page.empty())
            return fail(Code::PageEmpty, {fetched});
    }
    auto sink = std::make_shared<MemoryLogSink>();
    Log log(sink);
    TjsHTMLParser hpass;
    Random15 random(seed);
    std::optional<std::size_t> snippetLimit;
    if (postFlag(snapshot.options, option::kRobots)) {
        const PageWishes wishes = readPageWishes(page, robotsHeaders);
        if (wishes.noindex)
            log.addLogLine(std::string(" This page would not be posted: ") + kNotIndexedReason);
        snippetLimit = wishes.snippetLimit;
    }
    ComposedPost post = composePost(hpass, page, fetched, settings.body, settings.dostrip, snapshot.sig, random, log,
                                    snippetLimit);
    applyPostOptions(post, snapshot.options, page, fromFile ? snapshot.furl : fetched, snapshot.sig,
                     visitDateText().substr(0, 10));
    PreviewPost out;
    out.title = post.title;
    out.body = post.body;
    out.content = postContent(fetched, fromFile, post.title, post.body, snapshot.furl, false,
                              postLinkRel(snapshot.options));
    out.notes = sink->messages();
    return out;
}

}  // namespace qm
