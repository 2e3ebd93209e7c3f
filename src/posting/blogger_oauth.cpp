#include "posting/blogger_oauth.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/platform_loopback.h"
#include "posting/post_texts.h"
#include "project/password.h"
#include "web/encode.h"

namespace qm {

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr const char* kScope = "https://www.googleapis.com/auth/blogger";
// A token is renewed this long before the server's own expiry, so it never runs out in flight.
constexpr std::chrono::seconds kExpiryMargin{60};
// The longest life a token answer may claim (they say an hour); a larger number from the
// server is taken as this, before any time arithmetic could overflow.
constexpr std::int64_t kMaxTokenLifeSeconds = 24 * 60 * 60;

// Part of the text that tokenFile hashes, so a changed wording would give other file names and
// lose existing connections.
std::string accountOf(const ProjectSnapshot& a) { return "blog " + std::to_string(a.bid); }

std::string randomText(std::size_t bytes)
{
    // Base64 without padding gives four characters per three bytes: 24 bytes become 32 characters,
    // 48 become 64.
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    return base64Url(raw);
}

// RFC 7636: the S256 challenge of a verifier.
std::string challengeOf(const std::string& verifier)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
    return base64Url({reinterpret_cast<const char*>(digest), sizeof digest});
}

// One file per client and blog; its name tells neither.
fs::path tokenFile(const ProgramSettings& s, const ProjectSnapshot& a)
{
    // The line feed keeps the two parts apart: client id "abc" and blog 42 are hashed as "abc", a
    // line feed and "blog 42". A new client id leads to another file, so the blog has to be
    // connected again.
    const std::string key = s.bloggerClientId + '\n' + accountOf(a);
    unsigned char digest[16];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(key.data()), key.size(), nullptr,
                       0);
    static const char* const hex = "0123456789abcdef";
    std::string name;
    for (const unsigned char c : digest) {
        name += hex[c >> 4];
        name += hex[c & 15];
    }
    return fs::path(passwordKeyPath()).parent_path() / "blogger" / (name + ".token");
}

Status storeRefreshToken(const ProgramSettings& s, const ProjectSnapshot& a, const std::string& refreshToken)
{
    auto sealed = protectPassword(refreshToken);
    if (!sealed)
        return fail(sealed.failure());
    const fs::path file = tokenFile(s, a);
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    fs::permissions(file.parent_path(), fs::perms::owner_all, ec);
    const fs::path temp = file.string() + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write, ec);
        out << *sealed;
        if (!out.flush())
            return fail(Code::BloggerCannotStore, {file.parent_path().string()});
    }
    fs::rename(temp, file, ec);
    if (ec)
        return fail(Code::BloggerCannotStoreWhy, {file.parent_path().string(), ec.message()});
    return {};
}

Result<std::string> readRefreshToken(const ProgramSettings& s, const ProjectSnapshot& a)
{
    std::ifstream in(tokenFile(s, a), std::ios::binary);
    if (!in)
        return fail(Code::BloggerNotConnected);
    std::stringstream text;
    text << in.rdbuf();
    auto plain = unprotectPassword(text.str());
    if (!plain)
        return fail(plain.failure());
    if (*plain == text.str())
        return fail(Code::BloggerConnectionInvalid);  // not sealed with this user's key
    return std::move(*plain);
}

// The time in until already has kExpiryMargin taken off. It is on the steady clock, so changes to
// the system time do not affect it.
struct Cached {
    std::string token;
    Clock::time_point until;
};

// Must be held for each use of cache(), as remember, disconnectBlogger and bloggerAccessToken do.
std::mutex& cacheMutex()
{
    static std::mutex m;
    return m;
}
std::map<std::string, Cached>& cache()
{
    static std::map<std::string, Cached> c;
    return c;
}

// POSTs a form to the token endpoint; the failure message is the server's own words.
Result<TokenAnswer> tokenRequest(HttpClient& http, const std::string& url, const std::string& form, bool refreshing,
                                 std::stop_token stop)
{
    HttpRequest r;
    r.method = "POST";
    r.address = url;
    r.headers = {{"Accept", "application/json"}};
    r.contentType = "application/x-www-form-urlencoded";
    r.body = form;
    r.hasBody = true;
    auto answer = http.request(r, stop);
    if (!answer)
        return fail(Code::BloggerSignInUnreachable, {answer.error()});
    return readTokenAnswer(*answer, refreshing);
}

