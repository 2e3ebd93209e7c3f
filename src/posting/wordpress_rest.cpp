// WordPress through its REST interface (/wp-json/wp/v2/posts) with an application password:
// the interface of WordPress 5.6 and later, for hosts that block xmlrpc.php.
#include <optional>

#include <nlohmann/json.hpp>

#include "common/text.h"
#include "posting/featured_image.h"
#include "posting/post_template.h"
#include "posting/post_texts.h"
#include "posting/publisher.h"
#include "web/encode.h"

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
    friend void qm::judgeWordPressRestAnswer(const Result<HttpResponse>&, bool, PublishOutcome&);

    explicit WordPressRest(HttpClient& http) : http_(http) {}

    std::string service() const override { return "WordPress"; }
    std::string interface() const override { return "REST"; }
    std::string blogAddress(const ProjectSnapshot& a) const override { return a.wurl; }

    PublishOutcome publish(const PostToPublish& post, const ProjectSnapshot& a, std::stop_token stop) override
    {
        PublishOutcome o = outcome(a);
        json body = {
            {"title", post.title},
            {"content", postHeader(post.address, post.fromFile, post.title, post.furl, post.linkRel) + post.body},
            {"status", post.status},
        };
        if (json ids = categoryIds(a.cat); !ids.empty())
            body["categories"] = std::move(ids);
        if (json ids = tagIds(post.tags, a, o, stop); !ids.empty())
            body["tags"] = std::move(ids);
        std::string media = post.mediaId;
        if (media.empty() && post.image && !stop.stop_requested()) {
            media = upload(*post.image, post.title, a, o, stop);
            // Kept before the post names it, so that no later attempt uploads it again.
            if (!media.empty() && post.keepMediaId && !post.keepMediaId(media)) {
                o.result = PublishOutcome::Result::Failed;
                o.message = "The uploaded image cannot be recorded in the delivery journal; the post was not sent.";
                return o;
            }
        }
        if (const auto id = parseInt64(media); id && *id > 0)
            body["featured_media"] = *id;
        if (stop.stop_requested()) {
            judgeNoAnswer(Message(Code::Cancelled).text(), false, o);
            return o;
        }

        HttpRequest request = authorized(a, "POST");
        request.contentType = "application/json; charset=UTF-8";
        // Pages are bytes in whatever encoding they came in; JSON must be UTF-8.
        request.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
        request.hasBody = true;
        auto r = send(request, a, "/wp/v2/posts", stop);
        judge(r, http_.lastRequestSent(), o);
        o.status = post.status;
        return o;
    }

    Reconciliation findExisting(const std::string& address, std::int64_t, const ProjectSnapshot& a,
                                std::stop_token stop) override
    {
        Reconciliation found;
        HttpRequest request = authorized(a, "GET");
        auto r = send(request, a, "/wp/v2/posts", stop,
                      "search=" + formEncode(address) + "&status=any&context=edit&per_page=100");
        if (!r || !r->success()) {
            found.message = r ? r->statusLine : r.error();
            return found;
        }
        const json posts = json::parse(r->body, nullptr, false);
        if (!posts.is_array()) {
            found.message = notWhatWordPressSends(*r, Code::WordPressNotPostList).text();
            return found;
        }
        found.answer = Reconciliation::Answer::NotFound;
        for (const auto& p : posts) {
            if (!p.is_object() || !p.contains("content") || !p["content"].is_object())
                continue;
            const json& c = p["content"];
            const bool links =
                (c.contains("raw") && c["raw"].is_string() && contentLinks(c["raw"].get<std::string>(), address)) ||
                (c.contains("rendered") && c["rendered"].is_string() &&
                 contentLinks(c["rendered"].get<std::string>(), address));
            if (!links)
                continue;
            found.answer = Reconciliation::Answer::Found;
            if (const auto id = p.find("id"); id != p.end() && (id->is_number_integer() || id->is_number_unsigned()))
                found.postId = id->dump();
            if (const auto link = p.find("link"); link != p.end() && link->is_string())
                found.postUrl = link->get<std::string>();
            break;
        }
        return found;
    }

