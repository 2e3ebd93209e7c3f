// WordPress through its REST interface (/wp-json/wp/v2/posts) with an application password:
// the interface of WordPress 5.6 and later, for hosts that block xmlrpc.php.
#include <nlohmann/json.hpp>

#include "common/text.h"
#include "posting/post_texts.h"
#include "posting/publisher.h"

namespace qm {

namespace {

using json = nlohmann::json;

// Categories are ids for WordPress; a piece that is no id cannot name one and is left out.
json categoryIds(const std::string& cat)
{
    json ids = json::array();
    for (const auto& piece : splitCategories(cat))
        if (const auto id = parseInt32(piece); id && *id > 0)
            ids.push_back(*id);
    return ids;
}

class WordPressRest final : public Publisher {
public:
    explicit WordPressRest(HttpClient& http) : http_(http) {}

    std::string service() const override { return "WordPress"; }
    std::string interface() const override { return "REST"; }
    bool ready(const ProjectSnapshot& a) const override { return !a.wurl.empty() && a.pw; }
    std::string blogAddress(const ProjectSnapshot& a) const override { return a.wurl; }

    PublishOutcome publish(const PostToPublish& post, const ProjectSnapshot& a, std::stop_token stop) override
    {
        PublishOutcome o = outcome(a);
        json body = {
            {"title", post.title},
            {"content", postHeader(post.address, post.fromFile, post.title, post.furl) + post.body},
            {"status", "publish"},
        };
        if (json ids = categoryIds(a.cat); !ids.empty())
            body["categories"] = std::move(ids);

        HttpRequest request;
        request.method = "POST";
        request.headers = {{"Accept", "application/json"}};
        request.contentType = "application/json; charset=UTF-8";
        // Pages are bytes in whatever encoding they came in; JSON must be UTF-8.
        request.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
        request.hasBody = true;
        request.basicUser = a.wuser;
        request.basicPassword = a.wpass;

        std::string base = a.wurl;
        while (!base.empty() && base.back() == '/')
            base.pop_back();
        request.address = base + "/wp-json/wp/v2/posts";
        auto r = http_.request(request, stop);
        // Without pretty permalinks the REST routes answer only in their query form; the pretty
        // address then gives a 404 or the blog's front page.
        if (r && (r->status == 404 || !json::accept(r->body))) {
            request.address = base + "/?rest_route=/wp/v2/posts";
            r = http_.request(request, stop);
        }
        judge(r, o);
        return o;
    }

private:
    static void judge(const Result<HttpResponse>& r, PublishOutcome& o)
    {
        using R = PublishOutcome::Result;
        if (!r) {
            o.result = R::Failed;
            o.message = r.error();
            return;
        }
        const json answer = json::parse(r->body, nullptr, /*allow_exceptions=*/false);
        if (!r->success()) {
            o.result = R::Fault;
            o.message = r->statusLine;
            if (answer.is_object() && answer.contains("message") && answer["message"].is_string())
                o.message = messageForLog(answer["message"].get<std::string>());
            else if (const std::string to = r->header("Location"); r->status / 100 == 3 && !to.empty())
                o.message += " (to " + to + ")";
            return;
        }
        if (!answer.is_object()) {
            o.result = R::Failed;
            o.message = "The answer is no WordPress answer: " + messageForLog(r->body, 200);
            return;
        }
        const auto id = answer.find("id");
        if (id == answer.end() || !(id->is_number_integer() || id->is_number_unsigned())) {
            o.result = R::Failed;
            o.message = "The answer names no new post.";
            return;
        }
        o.result = R::Posted;
        o.postId = id->dump();
        if (const auto link = answer.find("link"); link != answer.end() && link->is_string())
            o.postUrl = link->get<std::string>();
    }

    HttpClient& http_;
};

}  // namespace

std::unique_ptr<Publisher> makeWordPressRestPublisher(HttpClient& http, const Endpoints&)
{
    return std::make_unique<WordPressRest>(http);
}

}  // namespace qm