// The secret is left out when empty, for clients without one. The result has no leading or
// trailing "&"; callers add it.
std::string clientForm(const ProgramSettings& s)
{
    std::string form = "client_id=" + formEncode(s.bloggerClientId);
    if (!s.bloggerClientSecret.empty())
        form += "&client_secret=" + formEncode(s.bloggerClientSecret);
    return form;
}

void remember(const ProgramSettings& s, const ProjectSnapshot& a, const TokenAnswer& t)
{
    // With expiresIn 3600 the token is served for 3540 seconds; with 60 or less it is already out
    // of date, and the next call fetches another.
    std::lock_guard lock(cacheMutex());
    cache()[tokenFile(s, a).string()] = Cached{
        t.accessToken, Clock::now() + std::chrono::seconds(t.expiresIn) - kExpiryMargin};
}

std::string page(const std::string& heading, const std::string& text)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Quillmere</title></head><body><h1>" +
           xmlEscape(heading) + "</h1><p>" + xmlEscape(text) + "</p></body></html>";
}

// Trades the sign-in's code for tokens and stores the refresh token sealed.
Status tradeCode(HttpClient& http, const ProgramSettings& s, const ProjectSnapshot& a, const std::string& code,
                 const std::string& redirect, const std::string& verifier, std::stop_token stop)
{
    const std::string form = "grant_type=authorization_code&code=" + formEncode(code) +
                             "&redirect_uri=" + formEncode(redirect) + "&code_verifier=" + verifier + "&" +
                             clientForm(s);
    auto t = tokenRequest(http, s.endpoints.bloggerTokenUrl, form, false, stop);
    if (!t)
        return fail(t.failure());
    if (t->refreshToken.empty())
        return fail(Code::BloggerNoRefreshToken);
    if (auto stored = storeRefreshToken(s, a, t->refreshToken); !stored)
        return stored;
    remember(s, a, *t);
    return {};
}

}  // namespace

Result<TokenAnswer> readTokenAnswer(const HttpResponse& answer, bool refreshing)
{
    const json j = json::parse(answer.body, nullptr, false);
    if (!answer.success()) {
        std::string error, description;
        if (j.is_object()) {
            if (j.contains("error") && j["error"].is_string())
                error = j["error"].get<std::string>();
            if (j.contains("error_description") && j["error_description"].is_string())
                description = j["error_description"].get<std::string>();
        }
        // invalid_grant: the refresh token was revoked, expired, or belongs to another client.
        if (refreshing && (error == "invalid_grant" || error == "unauthorized_client"))
            return fail(std::string(kBloggerConnectAgain) +
                        (description.empty() ? "" : " (" + messageForLog(description) + ")"));
        std::string message = answer.statusLine;
        if (!error.empty())
            message = messageForLog(error + (description.empty() ? "" : ": " + description));
        return fail(Code::BloggerSignInRefused, {message});
    }
    if (!j.is_object() || !j.contains("access_token") || !j["access_token"].is_string())
        return fail(Code::BloggerNoAccessToken);
    TokenAnswer t;
    t.accessToken = j["access_token"].get<std::string>();
    if (j.contains("refresh_token") && j["refresh_token"].is_string())
        t.refreshToken = j["refresh_token"].get<std::string>();
    if (j.contains("expires_in") && j["expires_in"].is_number_integer()) {
        const json& life = j["expires_in"];
        t.expiresIn = life.is_number_unsigned()
                          ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                                life.get<std::uint64_t>(), static_cast<std::uint64_t>(kMaxTokenLifeSeconds)))
                          : std::clamp<std::int64_t>(life.get<std::int64_t>(), 0, kMaxTokenLifeSeconds);
    }
    return t;
}

std::string base64Url(std::string_view bytes)
{
    const auto size = bytes.size();
    // The macro counts the terminating zero too, so 32 bytes reserve 44 characters, and the resize
    // below cuts the text to 43.
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), size,
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Looks for the token file alone and asks no server, so a connection whose access was revoked at
// Google still counts.
bool bloggerConnected(const ProgramSettings& s, const ProjectSnapshot& a)
{
    if (s.bloggerClientId.empty())
        return false;
    std::error_code ec;
    return fs::is_regular_file(tokenFile(s, a), ec);
}

// Forgets the connection on this machine: the file, which is needed to fetch new tokens, and the
// cached token, which would otherwise serve until it expires. A missing file is no error, and
// nothing is revoked at the server.
void disconnectBlogger(const ProgramSettings& s, const ProjectSnapshot& a)
{
    std::error_code ec;
    fs::remove(tokenFile(s, a), ec);
    std::lock_guard lock(cacheMutex());
    cache().erase(tokenFile(s, a).string());
}