private:
    // Uploads the post's image to the media library: its id, or empty with a note saying why
    // the post goes without it.
    std::string upload(const FeaturedImage& image, const std::string& title, const ProjectSnapshot& a,
                       PublishOutcome& o, std::stop_token stop)
    {
        HttpRequest request = authorized(a, "POST");
        request.contentType = image.type;
        request.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + image.fileName + "\"");
        request.body = image.bytes;
        request.hasBody = true;
        auto r = send(request, a, "/wp/v2/media", stop, "alt_text=" + formEncode(decodeCharacterReferences(title)));
        const json answer = r ? salvage(r->body) : json();
        if (r && r->success())
            if (const auto id = idIn(answer))
                return std::to_string(*id);
        const std::string why = !r ? r.error()
                                : answer.is_object() && answer.value("message", json()).is_string()
                                    ? messageForLog(answer["message"].get<std::string>())
                                : r->success() ? std::string("the answer names no media item")
                                               : r->statusLine;
        o.notes.push_back("WordPress took no featured image (" + why + "); the post goes without it");
        return {};
    }

    // The blog's ids of the post's tags, made where the blog has none yet. WordPress answers a
    // tag it has with term_exists and its id; a user who may not make tags gets those that exist.
    // A tag left without an id stays off the post, and a note says why.
    json tagIds(const std::vector<std::string>& tags, const ProjectSnapshot& a, PublishOutcome& o, std::stop_token stop)
    {
        json ids = json::array();
        std::vector<std::string> missing;
        std::string why;
        for (const std::string& tag : tags) {
            if (stop.stop_requested())
                break;
            HttpRequest request = authorized(a, "POST");
            request.contentType = "application/json; charset=UTF-8";
            request.body = json{{"name", tag}}.dump(-1, ' ', false, json::error_handler_t::replace);
            request.hasBody = true;
            auto r = send(request, a, "/wp/v2/tags", stop);
            const json answer = r ? salvage(r->body) : json();
            std::optional<std::int64_t> id;
            if (r && r->success())
                id = idIn(answer);
            else if (answer.is_object() && answer.value("code", json()) == "term_exists" && answer.contains("data"))
                id = idIn(answer["data"], "term_id");
            else if (r && r->status == 403)
                id = existingTag(tag, a, stop);
            if (id) {
                ids.push_back(*id);
                continue;
            }
            missing.push_back(tag);
            if (why.empty())
                why = !r ? r.error()
                      : answer.is_object() && answer.value("message", json()).is_string()
                          ? messageForLog(answer["message"].get<std::string>())
                          : r->statusLine;
        }
        if (!missing.empty()) {
            std::string names;
            for (const auto& tag : missing)
                names += (names.empty() ? "\"" : ", \"") + tag + "\"";
            o.notes.push_back("WordPress made no tag " + names + " (" + why + "); the post goes without it");
        }
        return ids;
    }

    // The id of the blog's tag named `name` (in any case), when it has one. WordPress keeps an
    // "&" in a tag's name as "&amp;".
    std::optional<std::int64_t> existingTag(const std::string& name, const ProjectSnapshot& a, std::stop_token stop)
    {
        HttpRequest request = authorized(a, "GET");
        auto r = send(request, a, "/wp/v2/tags", stop, "search=" + formEncode(name) + "&per_page=100");
        const json list = r && r->success() ? salvage(r->body) : json();
        if (!list.is_array())
            return std::nullopt;
        for (const auto& t : list)
            if (t.is_object() && t.value("name", json()).is_string() &&
                toLowerAscii(replaceAll(t["name"].get<std::string>(), "&amp;", "&")) == toLowerAscii(name))
                return idIn(t);
        return std::nullopt;
    }

    static std::optional<std::int64_t> idIn(const json& object, const char* key = "id")
    {
        if (!object.is_object())
            return std::nullopt;
        const auto id = object.find(key);
        if (id == object.end() || !(id->is_number_integer() || id->is_number_unsigned()) ||
            id->get<std::int64_t>() <= 0)
            return std::nullopt;
        return id->get<std::int64_t>();
    }

    HttpRequest authorized(const ProjectSnapshot& a, const char* method) const
    {
        HttpRequest request;
        request.method = method;
        request.headers = {{"Accept", "application/json"}};
        request.basicUser = a.wuser;
        request.basicPassword = a.wpass;
        return request;
    }

    static std::string baseOf(const ProjectSnapshot& a)
    {
        std::string base = a.wurl;
        while (!base.empty() && base.back() == '/')
            base.pop_back();
        return base;
    }
    static std::string queryAddress(const ProjectSnapshot& a, const std::string& route, const std::string& query)
    {
        return baseOf(a) + "/?rest_route=" + route + (query.empty() ? "" : "&" + query);
    }

    // Sends `request` to a route of the blog's REST interface. Without pretty permalinks the
    // routes answer only in their query form; that form is tried only when the pretty address
    // proves missing, never after an answer that can stand for a post made.
    Result<HttpResponse> send(HttpRequest& request, const ProjectSnapshot& a, const std::string& route,
                              std::stop_token stop, const std::string& query = "")
    {
        request.address = baseOf(a) + "/wp-json" + route + (query.empty() ? "" : "?" + query);
        auto r = http_.request(request, stop);
        // A site without pretty permalinks answers them with its front page (200, no JSON at all:
        // a post is always answered 201), or a read with a redirect to it.
        const bool read = request.method == "GET";
        if (r && (routeMissing(*r) || (r->status == 200 && salvage(r->body).is_discarded()) ||
                  (read && r->status / 100 == 3))) {
            request.address = queryAddress(a, route, query);
            r = http_.request(request, stop);
        }
        return r;
    }

    static bool routeMissing(const HttpResponse& r)
    {
        if (r.status == 404)
            return true;
        if (r.success())
            return false;
        const json answer = json::parse(r.body, nullptr, false);
        return answer.is_object() && answer.value("code", json()).is_string() &&
               answer["code"].get<std::string>() == "rest_no_route";
    }

    // The JSON of an answer whose body may carry a warning or notice before it (common on hosts
    // that print PHP's warnings): the first object that parses from an opening brace on.
    static json salvage(const std::string& body)
    {
        json answer = json::parse(body, nullptr, false);
        if (!answer.is_discarded())
            return answer;
        std::size_t from = 0;
        for (int tries = 0; tries < 16; ++tries) {
            from = body.find('{', from);
            if (from == std::string::npos)
                break;
            answer = json::parse(std::string_view(body).substr(from), nullptr, false);
            if (answer.is_object())
                return answer;
            ++from;
        }
        return json(json::value_t::discarded);
    }

    // Which part of the answer was wrong, with its HTTP status, for a user who sees only the log.
    static Message notWhatWordPressSends(const HttpResponse& r, Code expected)
    {
        const std::string body = messageForLog(r.body, 200);
        // "HTTP/1.1 200 OK" says "200 OK"; the protocol version means nothing to a user.
        const auto space = r.statusLine.find(' ');
        const std::string status =
            space == std::string::npos ? std::to_string(r.status) : r.statusLine.substr(space + 1);
        return Message(expected, {status, body.empty() ? "(empty)" : body});
    }

    static void judge(const Result<HttpResponse>& r, bool sent, PublishOutcome& o)
    {
        using R = PublishOutcome::Result;
        if (!r) {
            judgeNoAnswer(r.error(), sent, o);
            return;
        }
        const json answer = r->success() ? salvage(r->body) : json::parse(r->body, nullptr, false);
        if (!r->success()) {
            o.message = r->statusLine;
            const bool wordpressError =
                answer.is_object() && answer.contains("message") && answer["message"].is_string();
            if (wordpressError)
                o.message = messageForLog(answer["message"].get<std::string>());
            else if (const std::string to = r->header("Location"); r->status / 100 == 3 && !to.empty())
                o.message += " (to " + to + ")";
            // REST takes an application password only; the login password is the usual mistake.
            if (r->status == 401) {
                o.said = Message(Code::WordPressRestLoginRefused, {o.message});
                o.message = o.said.text();
            }
            judgeErrorStatus(r->status, r->header("Retry-After"), o);
            // WordPress's own error answer says the post was refused, whatever the status.
            if (o.result == R::Uncertain && wordpressError)
                o.result = R::Fault;
            return;
        }
        if (!answer.is_object()) {
            o.result = R::Uncertain;
            o.said = notWhatWordPressSends(*r, Code::WordPressNotNewPost);
            o.message = o.said.text();
            return;
        }
        // WordPress numbers its posts from 1.
        const auto id = answer.find("id");
        if (id == answer.end() || !id->is_number_unsigned() || id->get<std::uint64_t>() == 0) {
            o.result = R::Uncertain;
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

void judgeWordPressRestAnswer(const Result<HttpResponse>& answer, bool sent, PublishOutcome& o)
{
    WordPressRest::judge(answer, sent, o);
}

std::unique_ptr<Publisher> makeWordPressRestPublisher(HttpClient& http, const Endpoints&)
{
    return std::make_unique<WordPressRest>(http);
}

}  // namespace qm
