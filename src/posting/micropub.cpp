// Micropub: a post is an h-entry (name, HTML content, categories) sent as a form to the endpoint
// the site names in its page or its Link header, with a bearer token that the user gets by
// signing in at the site's own authorization server (IndieAuth, PKCE, back to a loopback port).
#include <algorithm>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "common/text.h"
#include "html/html_parser.h"
#include "html/tag_attributes.h"
#include "posting/blogger_oauth.h"
#include "posting/post_texts.h"
#include "posting/publisher.h"
#include "posting/services.h"
#include "web/encode.h"
#include "web/url.h"

namespace qm {

namespace {

using json = nlohmann::json;

constexpr const char* kService = "Micropub";
// Who Quillmere is to the site's authorization server when the account names no other client.
constexpr const char* kDefaultClientId = "https://quillmere.org/";
constexpr const char* kConnectAgain =
    "the token was refused: connect the Micropub account again with quillmere-cli account connect";

std::string siteOf(const ProjectSnapshot& a) { return a.field(kService, "url"); }

// The endpoints a site names; empty where it names none.
struct SiteEndpoints {
    std::string micropub;
    std::string authorization;
    std::string token;
    std::string metadata;  // IndieAuth metadata, which names the other two
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Whether a rel value (a list of link types) holds `type`.
bool relHas(std::string_view rel, std::string_view type)
{
    std::string spaced = " ";
    for (const char c : toLowerAscii(std::string(rel)))
        spaced += isBlank(c) ? ' ' : c;
    return (spaced + " ").find(" " + std::string(type) + " ") != std::string::npos;
}

// Takes `href` for every type of `rel` the site names, the first one of each counting.
void take(SiteEndpoints& e, std::string_view rel, const std::string& href, const std::string& base)
{
    if (trim(href).empty())
        return;
    const std::string address = joinUrl(resolveReference(splitUrl(base), splitUrl(trim(href))));
    const std::pair<const char*, std::string*> types[] = {{"micropub", &e.micropub},
                                                          {"authorization_endpoint", &e.authorization},
                                                          {"token_endpoint", &e.token},
                                                          {"indieauth-metadata", &e.metadata}};
    for (const auto& [type, to] : types)
        if (to->empty() && relHas(rel, type))
            *to = address;
}

// Link headers first (they come before the page), then the page's <link> and <a> tags.
SiteEndpoints readEndpoints(const HttpResponse& page, const std::string& base)
{
    SiteEndpoints e;
    for (const auto& [name, value] : page.headers) {
        if (toLowerAscii(name) != "link")
            continue;
        // <address>; rel="a b", <address>; rel=c
        std::size_t at = 0;
        while ((at = value.find('<', at)) != std::string::npos) {
            const auto close = value.find('>', at);
            if (close == std::string::npos)
                break;
            const std::string href = value.substr(at + 1, close - at - 1);
            const auto next = value.find('<', close);
            const std::string params =
                value.substr(close + 1, next == std::string::npos ? std::string::npos : next - close - 1);
            const auto rel = toLowerAscii(params).find("rel=");
            if (rel != std::string::npos) {
                std::string types = params.substr(rel + 4);
                if (!types.empty() && types.front() == '"')
                    types = types.substr(1, types.find('"', 1) - 1);
                else
                    types = types.substr(0, types.find_first_of(";,"));
                take(e, types, href, base);
            }
            at = close;
        }
    }
    TjsHTMLParser parser;
    parser.OnFoundTag = [&](std::string_view tag) {
        const std::string name = toLowerAscii(std::string(tagName(tag)));
        if (name != "link" && name != "a")
            return;
        const auto rel = attributeValue(tag, "rel");
        const auto href = attributeValue(tag, "href");
        // The tokenizer decodes no entities; "&amp;" is the one a query in an href needs.
        if (rel && href)
            take(e, *rel, replaceAll(std::string(*href), "&amp;", "&"), base);
    };
    parser.SetText(page.body);
    parser.Execute();
    return e;
}

// Host and port of an address in lower case, the default port dropped: who a site is.
std::string hostOf(const std::string& address)
{
    const std::string key = addressKey(address, false);
    const Url u = splitUrl(key);
    return u.hasAuthority ? joinAuthority(u) : std::string();
}

// The site's page, and what it names.
// `transient`: the site may answer later (no answer, or one that asks to come back).
Result<SiteEndpoints> discover(HttpClient& http, const std::string& site, std::stop_token stop, bool& transient)
{
    transient = true;
    HttpRequest request;
    request.address = site;
    request.headers = {{"Accept", "text/html,application/xhtml+xml"}};
    auto page = http.request(request, stop);
    if (!page)
        return fail(page.failure());
    transient = page->status == 429 || page->status >= 500;
    if (!page->success())
        return fail(Code::MicropubSiteAnswered, {site, page->statusLine});
    return readEndpoints(*page, site);
}

// Discovered endpoints while the program runs: asked once, kept only when found.
std::mutex& cacheMutex()
{
    static std::mutex m;
    return m;
}
std::map<std::string, std::string>& micropubCache()
{
    static std::map<std::string, std::string> c;
    return c;
}

void forgetEndpoint(const std::string& site)
{
    std::lock_guard lock(cacheMutex());
    micropubCache().erase(site);
}

// A Micropub error answer: {"error": ..., "error_description": ...}; its words.
std::string micropubError(const std::string& body)
{
    const json answer = json::parse(body, nullptr, false);
    if (!answer.is_object())
        return {};
    std::string text;
    for (const char* part : {"error", "error_description"})
        if (answer.contains(part) && answer[part].is_string() && !answer[part].get<std::string>().empty())
            text += (text.empty() ? "" : ": ") + answer[part].get<std::string>();
    return messageForLog(text);
}

class Micropub final : public Publisher {
public:
    explicit Micropub(HttpClient& http) : http_(http) {}

