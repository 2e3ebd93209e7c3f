#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "project/blog.h"
#include "project/journal.h"
#include "project/settings.h"
#include "web/http_client.h"

namespace qm {

// The page's image as a post carries it: fetched, its type read from its bytes.
struct FeaturedImage {
    std::string address;   // where the page said it is (absolute http or https)
    std::string bytes;     // the image itself
    std::string type;      // "image/png", "image/jpeg", "image/gif" or "image/webp"
    std::string fileName;  // a safe name for an upload, its extension matching the type
};

// One composed post, as every publisher receives it. Each publisher builds its own request
// from it (the XML-RPC ones escape it, the JSON ones do not).
struct PostToPublish {
    std::string address;  // the page (or local file) the post was made from
    bool fromFile = false;
    std::string title;
    std::string body;
    std::string furl;  // the link target of a local file's post
    // Stands for the delivery record: the same for every attempt at the same post to the same
    // blog, so a service that keeps such keys takes a repeated request only once.
    std::string idempotencyKey;
    // How the post should land: "publish", "draft" or "pending" (the project's status option).
    std::string status = "publish";
    // The post's tags (labels, keywords), cleaned; none by default.
    std::vector<std::string> tags;
    std::string linkRel{};  // the rel word of the post's link to the page; empty for none
    // The featured image, when the project wants one and the page's could be had.
    std::optional<FeaturedImage> image{};
    // The blog's id of the image uploaded by an earlier attempt at the same delivery: used
    // instead of uploading it again.
    std::string mediaId{};
    // Called with the id of an image just uploaded, before the post is sent; false: it could
    // not be kept, and the post is not sent.
    std::function<bool(const std::string&)> keepMediaId{};
};

// The outcome of one attempt to publish one post to one blog.
struct PublishOutcome {
    enum class Result {
        Posted,     // the server took the post
        Failed,     // no post can exist: nothing reached the server, or it asked to come back later
        Fault,      // the server answered and refused: XML-RPC fault, HTTP error status, JSON error
        Uncertain,  // the request may have reached the blog: a lost answer, or one that is no answer
    };

    std::string service;    // the service's name: "Blogger", "WordPress", "Mastodon"
    std::string interface;  // "XML-RPC", "REST", "API v3", "API"
    std::string blogName;   // how the log names the blog: "Blogger.com", "WordPress"
    std::string blog;       // the blog's address (the account's url or wurl)
    Result result = Result::Failed;
    std::string message;  // the server's own message (fault string, JSON message, status line)
    Message said;         // the same by code, where the program words it (the ledger keeps it so)
    int httpStatus = 0;   // the answer's HTTP status when it was an error status, else 0
    std::string postId;   // the new post's id, when the server gave one
    std::string postUrl;  // the new post's address, when the server gave one
    // The interface is not there at all (blocked, switched off, no such endpoint): another
    // interface of the same service may be tried.
    bool unavailable = false;
    // A failure worth trying again at a later run (nothing can have been posted), and how long
    // the server asked to wait (0: the program's own backoff).
    bool retryable = false;
    std::int64_t retryAfterSeconds = 0;
    // How the post landed ("publish", "draft", "pending"); empty: published, the only way the
    // service has.
    std::string status;
    // What the log should say about the attempt besides its outcome (a wish the service could
    // not fulfil).
    std::vector<std::string> notes;