Status signInThroughBrowser(const std::string& service,
                            const std::function<std::string(const BrowserSignIn&)>& addressFor,
                            const std::function<void(const BloggerSignIn&)>& showAddress,
                            const std::function<Status(const std::string& code, const BrowserSignIn&)>& trade,
                            std::stop_token stop)
{
    if (sodium_init() < 0)
        return fail(Code::SodiumNotInitialised);
    LoopbackListener listener;
    if (auto opened = listener.open(); !opened)
        return fail(opened.failure());
    BrowserSignIn signIn;
    signIn.redirect = "http://127.0.0.1:" + std::to_string(listener.port());
    signIn.verifier = randomText(48);  // 64 characters, within RFC 7636's 43..128
    signIn.challenge = challengeOf(signIn.verifier);
    signIn.state = randomText(24);
    showAddress(BloggerSignIn{addressFor(signIn), signIn.redirect});

    std::string refused;
    bool traded = false;
    Status exchanged;
    while (!traded && refused.empty()) {
        auto target = listener.next(
            [&](const std::string& t) -> LoopbackListener::Answer {
                const auto q = t.find('?');
                const std::string query = q == std::string::npos ? std::string() : t.substr(q + 1);
                // Only the browser of this sign-in knows the state; anything else is turned away.
                if (queryValue(query, "state") != signIn.state)
                    return {400, page("Not this sign-in",
                                      "This page does not belong to the sign-in that Quillmere is waiting for.")};
                if (auto error = queryValue(query, "error")) {
                    refused = service + " did not grant access: " + messageForLog(*error);
                    return {200, page("Not connected", "Access was not granted. You can close this page.")};
                }
                auto c = queryValue(query, "code");
                if (!c || c->empty()) {
                    refused = "The sign-in came back without an authorization code.";
                    return {400, page("Not connected", "The sign-in came back without an authorization code.")};
                }
                // The browser waits for the code's exchange, so its page says what came of it.
                traded = true;
                exchanged = trade(*c, signIn);
                if (!exchanged)
                    return {200, page("Not connected", exchanged.error())};
                return {200, page("Connected", "Quillmere may now post to your blog. You can close this page.")};
            },
            stop);
        if (!target)
            return fail(target.failure());
    }
    // One sign-in, one callback: later ones find the port closed.
    listener.close();
    if (!refused.empty())
        return fail(refused);
    return exchanged;
}

Status connectBlogger(HttpClient& http, const ProgramSettings& s, const ProjectSnapshot& a,
                      const std::function<void(const BloggerSignIn&)>& showAddress, std::stop_token stop)
{
    if (s.bloggerClientId.empty())
        return fail(Code::BloggerNoClientId);
    if (a.bid <= 0)
        return fail(Code::BloggerNoBlogId);
    const std::string& auth = s.endpoints.bloggerAuthUrl;
    return signInThroughBrowser(
        "Blogger",
        [&](const BrowserSignIn& in) {
            return auth + (auth.find('?') == std::string::npos ? "?" : "&") +
                   "response_type=code&client_id=" + formEncode(s.bloggerClientId) +
                   "&redirect_uri=" + formEncode(in.redirect) + "&scope=" + formEncode(kScope) +
                   "&code_challenge=" + in.challenge + "&code_challenge_method=S256&state=" + in.state +
                   "&access_type=offline&prompt=consent";
        },
        showAddress,
        [&](const std::string& code, const BrowserSignIn& in) {
            return tradeCode(http, s, a, code, in.redirect, in.verifier, stop);
        },
        stop);
}

Result<std::string> bloggerAccessToken(HttpClient& http, const ProgramSettings& s, const ProjectSnapshot& a, bool renew,
                                       std::stop_token stop)
{
    const std::string key = tokenFile(s, a).string();
    if (!renew) {
        std::lock_guard lock(cacheMutex());
        if (auto it = cache().find(key); it != cache().end() && Clock::now() < it->second.until)
            return it->second.token;
    }
    auto refresh = readRefreshToken(s, a);
    if (!refresh)
        return fail(refresh.failure());
    const std::string form = "grant_type=refresh_token&refresh_token=" + formEncode(*refresh) + "&" + clientForm(s);
    auto t = tokenRequest(http, s.endpoints.bloggerTokenUrl, form, true, stop);
    if (!t)
        return fail(t.failure());
    // A server may hand out a new refresh token with the access token; the newer one counts.
    if (!t->refreshToken.empty() && t->refreshToken != *refresh)
        (void)storeRefreshToken(s, a, t->refreshToken);
    remember(s, a, *t);
    return t->accessToken;
}

}  // namespace qm
