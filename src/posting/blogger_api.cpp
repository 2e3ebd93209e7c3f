// Blogger through its JSON interface (API v3) with an OAuth 2.0 access token: the only way
// Blogger takes posts today, for accounts the user has connected.
#include <algorithm>
#include <ctime>

#include <nlohmann/json.hpp>

#include "posting/blogger_oauth.h"
#include "posting/featured_image.h"
#include "posting/post_options.h"
#include "posting/post_texts.h"
#include "posting/publisher.h"
#include "web/encode.h"

namespace qm {

namespace {

using json = nlohmann::json;

class BloggerApi final : public Publisher {
public:
    BloggerApi(HttpClient& http, const ProgramSettings& settings) : http_(http), settings_(settings) {}

    std::string service() const override { return "Blogger"; }
    std::string interface() const override { return "API v3"; }
    std::string blogAddress(const ProjectSnapshot& a) const override { return a.url; }

    PublishOutcome publish(const PostToPublish& post, const ProjectSnapshot& a, std::stop_token stop) override
    {
        using R = PublishOutcome::Result;
        PublishOutcome o = outcome(a);
        o.blogName = settings_.endpoints.bloggerDomain;
        const std::string blogId = std::to_string(a.bid);
        json body = {
            {"kind", "blogger#post"},
            {"blog", {{"id", blogId}}},
            {"title", post.title},
            {"content", featuredImageTag(post) +
                            postHeader(post.address, post.fromFile, post.title, post.furl, post.linkRel) + post.body},
        };
        if (!post.tags.empty())
            body["labels"] = post.tags;
        HttpRequest request;
        request.method = "POST";
        request.address = settings_.endpoints.bloggerApiBase + "/blogs/" + blogId + "/posts/";
        // Blogger keeps drafts but has no review state: a post for review stays a draft.
        const bool publish = post.status == kStatusPublish;
        if (!publish)
            request.address += "?isDraft=true";
        o.status = publish ? kStatusPublish : kStatusDraft;
        request.contentType = "application/json; charset=UTF-8";
        request.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
        request.hasBody = true;

        Result<HttpResponse> r = fail("");
        // An access token the server no longer takes is renewed once, then the post is sent again.
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto token = bloggerAccessToken(http_, settings_, a, attempt > 0, stop);
            if (!token) {
                o.result = R::Failed;
                o.message = token.error();
                return o;
            }
            request.headers = {{"Accept", "application/json"}, {"Authorization", "Bearer " + *token}};
            r = http_.request(request, stop);
            if (!r || r->status != 401)
                break;
        }
        judgeBloggerApiAnswer(r, http_.lastRequestSent(), o);
        return o;
    }

    // Decides by content: the first listed post whose body links to the address counts as Found. A
    // failure to get or read the list returns before answer is set, with the reason in message.
    Reconciliation findExisting(const std::string& address, std::int64_t since, const ProjectSnapshot& a,
                                std::stop_token stop) override
    {
        Reconciliation found;
        HttpRequest request;
        // Bodies must be fetched because the match reads them, and drafts are listed because
        // publish can create them.
        request.address = settings_.endpoints.bloggerApiBase + "/blogs/" + std::to_string(a.bid) +
                          "/posts?fetchBodies=true&maxResults=100&status=live&status=draft&status=scheduled";
        // The search window opens an hour before since: 7200 asks for posts from
        // 1970-01-01T01:00:00Z.
        if (since > 0)
            request.address += "&startDate=" + formEncode(rfc3339(since - 3600));
        auto token = bloggerAccessToken(http_, settings_, a, false, stop);
        if (!token) {
            found.message = token.error();
            return found;
        }
        request.headers = {{"Accept", "application/json"}, {"Authorization", "Bearer " + *token}};
        auto r = http_.request(request, stop);
        if (!r || !r->success()) {
            found.message = r ? r->statusLine : r.error();
            return found;
        }
        const json answer = json::parse(r->body, nullptr, false);
        if (!answer.is_object()) {
            found.message = "The answer is no Blogger answer: " + messageForLog(r->body, 200);
            return found;
        }
        // From here the reply is a readable object, so no match means NotFound; a reply without
        // items counts as an empty list.
        found.answer = Reconciliation::Answer::NotFound;
        const auto items = answer.find("items");
        if (items == answer.end() || !items->is_array())
            return found;
        for (const auto& p : *items) {
            if (!p.is_object() || !p.contains("content") || !p["content"].is_string() ||
                !contentLinks(p["content"].get<std::string>(), address))
                continue;
            found.answer = Reconciliation::Answer::Found;
            if (p.contains("id") && p["id"].is_string())
                found.postId = p["id"].get<std::string>();
            if (p.contains("url") && p["url"].is_string())
                found.postUrl = p["url"].get<std::string>();
            break;
        }
        return found;
    }

private:
    // "2026-12-15T07:30:00Z" for seconds since the epoch.
    static std::string rfc3339(std::int64_t seconds)
    {
        // Negative times become 0, so a since of 1800, which arrives here as -1800, asks from the
        // epoch itself.
        const std::time_t t = static_cast<std::time_t>(std::max<std::int64_t>(seconds, 0));
        std::tm tm{};
        gmtime_r(&t, &tm);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
        return text;
    }

    HttpClient& http_;
    ProgramSettings settings_;
};

}  // namespace

// Sorts the reply into o: no reply goes to judgeNoAnswer with the sent flag, an error status goes
// to judgeErrorStatus, and a success counts as Posted when it carries a non-empty string id.
void judgeBloggerApiAnswer(const Result<HttpResponse>& r, bool sent, PublishOutcome& o)
{
    using R = PublishOutcome::Result;
    if (!r) {
        judgeNoAnswer(r.error(), sent, o);
        return;
    }
    // With exceptions off, a body that is not JSON parses to a discarded value, for which
    // is_object is false, so an HTML error page leaves the status line as the message.
    const json answer = json::parse(r->body, nullptr, false);
    if (!r->success()) {
        judgeErrorStatus(r->status, r->header("Retry-After"), o);
        o.message = r->statusLine;
        if (answer.is_object() && answer.contains("error") && answer["error"].is_object()) {
            const json& e = answer["error"];
            if (e.contains("message") && e["message"].is_string())
                o.message = messageForLog(e["message"].get<std::string>());
            // The service's own error answer says the post was refused, whatever the status.
            if (o.result == R::Uncertain)
                o.result = R::Fault;
        }
        if (r->status == 401)
            o.message += " " + std::string(kBloggerConnectAgain);
        return;
    }
    // A success status without an id proves neither a post nor a refusal, so the result is
    // Uncertain.
    if (!answer.is_object() || !answer.contains("id") || !answer["id"].is_string() ||
        answer["id"].get_ref<const std::string&>().empty()) {
        o.result = R::Uncertain;
        o.message = answer.is_object() ? "The answer names no new post."
                                       : "The answer is no Blogger answer: " + messageForLog(r->body, 200);
        return;
    }
    o.result = R::Posted;
    o.postId = answer["id"].get<std::string>();
    if (answer.contains("url") && answer["url"].is_string())
        o.postUrl = answer["url"].get<std::string>();
}

std::unique_ptr<Publisher> makeBloggerApiPublisher(HttpClient& http, const ProgramSettings& settings)
{
    return std::make_unique<BloggerApi>(http, settings);
}

}  // namespace qm
