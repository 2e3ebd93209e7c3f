#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "common/result.h"
#include "project/blog.h"
#include "project/settings.h"
#include "web/http_client.h"

namespace qm {

// Blogger's JSON interface takes posts only with an OAuth 2.0 access token. The program is an
// installed one: the user signs in in their browser (authorization code with PKCE, back to a
// loopback port), and the refresh token is kept sealed with the per-user key in the user's
// config folder, one file per OAuth client and blog. Tokens never reach a log or an output.

// Bytes as unpadded base64url: PKCE challenges and the parts of signed tokens.
std::string base64Url(std::string_view bytes);

// Whether a connection is stored for the project's Blogger blog and the configured client.
bool bloggerConnected(const ProgramSettings& settings, const ProjectSnapshot& account);

// The address the user opens to grant access, for one sign-in (tests look into it).
struct BloggerSignIn {
    std::string address;
    std::string redirect;  // the loopback address the browser comes back to
};

// The whole sign-in: opens a loopback port, hands the address to open to `showAddress` (the
// windows open the browser with it, the command line prints it), waits for the browser to come
// back (a stop cancels), trades the code for tokens and stores the refresh token sealed.
// Callbacks without the sign-in's state are answered and ignored; an error from the sign-in
// page, a callback without a code, or a token answer without a refresh token fail it, and
// nothing is stored then.
Status connectBlogger(HttpClient& http, const ProgramSettings& settings, const ProjectSnapshot& account,
                      const std::function<void(const BloggerSignIn&)>& showAddress, std::stop_token stop);

// One browser sign-in with PKCE (RFC 7636) that comes back to a loopback port.
struct BrowserSignIn {
    std::string redirect;   // the loopback address the browser comes back to
    std::string state;      // only this sign-in's callback carries it
    std::string verifier;   // sent with the code's exchange
    std::string challenge;  // its S256 challenge, sent with the address to open
};

// The browser half of a sign-in, for every service that signs in this way: opens a loopback
// port, hands the address made by `addressFor` to `showAddress`, waits for this sign-in's
// callback (a stop cancels) and lets `trade` exchange its code; the browser's page then says
// what came of it. `service` names who refused when the sign-in page reports an error.
Status signInThroughBrowser(const std::string& service,
                            const std::function<std::string(const BrowserSignIn&)>& addressFor,
                            const std::function<void(const BloggerSignIn&)>& showAddress,
                            const std::function<Status(const std::string& code, const BrowserSignIn&)>& trade,
                            std::stop_token stop);

// Removes the stored connection (Blogger is then posted to through XML-RPC again).
void disconnectBlogger(const ProgramSettings& settings, const ProjectSnapshot& account);

// A valid access token: a cached one while it lasts, else a fresh one from the stored refresh
// token. `renew` asks for a fresh one even when the cached one has not run out (a 401 came back).
Result<std::string> bloggerAccessToken(HttpClient& http, const ProgramSettings& settings,
                                       const ProjectSnapshot& account, bool renew, std::stop_token stop);

// What the token endpoint gave: the access token, the refresh token when there is one, and
// the token's life in seconds (bounded: the server's number is never trusted in arithmetic).
struct TokenAnswer {
    std::string accessToken;
    std::string refreshToken;
    std::int64_t expiresIn = 3600;
};

// Reads the token endpoint's answer; a refusal or an answer without an access token fails
// with the server's own words. `refreshing`: the answer is to a refresh token.
Result<TokenAnswer> readTokenAnswer(const HttpResponse& answer, bool refreshing);

// The message of a connection that no longer works; the user must connect again.
inline constexpr const char* kBloggerConnectAgain =
    "The Blogger connection is no longer valid; connect the Blogger account again.";

}  // namespace qm