    std::string service() const override { return kService; }
    std::string interface() const override { return "Micropub"; }
    std::string blogAddress(const ProjectSnapshot& a) const override { return siteOf(a); }

    PublishOutcome publish(const PostToPublish& post, const ProjectSnapshot& a, std::stop_token stop) override
    {
        using R = PublishOutcome::Result;
        PublishOutcome o = outcome(a);
        const std::string site = siteOf(a);
        auto endpoint = micropubEndpoint(site, stop);
        if (!endpoint) {
            // Nothing was sent: a site that could not be asked is asked again later, a site that
            // names no endpoint waits for the user.
            o.result = transient_ ? R::Failed : R::Fault;
            o.retryable = transient_;
            o.message = endpoint.error();
            return o;
        }
        // The content links the page as a blog post's does: a reader sees where it came from, and
        // the link is how the post is told apart from the others.
        const std::string content =
            postHeader(post.address, post.fromFile, post.title, post.furl, post.linkRel) + post.body;
        std::string form =
            "h=entry&name=" + formEncode(post.title) + "&" + formEncode("content[html]") + "=" + formEncode(content);
        // The account's categories, then the post's own tags, each name once whatever its case.
        std::vector<std::string> categories = splitFieldList(a.field(kService, "categories"));
        for (const std::string& tag : post.tags)
            if (std::none_of(categories.begin(), categories.end(),
                             [&](const std::string& c) { return toLowerAscii(c) == toLowerAscii(tag); }))
                categories.push_back(tag);
        for (const std::string& category : categories)
            form += "&" + formEncode("category[]") + "=" + formEncode(category);
        if (post.image)
            form += "&photo=" + formEncode(post.image->address);
        HttpRequest request;
        request.method = "POST";
        request.address = *endpoint;
        request.headers = {{"Accept", "application/json"}, {"Authorization", "Bearer " + a.field(kService, "token")}};
        request.contentType = "application/x-www-form-urlencoded; charset=UTF-8";
        request.body = std::move(form);
        request.hasBody = true;
        auto r = http_.request(request, stop);
        if (!r) {
            judgeNoAnswer(r.error(), http_.lastRequestSent(), o);
            return o;
        }
        if (!r->success()) {
            judgeServiceError(*r, micropubError(r->body), o);
            if (r->status == 401 || r->status == 403) {
                o.result = R::Fault;
                o.message += " (" + std::string(kConnectAgain) + ")";
            }
            if (r->status == 404 || r->status == 410)
                forgetEndpoint(site);  // the site may have moved its endpoint
            return o;
        }
        const std::string location = r->header("Location");
        if (location.empty() && r->status != 201 && r->status != 202) {
            // A 200 without an address is what a login or error page says too.
            o.result = R::Uncertain;
            o.message = "The answer names no post: " + messageForLog(r->body, 200);
            return o;
        }
        // 202 Accepted without an address: the site took the post and will make it later.
        o.result = R::Posted;
        if (!location.empty())
            o.postUrl = joinUrl(resolveReference(splitUrl(*endpoint), splitUrl(trim(location))));
        return o;
    }

