// Ghost through its Admin API: one post per page (title, HTML, status, tags, the page as its
// canonical address), signed in with a short-lived token made from the site's Admin API key.
#include <algorithm>
#include <ctime>

#include <nlohmann/json.hpp>
#include <sodium.h>

#include "common/text.h"
#include "posting/blogger_oauth.h"
#include "posting/featured_image.h"
#include "posting/post_options.h"
#include "posting/post_texts.h"
#include "posting/publisher.h"
#include "posting/services.h"
#include "web/encode.h"

namespace qm {

namespace {

using json = nlohmann::json;

constexpr const char* kService = "Ghost";
// Ghost takes tokens that live at most five minutes.
constexpr std::int64_t kTokenLifeSeconds = 300;

std::string baseOf(const ProjectSnapshot& a)
{
    std::string base = a.field(kService, "url");
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

struct AdminKey {
    std::string id;
    std::string secret;  // the decoded bytes
};

// The key "id:secret" with its hex secret decoded, or why it is no Admin API key.
Result<AdminKey> parseAdminKey(const std::string& key)
{
    const auto colon = key.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == key.size())
        return fail(Code::GhostKeyNoColon);
    const std::string hex = key.substr(colon + 1);
    std::string secret(hex.size() / 2, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    if (hex.size() % 2 != 0 ||
        sodium_hex2bin(reinterpret_cast<unsigned char*>(secret.data()), secret.size(), hex.data(), hex.size(), nullptr,
                       &length, &end) != 0 ||
        end != hex.data() + hex.size())
        return fail(Code::GhostKeyNotHex);
    secret.resize(length);
    return AdminKey{key.substr(0, colon), std::move(secret)};
}

// The Admin API's token: HS256 over the key id, valid from `now` for five minutes, for "/admin/".
std::string adminToken(const AdminKey& key, std::int64_t now)
{
    const json header = {{"alg", "HS256"}, {"typ", "JWT"}, {"kid", key.id}};
    // Times are in Unix seconds: made at 1000, the token runs out at 1300.
    const json payload = {{"iat", now}, {"exp", now + kTokenLifeSeconds}, {"aud", "/admin/"}};
    // The signature covers these exact encoded characters, so the same string is both hashed and
    // sent; dumping the JSON a second time for either use would risk a mismatch.
    const std::string signedPart = base64Url(header.dump()) + "." + base64Url(payload.dump());
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    // The init, update and final calls accept a key of any length, while libsodium's one-call form
    // expects a key of fixed size.
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.secret.data()), key.secret.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size());
    crypto_auth_hmacsha256_final(&state, mac);
    return signedPart + "." + base64Url({reinterpret_cast<const char*>(mac), sizeof mac});
}

bool isWebAddress(const std::string& address) { return toLowerAscii(address.substr(0, 4)) == "http"; }

// Ghost's error answer: {"errors": [{"message": ..., "context": ...}]}; the first one's words.
std::string ghostError(const json& answer)
{
    // Also takes the discarded value of a failed parse, which is no object and gives an empty
    // text. contains() has to come before [] because reading a missing key of a const json is
    // undefined.
    if (!answer.is_object() || !answer.contains("errors") || !answer["errors"].is_array() || answer["errors"].empty())
        return {};
    const json& e = answer["errors"][0];
    std::string text;
    // Joins the parts that are non-empty strings: "Validation error" and "Title is too long"
    // become "Validation error: Title is too long", and either one alone stands without the colon.
    for (const char* part : {"message", "context"})
        if (e.is_object() && e.contains(part) && e[part].is_string() && !e[part].get<std::string>().empty())
            text += (text.empty() ? "" : ": ") + e[part].get<std::string>();
    return messageForLog(text);
}

// The first post of a {"posts": [...]} answer.
const json* firstPost(const json& answer)
{
    // The returned pointer points into the answer and is valid only as long as that json lives. An
    // empty list, a first entry that is no object and an unparsed body all give nullptr.
    if (!answer.is_object() || !answer.contains("posts") || !answer["posts"].is_array() || answer["posts"].empty() ||
        !answer["posts"][0].is_object())
        return nullptr;
    return &answer["posts"][0];
}

// A missing or non-string member leaves its output untouched, so callers pass in empty strings and
// test for those afterwards.
void readPost(const json& post, std::string& id, std::string& url)
{
    if (post.contains("id") && post["id"].is_string())
        id = post["id"].get<std::string>();
    if (post.contains("url") && post["url"].is_string())
        url = post["url"].get<std::string>();
}

class Ghost final : public Publisher {
public:
    // Lets the free function reach the private judge(). The qualified name works only because the
    // function is already declared in namespace qm, outside this unnamed namespace.
    friend void qm::judgeGhostAnswer(const Result<HttpResponse>&, bool, PublishOutcome&);

