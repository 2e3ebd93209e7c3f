// WordPress through its own xmlrpc.php: blogger.newPost, then mt.setPostCategories with the new
// post's id when the account lists categories. The request bytes of the oldest interface, kept
// exactly.
#include "posting/featured_image.h"
#include "posting/html_to_text.h"
#include "posting/post_options.h"
#include "posting/post_texts.h"
#include "posting/publisher.h"

namespace qm {

namespace {

class WordPressXmlRpc final : public Publisher {
public:
    WordPressXmlRpc(HttpClient& http, const Endpoints& endpoints) : http_(http), endpoints_(endpoints) {}

    std::string service() const override { return "WordPress"; }
    std::string interface() const override { return "XML-RPC"; }
    std::string blogAddress(const ProjectSnapshot& a) const override { return a.wurl; }

    PublishOutcome publish(const PostToPublish& post, const ProjectSnapshot& a, std::stop_token stop) override
    {
        PublishOutcome o = outcome(a);
        // WordPress takes the title only from a <title> element in the content.
        const std::string content = postContent(post.address, post.fromFile, post.title, post.body, post.furl,
                                                /*withTitleElement=*/true, post.linkRel, featuredImageTag(post));
        // blogger.newPost knows published and draft only: a post for review is kept as a draft.
        const bool publish = post.status == kStatusPublish;
        const std::string request = newPostRequest(endpoints_.appKey, "123456", a.wuser, a.wpass, content, publish);
        const std::string xmlrpc = wordpressXmlRpcAddress(a.wurl);
        auto r = http_.POST(xmlrpc, request, stop);
        judgeNewPostAnswer(r, http_.lastRequestSent(), o);
        o.status = publish ? kStatusPublish : kStatusDraft;
        // A 401 comes from a login in front of xmlrpc.php (or a plugin): the account's user
        // name and password are what it asks for.
        if (o.httpStatus == 401) {
            o.said = Message(Code::WordPressXmlRpcLoginRefused, {o.message});
            o.message = o.said.text();
        }
        if (!o.posted() || (a.cat.empty() && post.tags.empty()))
            return o;
        const std::int32_t postId = readPostId(htmlToText(*r));
        if (postId == 0)
            return o;
        if (!post.tags.empty()) {
            // The tags go with wp.editPost, which changes only what it is given; WordPress makes
            // the tags it lacks when the user may. The post is there whatever the answer.
            auto tr = http_.POST(xmlrpc, tagsRequest(postId, a, post.tags), stop);
            const std::string why = !tr ? tr.error() : xmlRpcFaultString(*tr);
            if (!why.empty())
                o.notes.push_back("WordPress took no tags for the post (" + messageForLog(why) +
                                  "); the post goes without them");
        }
        if (a.cat.empty())
            return o;
        // The categories are a second request whose answer is not examined: the post is there.
        auto cr = http_.POST(xmlrpc, setPostCategoriesRequest(postId, a.wuser, a.wpass, splitCategories(a.cat)), stop);
        (void)cr;
        return o;
    }

    Reconciliation findExisting(const std::string& address, std::int64_t, const ProjectSnapshot& a,
                                std::stop_token stop) override
    {
        Reconciliation found;
        auto r = http_.POST(wordpressXmlRpcAddress(a.wurl), recentPostsRequest(a), stop);
        if (!r) {
            found.message = r.error();
            return found;
        }
        const std::string& text = *r;
        if (text.find("<fault>") != std::string::npos || text.find("<methodResponse") == std::string::npos) {
            found.message = text.find("<fault>") != std::string::npos ? xmlRpcFaultString(text)
                                                                      : "The answer is no XML-RPC answer.";
            return found;
        }
        found.answer = Reconciliation::Answer::NotFound;
        // One struct per post; the content comes escaped, as it was sent.
        for (std::size_t at = text.find("<struct>"); at != std::string::npos; at = text.find("<struct>", at + 1)) {
            const std::size_t end = text.find("</struct>", at);
            const std::string_view post = std::string_view(text).substr(at, end == std::string::npos ? end : end - at);
            if (!contentLinks(post, address))
                continue;
            found.answer = Reconciliation::Answer::Found;
            found.postId = memberValue(post, "post_id");
            found.postUrl = memberValue(post, "link");
            break;
        }
        return found;
    }

private:
    // wp.editPost naming the post's tags, by name.
    static std::string tagsRequest(std::int32_t postId, const ProjectSnapshot& a, const std::vector<std::string>& tags)
    {
        std::string r = "<?xml version=\"1.0\"?>\n<methodCall>\n<methodName>wp.editPost</methodName>\n<params>\n";
        r += "<param><value><string>1</string></value></param>\n";
        r += "<param><value><string>" + xmlEscape(a.wuser) + "</string></value></param>\n";
        r += "<param><value><string>" + xmlEscape(a.wpass) + "</string></value></param>\n";
        r += "<param><value><int>" + std::to_string(postId) + "</int></value></param>\n";
        r += "<param><value><struct><member><name>terms_names</name><value><struct><member><name>post_tag</name>"
             "<value><array><data>";
        for (const auto& tag : tags)
            r += "<value><string>" + xmlEscape(tag) + "</string></value>";
        r += "</data></array></value></member></struct></value></member></struct></value></param>\n";
        r += "</params>\n</methodCall>\n";
        return r;
    }

    // wp.getPosts for the blog's latest posts of any status, with their content and address.
    static std::string recentPostsRequest(const ProjectSnapshot& a)
    {
        std::string r = "<?xml version=\"1.0\"?>\n<methodCall>\n<methodName>wp.getPosts</methodName>\n<params>\n";
        r += "<param><value><string>1</string></value></param>\n";
        r += "<param><value><string>" + xmlEscape(a.wuser) + "</string></value></param>\n";
        r += "<param><value><string>" + xmlEscape(a.wpass) + "</string></value></param>\n";
        r += "<param><value><struct><member><name>number</name><value><int>100</int></value></member>"
             "<member><name>post_status</name><value><string>any</string></value></member></struct></value></param>\n";
        r += "<param><value><array><data><value><string>post_id</string></value><value><string>post_content"
             "</string></value><value><string>link</string></value></data></array></value></param>\n";
        r += "</params>\n</methodCall>\n";
        return r;
    }

    // The text of a struct member's value ("<name>n</name><value><string>v</string></value>").
    static std::string memberValue(std::string_view post, const std::string& name)
    {
        const std::size_t at = post.find("<name>" + name + "</name>");
        if (at == std::string_view::npos)
            return {};
        std::size_t from = post.find("<value>", at);
        const std::size_t to = post.find("</value>", from);
        if (from == std::string_view::npos || to == std::string_view::npos)
            return {};
        std::string_view v = post.substr(from + 7, to - from - 7);
        if (const auto open = v.find('>'); !v.empty() && v.front() == '<' && open != std::string_view::npos) {
            v.remove_prefix(open + 1);
            if (const auto close = v.rfind("</"); close != std::string_view::npos)
                v = v.substr(0, close);
        }
        return htmlToText(std::string(v));
    }

    HttpClient& http_;
    Endpoints endpoints_;
};

}  // namespace

std::unique_ptr<Publisher> makeWordPressXmlRpcPublisher(HttpClient& http, const Endpoints& endpoints)
{
    return std::make_unique<WordPressXmlRpc>(http, endpoints);
}

}  // namespace qm