    // A Micropub site is asked about its posts by their own address ("q=source"), which a lost
    // answer never gave; so it cannot tell, and the post waits for the user.
    Reconciliation findExisting(const std::string&, std::int64_t, const ProjectSnapshot&, std::stop_token) override
    {
        Reconciliation r;
        r.message = "A Micropub site cannot be asked for a post by the page it was made from.";
        return r;
    }

private:
    Result<std::string> micropubEndpoint(const std::string& site, std::stop_token stop)
    {
        {
            std::lock_guard lock(cacheMutex());
            if (auto it = micropubCache().find(site); it != micropubCache().end())
                return it->second;
        }
        auto found = discover(http_, site, stop, transient_);
        if (!found)
            return fail(found.failure());
        if (found->micropub.empty()) {
            transient_ = false;
            return fail(Code::MicropubNoEndpoint, {site});
        }
        std::lock_guard lock(cacheMutex());
        micropubCache()[site] = found->micropub;
        return found->micropub;
    }

    HttpClient& http_;
    bool transient_ = false;
};

// The token endpoint's answer: the access token for the site it signed in.
Result<std::string> readToken(const HttpResponse& answer, const std::string& endpoint, const std::string& site)
{
    const json j = json::parse(answer.body, nullptr, false);
    if (!j.is_object()) {
        const std::string type = answer.header("Content-Type");
        return fail(Code::TokenEndpointNoJson,
                    {endpoint, answer.statusLine, type.empty() ? std::string() : " (" + messageForLog(type, 80) + ")"});
    }
    if (!answer.success()) {
        const std::string said = micropubError(answer.body);
        return fail(Code::TokenEndpointRefused, {said.empty() ? answer.statusLine : said});
    }
    if (!j.contains("access_token") || !j["access_token"].is_string() || j["access_token"].get<std::string>().empty())
        return fail(Code::TokenEndpointNoToken);
    const std::string me = j.contains("me") && j["me"].is_string() ? j["me"].get<std::string>() : std::string();
    // The token must be for the site the account posts to, not for whoever signed in.
    if (me.empty() || hostOf(me) != hostOf(site))
        return fail(Code::TokenForAnotherSite, {me.empty() ? std::string("nobody") : messageForLog(me, 200), site});
    return j["access_token"].get<std::string>();
}

// The site's authorization and token endpoints, from its metadata when it names that.
Result<SiteEndpoints> signInEndpoints(HttpClient& http, const std::string& site, std::stop_token stop)
{
    bool transient = false;
    auto e = discover(http, site, stop, transient);
    if (!e)
        return e;
    if (!e->metadata.empty()) {
        HttpRequest request;
        request.address = e->metadata;
        request.headers = {{"Accept", "application/json"}};
        auto r = http.request(request, stop);
        if (!r)
            return fail(r.failure());
        const json m = r->success() ? json::parse(r->body, nullptr, false) : json();
        if (!m.is_object())
            return fail(Code::IndieAuthMetadataNotJson, {e->metadata});
        for (const auto& [key, to] :
             {std::pair{"authorization_endpoint", &e->authorization}, std::pair{"token_endpoint", &e->token}})
            if (m.contains(key) && m[key].is_string())
                *to = m[key].get<std::string>();
    }
    if (e->authorization.empty() || e->token.empty())
        return fail(Code::IndieAuthNoEndpoints, {site});
    return e;
}

Result<ServiceDescriptor::FieldValues> connectMicropub(HttpClient& http, const ProjectSnapshot& a,
                                                       const std::function<void(const BloggerSignIn&)>& showAddress,
                                                       std::stop_token stop)
{
    const std::string site = siteOf(a);
    if (site.empty())
        return fail(Code::MicropubNoSite);
    auto e = signInEndpoints(http, site, stop);
    if (!e)
        return fail(e.failure());
    std::string client = a.field(kService, "client");
    if (client.empty())
        client = kDefaultClientId;
    std::string token;
    const Status signedIn = signInThroughBrowser(
        kService,
        [&](const BrowserSignIn& in) {
            const std::string& auth = e->authorization;
            return auth + (auth.find('?') == std::string::npos ? "?" : "&") +
                   "response_type=code&me=" + formEncode(site) + "&client_id=" + formEncode(client) +
                   "&redirect_uri=" + formEncode(in.redirect) + "&state=" + in.state +
                   "&code_challenge=" + in.challenge + "&code_challenge_method=S256&scope=create";
        },
        showAddress,
        [&](const std::string& code, const BrowserSignIn& in) -> Status {
            HttpRequest request;
            request.method = "POST";
            request.address = e->token;
            request.headers = {{"Accept", "application/json"}};
            request.contentType = "application/x-www-form-urlencoded";
            request.body = "grant_type=authorization_code&code=" + formEncode(code) +
                           "&client_id=" + formEncode(client) + "&redirect_uri=" + formEncode(in.redirect) +
                           "&code_verifier=" + in.verifier;
            request.hasBody = true;
            auto r = http.request(request, stop);
            if (!r)
                return fail(Code::TokenEndpointUnreachable, {r.error()});
            auto got = readToken(*r, e->token, site);
            if (!got)
                return fail(got.failure());
            token = std::move(*got);
            return {};
        },
        stop);
    if (!signedIn)
        return fail(signedIn.failure());
    forgetEndpoint(site);
    return ServiceDescriptor::FieldValues{{"token", token}};
}

}  // namespace

ServiceDescriptor micropubService()
{
    using Kind = AccountField::Kind;
    ServiceDescriptor d;
    d.name = kService;
    d.fields = {
        {"url", Kind::Url, true, {}, "the site's address, e.g. https://blog.example/", nullptr, nullptr},
        {"token",
         Kind::Secret,
         true,
         {},
         "the access token (got with quillmere-cli account connect)",
         nullptr,
         nullptr},
        {"categories", Kind::Text, false, {}, "categories for every post, separated by commas", nullptr, nullptr},
        {"client", Kind::Url, false, {}, "the client id the site's sign-in knows Quillmere by", nullptr, nullptr},
    };
    d.features = kFeatureTitle | kFeatureCategories | kFeatureTags | kFeatureFeaturedImage;
    d.reconciles = false;
    d.ready = [d](const ProjectSnapshot& a) { return d.complete(a); };
    d.blogKey = siteOf;
    d.pingTarget = siteOf;
    d.describe = [](const ProgramSettings&, const ProjectSnapshot& a) { return "Micropub site " + siteOf(a); };
    d.make = [](HttpClient& http, const ProgramSettings&, const ProjectSnapshot&) -> std::unique_ptr<Publisher> {
        return std::make_unique<Micropub>(http);
    };
    d.connect = connectMicropub;
    return d;
}

}  // namespace qm
