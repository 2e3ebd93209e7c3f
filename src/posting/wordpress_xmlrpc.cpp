// WordPress through its own xmlrpc.php: blogger.newPost, then mt.setPostCategories with the new
// post's id when the account lists categories. The request bytes of the oldest interface, kept
// exactly.
#include "posting/html_to_text.h"
#include "posting/post_texts.h"
#include "posting/publisher.h"

namespace qm {

namespace {

class WordPressXmlRpc final : public Publisher {
public:
    WordPressXmlRpc(HttpClient& http, const Endpoints& endpoints) : http_(http), endpoints_(endpoints) {}

    std::string service() const override { return "WordPress"; }
    std::string interface() const override { return "XML-RPC"; }
    bool ready(const ProjectSnapshot& a) const override { return !a.wurl.empty() && a.pw; }
    std::string blogAddress(const ProjectSnapshot& a) const override { return a.wurl; }

    PublishOutcome publish(const PostToPublish& post, const ProjectSnapshot& a, std::stop_token stop) override
    {
        PublishOutcome o = outcome(a);
        // WordPress takes the title only from a <title> element in the content.
        const std::string content =
            postContent(post.address, post.fromFile, post.title, post.body, post.furl, /*withTitleElement=*/true);
        const std::string request = newPostRequest(endpoints_.appKey, "123456", a.wuser, a.wpass, content);
        const std::string xmlrpc = wordpressXmlRpcAddress(a.wurl);
        auto r = http_.POST(xmlrpc, request, stop);
        judgeNewPostAnswer(r, o);
        if (!o.posted() || a.cat.empty())
            return o;
        const std::int32_t postId = readPostId(htmlToText(*r));
        if (postId == 0)
            return o;
        // The categories are a second request whose answer is not examined: the post is there.
        auto cr = http_.POST(xmlrpc, setPostCategoriesRequest(postId, a.wuser, a.wpass, splitCategories(a.cat)), stop);
        (void)cr;
        return o;
    }

private:
    HttpClient& http_;
    Endpoints endpoints_;
};

}  // namespace

std::unique_ptr<Publisher> makeWordPressXmlRpcPublisher(HttpClient& http, const Endpoints& endpoints)
{
    return std::make_unique<WordPressXmlRpc>(http, endpoints);
}

}  // namespace qm