    explicit Ghost(HttpClient& http) : http_(http) {}

    std::string service() const override { return kService; }
    std::string interface() const override { return "Admin API"; }
    std::string blogAddress(const ProjectSnapshot& a) const override { return baseOf(a); }

    PublishOutcome publish(const PostToPublish& post, const ProjectSnapshot& a, std::stop_token stop) override
    {
        PublishOutcome o = outcome(a);
        const ServiceDescriptor& ghost = *findService(kService);
        // The project's status option, when set, wins over the account's; Ghost has no review
        // state, so a post for review stays a draft.
        const bool draft = post.status != kStatusPublish || ghost.value(a, *ghost.field("status")) == "draft";
        o.status = draft ? kStatusDraft : kStatusPublish;
        json entry = {
            {"title", post.title},
            {"html", post.body},
            {"status", draft ? "draft" : "published"},
            {"tags", json::array()},
        };
        std::vector<std::string> tags = splitFieldList(a.field(kService, "tags"));
        // The post's own tags after the account's, each name once whatever its case.
        for (const std::string& tag : post.tags)
            if (std::none_of(tags.begin(), tags.end(),
                             [&](const std::string& t) { return toLowerAscii(t) == toLowerAscii(tag); }))
                tags.push_back(tag);
        for (const std::string& tag : tags)
            entry["tags"].push_back({{"name", tag}});
        if (const std::string page = post.fromFile ? post.furl : post.address; isWebAddress(page))
            entry["canonical_url"] = page;
        // Ghost shows an image by its address: the page's own, checked to be one.
        if (post.image)
            entry["feature_image"] = post.image->address;
        auto request = authorized(a, "POST", "/ghost/api/admin/posts/?source=html");
        if (!request) {
            o.result = PublishOutcome::Result::Fault;  // nothing was sent; the key must be mended first
            o.message = request.error();
            return o;
        }
        request->contentType = "application/json; charset=UTF-8";
        request->body = json{{"posts", json::array({entry})}}.dump(-1, ' ', false, json::error_handler_t::replace);
        request->hasBody = true;
        auto r = http_.request(*request, stop);
        judge(r, http_.lastRequestSent(), o);
        return o;
    }

    // Ghost keeps the page as the post's canonical address: the posts list filtered by it.
    Reconciliation findExisting(const std::string& address, std::int64_t, const ProjectSnapshot& a,
                                std::stop_token stop) override
    {
        // The answer keeps its default on each early return below, with the reason in message;
        // Found or NotFound is set only once the site has sent a list of posts.
        Reconciliation found;
        if (!isWebAddress(address)) {
            found.message = "Posts of local files carry no canonical address to look for.";
            return found;
        }
        // Quotes and backslashes get a backslash so that the address cannot end the filter's
        // string early: it's becomes it\'s. The whole filter is then form-encoded, which keeps an
        // "&" in the address out of the query's own syntax.
        std::string quoted;
        for (const char ch : address)
            quoted += ch == '\'' || ch == '\\' ? std::string("\\") + ch : std::string(1, ch);
        auto request = authorized(a, "GET",
                                  "/ghost/api/admin/posts/?limit=1&fields=id,url,canonical_url&filter=" +
                                      formEncode("canonical_url:'" + quoted + "'"));
        if (!request) {
            found.message = request.error();
            return found;
        }
        auto r = http_.request(*request, stop);
        // With exceptions off, a body that is not JSON parses to a discarded value, so it ends in
        // the same branch as a failed request or a refusal.
        const json answer = r && r->success() ? json::parse(r->body, nullptr, false) : json();
        if (!answer.is_object() || !answer.contains("posts") || !answer["posts"].is_array()) {
            found.message = !r ? r.error() : r->success() ? "The answer is no list of posts." : r->statusLine;
            return found;
        }
        // An empty list is a real answer here and means NotFound, unlike the failures above.
        const json* post = firstPost(answer);
        found.answer = post ? Reconciliation::Answer::Found : Reconciliation::Answer::NotFound;
        if (post)
            readPost(*post, found.postId, found.postUrl);
        return found;
    }

private:
    Result<HttpRequest> authorized(const ProjectSnapshot& a, const char* method, const std::string& path) const
    {
        auto key = parseAdminKey(a.field(kService, "key"));
        if (!key)
            return fail(key.failure());
        HttpRequest request;
        request.method = method;
        request.address = baseOf(a) + path;
        request.headers = {{"Accept", "application/json"},
                           {"Accept-Version", "v5.0"},
                           {"Authorization", "Ghost " + adminToken(*key, std::time(nullptr))}};
        return request;
    }

