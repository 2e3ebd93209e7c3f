#pragma once

#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "common/result.h"
#include "project/blog.h"
#include "project/settings.h"
#include "web/http_client.h"

namespace qm {

// One composed post, as every publisher receives it. Each publisher builds its own request
// from it (the XML-RPC ones escape it, the JSON ones do not).
struct PostToPublish {
    std::string address;  // the page (or local file) the post was made from
    bool fromFile = false;
    std::string title;
    std::string body;
    std::string furl;  // the link target of a local file's post
};

// The outcome of one attempt to publish one post to one blog.
struct PublishOutcome {
    enum class Result {
        Posted,  // the server took the post
        Failed,  // no usable answer: connection, time-out, cancel, an answer that is no answer
        Fault,   // the server answered and refused: XML-RPC fault, HTTP error status, JSON error
    };

    std::string service;    // "Blogger" or "WordPress"
    std::string interface;  // "XML-RPC", "REST" or "API v3"
    std::string blogName;   // how the log names the blog: "Blogger.com", "WordPress"
    std::string blog;       // the blog's address (the account's url or wurl)
    Result result = Result::Failed;
    std::string message;  // the server's own message (fault string, JSON message, status line)
    std::string postId;   // the new post's id, when the server gave one
    std::string postUrl;  // the new post's address, when the server gave one
    // The interface is not there at all (blocked, switched off, no such endpoint): another
    // interface of the same service may be tried.
    bool unavailable = false;

    bool posted() const { return result == Result::Posted; }
};

// Publishes composed posts to one kind of blog through one interface. Used by the worker
// thread only; publish() honours the stop token (a stop ends the attempt at once).
class Publisher {
public:
    virtual ~Publisher() = default;
    virtual std::string service() const = 0;
    virtual std::string interface() const = 0;
    // Whether the account is complete enough (and switched on) for this publisher.
    virtual bool ready(const ProjectSnapshot& account) const = 0;
    // The blog's address, as pings and the log name it.
    virtual std::string blogAddress(const ProjectSnapshot& account) const = 0;
    virtual PublishOutcome publish(const PostToPublish& post, const ProjectSnapshot& account, std::stop_token stop) = 0;

protected:
    // An outcome with this publisher's names filled in.
    PublishOutcome outcome(const ProjectSnapshot& account) const;
};

using Publishers = std::vector<std::unique_ptr<Publisher>>;

// The publishers of the services a project may post to, in posting order (Blogger, then
// WordPress), each through the interface the settings choose.
// Blogger goes through API v3 when the account is connected, else through XML-RPC.
Publishers makePublishers(HttpClient& http, const ProgramSettings& settings, const ProjectSnapshot& account);

// One per service and interface; each lives in its own file.
std::unique_ptr<Publisher> makeBloggerXmlRpcPublisher(HttpClient& http, const Endpoints& endpoints);
std::unique_ptr<Publisher> makeWordPressXmlRpcPublisher(HttpClient& http, const Endpoints& endpoints);
std::unique_ptr<Publisher> makeBloggerApiPublisher(HttpClient& http, const ProgramSettings& settings);
std::unique_ptr<Publisher> makeWordPressRestPublisher(HttpClient& http, const Endpoints& endpoints);

// Publishes through `first`; when its outcome says that interface is not there, through `second`.
std::unique_ptr<Publisher> makeFallbackPublisher(std::unique_ptr<Publisher> first, std::unique_ptr<Publisher> second);

// Judges the answer to a blogger.newPost: a failed request or an error status, a fault (with
// its faultString), or a post (with its id when the answer holds one). An answer without a fault
// counts as posted even when it is no XML-RPC answer, but then the interface is unavailable.
void judgeNewPostAnswer(const Result<std::string>& answer, PublishOutcome& o);

// The log lines of an attempt: the success line (naming the new post's address when known and
// the interface when it is not XML-RPC), or the two error lines with the server's own message.
std::vector<std::string> outcomeLines(const PublishOutcome& outcome, const std::string& address);

}  // namespace qm