    bool posted() const { return result == Result::Posted; }
};

// What the blog says about a post that may exist: found (with its id and address), not there,
// or no way to tell (the interface cannot list posts, or the question failed).
struct Reconciliation {
    enum class Answer { Found, NotFound, Unknown };
    Answer answer = Answer::Unknown;
    std::string postId;
    std::string postUrl;
    std::string message;  // why it cannot tell
};

// Publishes composed posts to one kind of blog through one interface. Used by the worker
// thread only; publish() honours the stop token (a stop ends the attempt at once).
class Publisher {
public:
    virtual ~Publisher() = default;
    virtual std::string service() const = 0;
    virtual std::string interface() const = 0;
    // Whether the project posts to this publisher's service (the service's own rule).
    bool ready(const ProjectSnapshot& account) const;
    // The blog's address, as pings and the log name it.
    virtual std::string blogAddress(const ProjectSnapshot& account) const = 0;
    virtual PublishOutcome publish(const PostToPublish& post, const ProjectSnapshot& account, std::stop_token stop) = 0;
    // Whether the blog holds a post made from `address` (every post's header links its page),
    // made no earlier than `since` (seconds since the epoch). Asked before an uncertain attempt
    // is ever sent again.
    virtual Reconciliation findExisting(const std::string& address, std::int64_t since, const ProjectSnapshot& account,
                                        std::stop_token stop);

protected:
    // An outcome with this publisher's names filled in.
    PublishOutcome outcome(const ProjectSnapshot& account) const;
};

using Publishers = std::vector<std::unique_ptr<Publisher>>;

// The publishers of the services a project may post to, in posting order (see services()),
// each through the interface the settings choose.
// Blogger goes through API v3 when the account is connected, else through XML-RPC.
Publishers makePublishers(HttpClient& http, const ProgramSettings& settings, const ProjectSnapshot& account);

// One per service and interface; each lives in its own file.
std::unique_ptr<Publisher> makeBloggerXmlRpcPublisher(HttpClient& http, const Endpoints& endpoints);
std::unique_ptr<Publisher> makeWordPressXmlRpcPublisher(HttpClient& http, const Endpoints& endpoints);
std::unique_ptr<Publisher> makeBloggerApiPublisher(HttpClient& http, const ProgramSettings& settings);
std::unique_ptr<Publisher> makeWordPressRestPublisher(HttpClient& http, const Endpoints& endpoints);
std::unique_ptr<Publisher> makeMastodonPublisher(HttpClient& http);

// Where the project's posts go: one target per service whose account is ready, named the way
// the ledger and the journal name the blog (each service says how: the Blogger blog by its id,
// a WordPress blog by its address).
std::vector<DeliveryTarget> deliveryTargets(const ProjectSnapshot& account);
// The journal's and the ledger's name of the blog a publisher posts to.
std::string deliveryBlog(const Publisher& p, const ProjectSnapshot& account);

// Publishes through `first`; when its outcome says that interface is not there, through `second`.
// When `first` leaves an uncertain outcome, `second` is only used once it shows the post is not
// on the blog.
std::unique_ptr<Publisher> makeFallbackPublisher(std::unique_ptr<Publisher> first, std::unique_ptr<Publisher> second);

// Judges the answer to a blogger.newPost: a failed request or an error status, a fault (with
// its faultString), or a post (with its id when the answer holds one). An answer that is no
// XML-RPC answer at all (a login or firewall page) is no post: it may have reached the blog.
// `sent`: the request got as far as being sent.
void judgeNewPostAnswer(const Result<std::string>& answer, bool sent, PublishOutcome& o);

// A request that got no answer: before it was sent nothing can exist (tried again later);
// after, the post may exist.
void judgeNoAnswer(const std::string& error, bool sent, PublishOutcome& o);
// An answer with an error status: 429 and 503 ask to come back later (after `retryAfter`,
// bounded); other 5xx answers may come after the post was made; the rest are refusals.
void judgeErrorStatus(int status, std::string_view retryAfter, PublishOutcome& o);
// An error answer of a service with one interface: the service's own words (`said`, else the
// status line), the outcome its status calls for, and no other interface to try.
void judgeServiceError(const HttpResponse& answer, const std::string& said, PublishOutcome& o);

// How each JSON service's answer to a new post is judged: a failed request, an error status
// with the service's own words, or the post, which counts as made only when the answer names
// its id.
void judgeWordPressRestAnswer(const Result<HttpResponse>& answer, bool sent, PublishOutcome& o);
void judgeBloggerApiAnswer(const Result<HttpResponse>& answer, bool sent, PublishOutcome& o);
void judgeMastodonAnswer(const Result<HttpResponse>& answer, bool sent, PublishOutcome& o);
void judgeGhostAnswer(const Result<HttpResponse>& answer, bool sent, PublishOutcome& o);

// Whether the address `address` is linked from `content` (raw, or with its characters escaped
// the way posts carry them).
bool contentLinks(std::string_view content, const std::string& address);

// The log lines of an attempt: the success line (naming the new post's address when known and
// the interface when it is not XML-RPC), or the two error lines with the server's own message.
std::vector<std::string> outcomeLines(const PublishOutcome& outcome, const std::string& address);

}  // namespace qm