    // Sorts the answer in order: none at all, a refusal, a success that names no post, and a post.
    // It is static so that judgeGhostAnswer can run it without a client.
    static void judge(const Result<HttpResponse>& r, bool sent, PublishOutcome& o)
    {
        using R = PublishOutcome::Result;
        if (!r) {
            judgeNoAnswer(r.error(), sent, o);
            return;
        }
        const json answer = json::parse(r->body, nullptr, false);
        if (!r->success()) {
            const std::string said = ghostError(answer);
            // Has to run before the 401 and 403 cases, which overwrite its result and append to
            // its message.
            judgeServiceError(*r, said, o);
            // Tested before the general 401 case because an expired token points to the clock, not
            // to the key, and the user needs different advice.
            if (r->status == 401 && toLowerAscii(said).find("expired") != std::string::npos) {
                o.result = R::Fault;
                o.message += " (the site took the sign-in token as expired: this computer's clock and the site's "
                             "differ; set the clock right and post again)";
            } else if (r->status == 401 || r->status == 403) {
                o.result = R::Fault;
                o.message += " (the Admin API key was refused: set the site's current key with quillmere-cli "
                             "account set)";
            }
            return;
        }
        const json* post = firstPost(answer);
        // A post is only known by its id: an answer without one names none.
        std::string id, url;
        if (post)
            readPost(*post, id, url);
        // The site reported success, so a post may exist even though the answer, such as an empty
        // "posts" list, names none. Uncertain keeps this apart from a refusal.
        if (id.empty()) {
            o.result = R::Uncertain;
            o.message = "The answer is no Ghost post: " + messageForLog(r->body, 200);
            return;
        }
        o.result = R::Posted;
        o.postId = std::move(id);
        o.postUrl = std::move(url);
    }

    HttpClient& http_;
};

}  // namespace

// Judges an answer by the same rules as publish, for callers that have a response but no Ghost
// object.
void judgeGhostAnswer(const Result<HttpResponse>& answer, bool sent, PublishOutcome& o)
{
    Ghost::judge(answer, sent, o);
}

ServiceDescriptor ghostService()
{
    using Kind = AccountField::Kind;
    ServiceDescriptor d;
    d.name = kService;
    d.fields = {
        {"url", Kind::Url, true, {}, "the site's address, e.g. https://blog.example", nullptr, nullptr},
        {"key", Kind::Secret, true, {}, "the Admin API key of a custom integration (id:secret)", nullptr, nullptr},
        {"status", Kind::List, false, {"published", "draft"}, "whether posts are published or kept as drafts",
         nullptr, nullptr},
        {"tags", Kind::Text, false, {}, "tags for every post, separated by commas", nullptr, nullptr},
    };
    d.fields[1].check = [](const std::string& key) -> std::optional<std::string> {
        auto parsed = parseAdminKey(key);
        return parsed ? std::nullopt : std::optional<std::string>(parsed.error());
    };
    d.features = kFeatureTitle | kFeatureTags | kFeatureDraft | kFeatureFeaturedImage | kFeatureCanonicalLink;
    d.reconciles = true;
    d.ready = [d](const ProjectSnapshot& a) { return d.complete(a); };
    d.blogKey = baseOf;
    d.pingTarget = baseOf;
    d.describe = [](const ProgramSettings&, const ProjectSnapshot& a) { return "Ghost site " + baseOf(a); };
    d.make = [](HttpClient& http, const ProgramSettings&, const ProjectSnapshot&) -> std::unique_ptr<Publisher> {
        return std::make_unique<Ghost>(http);
    };
    return d;
}

}  // namespace qm
