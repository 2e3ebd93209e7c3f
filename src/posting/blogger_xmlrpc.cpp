// Blogger through blogger.newPost to the Blogger endpoint: the request bytes of the oldest
// interface, kept exactly.
#include "posting/featured_image.h"
#include "posting/post_options.h"
#include "posting/post_texts.h"
#include "posting/publisher.h"

namespace qm {

namespace {

class BloggerXmlRpc final : public Publisher {
public:
    BloggerXmlRpc(HttpClient& http, const Endpoints& endpoints) : http_(http), endpoints_(endpoints) {}

    std::string service() const override { return "Blogger"; }
    std::string interface() const override { return "XML-RPC"; }
    std::string blogAddress(const ProjectSnapshot& a) const override { return a.url; }

    PublishOutcome publish(const PostToPublish& post, const ProjectSnapshot& a, std::stop_token stop) override
    {
        PublishOutcome o = outcome(a);
        o.blogName = endpoints_.bloggerDomain;
        const std::string content = postContent(post.address, post.fromFile, post.title, post.body, post.furl, false,
                                                post.linkRel, featuredImageTag(post));
        const bool publish = post.status == kStatusPublish;
        const std::string request =
            newPostRequest(endpoints_.appKey, std::to_string(a.bid), a.user, a.pass, content, publish);
        auto r = http_.POST(endpoints_.bloggerEndpoint, request, stop);
        judgeNewPostAnswer(r, http_.lastRequestSent(), o);
        o.status = publish ? kStatusPublish : kStatusDraft;
        return o;
    }

private:
    HttpClient& http_;
    Endpoints endpoints_;
};

}  // namespace

std::unique_ptr<Publisher> makeBloggerXmlRpcPublisher(HttpClient& http, const Endpoints& endpoints)
{
    return std::make_unique<BloggerXmlRpc>(http, endpoints);
}

}  // namespace qm
