#include "posting/publisher.h"

#include <algorithm>

#include "common/text.h"
#include "posting/blogger_oauth.h"
#include "posting/html_to_text.h"
#include "posting/post_texts.h"
#include "posting/services.h"

namespace qm {

// The result stays at the struct's default, Failed, until the publisher or one of the judge
// functions sets it.
PublishOutcome Publisher::outcome(const ProjectSnapshot& account) const
{
    PublishOutcome o;
    o.service = service();
    o.interface = interface();
    o.blogName = service();
    o.blog = blogAddress(account);
    return o;
}

namespace {

// Answers that say the interface is not there at all, rather than that the post was refused.
bool statusMeansUnavailable(int status) { return status == 403 || status == 404 || status == 405 || status == 501; }

// The longest wait a server's Retry-After may ask for before the post is tried again.
constexpr std::int64_t kMaxRetryAfterSeconds = 3600;

// Answers with the first publisher's names even when the second does the posting. Both must
// therefore belong to the same service, or deliveryBlog would name the wrong blog.
class Fallback final : public Publisher {
public:
    Fallback(std::unique_ptr<Publisher> first, std::unique_ptr<Publisher> second)
        : first_(std::move(first)), second_(std::move(second))
    {}
    std::string service() const override { return first_->service(); }
    std::string interface() const override { return first_->interface(); }
    std::string blogAddress(const ProjectSnapshot& a) const override { return first_->blogAddress(a); }
    PublishOutcome publish(const PostToPublish& post, const ProjectSnapshot& a, std::stop_token stop) override
    {
        PublishOutcome o = first_->publish(post, a, stop);
        if (stop.stop_requested() || !second_->ready(a))
            return o;
        // Found and Unknown both keep the uncertain outcome; only a definite NotFound lets the
        // second interface post, as anything less could put the post on the blog twice. A since of
        // 0 sets no lower limit on the post's age.
        if (o.result == PublishOutcome::Result::Uncertain) {
            // The first interface may have taken it: the second posts only where the blog shows
            // it has not.
            if (second_->findExisting(post.address, 0, a, stop).answer != Reconciliation::Answer::NotFound)
                return o;
        } else if (!o.unavailable) {
            // An outcome that is final for the service ends here: a 401 is a plain Fault and is
            // returned, while a 404 sets unavailable and goes on to the second interface.
            return o;
        }
        return second_->publish(post, a, stop);
    }
    Reconciliation findExisting(const std::string& address, std::int64_t since, const ProjectSnapshot& a,
                                std::stop_token stop) override
    {
        Reconciliation r = first_->findExisting(address, since, a, stop);
        // Only Unknown is passed on; a Found or NotFound from the first interface stands.
        if (r.answer == Reconciliation::Answer::Unknown && second_->ready(a) && !stop.stop_requested())
            r = second_->findExisting(address, since, a, stop);
        return r;
    }

private:
    std::unique_ptr<Publisher> first_, second_;
};

}  // namespace

bool Publisher::ready(const ProjectSnapshot& account) const
{
    const ServiceDescriptor* s = findService(service());
    return s && s->ready(account);
}

// The answer keeps its default, Unknown, so a publisher that does not override this never claims
// that a post is missing.
Reconciliation Publisher::findExisting(const std::string&, std::int64_t, const ProjectSnapshot&, std::stop_token)
{
    Reconciliation r;
    r.message = "The blog's " + interface() + " interface cannot list its posts.";
    return r;
}

std::unique_ptr<Publisher> makeFallbackPublisher(std::unique_ptr<Publisher> first, std::unique_ptr<Publisher> second)
{
    return std::make_unique<Fallback>(std::move(first), std::move(second));
}

void judgeNoAnswer(const std::string& error, bool sent, PublishOutcome& o)
{
    o.result = sent ? PublishOutcome::Result::Uncertain : PublishOutcome::Result::Failed;
    o.retryable = !sent;
    o.message = error;
}

void judgeErrorStatus(int status, std::string_view retryAfter, PublishOutcome& o)
{
    using R = PublishOutcome::Result;
    o.httpStatus = status;
    o.unavailable = statusMeansUnavailable(status);
    if (o.unavailable) {
        o.result = R::Fault;  // refused before anything was done: that interface is not there
        return;
    }
    if (status == 429 || status == 503) {
        o.result = R::Failed;
        o.retryable = true;
        if (const auto wait = retryAfterDelay(retryAfter))
            o.retryAfterSeconds = std::min<std::int64_t>(wait->count(), kMaxRetryAfterSeconds);
        return;
    }
    o.result = status >= 500 ? R::Uncertain : R::Fault;
}

void judgeServiceError(const HttpResponse& answer, const std::string& said, PublishOutcome& o)
{
    o.message = said.empty() ? answer.statusLine : said;
    judgeErrorStatus(answer.status, answer.header("Retry-After"), o);
    // Must follow judgeErrorStatus, which sets the flag for statuses such as 404; the Fault it
    // chose remains.
    o.unavailable = false;
}

void judgeNewPostAnswer(const Result<std::string>& answer, bool sent, PublishOutcome& o)
{
    using R = PublishOutcome::Result;
    if (!answer) {
        o.httpStatus = answer.failure().status;
        if (o.httpStatus != 0)
            judgeErrorStatus(o.httpStatus, {}, o);
        else
            judgeNoAnswer(answer.error(), sent, o);
        o.message = answer.error();
        return;
    }
    const std::string& text = *answer;
    if (text.find("<fault>") != std::string::npos) {
        o.result = R::Fault;
        o.message = xmlRpcFaultString(text);
        if (o.message.empty())
            o.message = messageForLog(text);
        // WordPress says "XML-RPC services are disabled on this site." when a site turns it off.
        o.unavailable = toLowerAscii(o.message).find("disabled") != std::string::npos;
        return;
    }
    if (text.find("<methodResponse") == std::string::npos) {
        // A login page, a firewall's page: whatever stood in front of the blog answered, and
        // what became of the request cannot be read from it.
        o.result = R::Uncertain;
        o.message = "The answer is no XML-RPC answer: " + messageForLog(text, 200);
        return;
    }
    o.result = R::Posted;
    if (const std::int32_t id = readPostId(htmlToText(text)); id != 0)
        o.postId = std::to_string(id);
}

bool contentLinks(std::string_view content, const std::string& address)
{
    // Searching for an empty string succeeds at position 0, so without this test all content would
    // seem to link the address.
    if (address.empty())
        return false;
    return content.find(address) != std::string_view::npos ||
           content.find(xmlEscape(address)) != std::string_view::npos;
}

std::vector<DeliveryTarget> deliveryTargets(const ProjectSnapshot& a)
{
    std::vector<DeliveryTarget> out;
    for (const auto& s : services())
        if (s.ready(a))
            out.push_back({s.name, s.blogKey(a)});
    return out;
}

// Uses the same blogKey as deliveryTargets, so a publisher's name for its blog matches the one in
// the delivery records.
std::string deliveryBlog(const Publisher& p, const ProjectSnapshot& a)
{
    const ServiceDescriptor* s = findService(p.service());
    return s ? s->blogKey(a) : p.blogAddress(a);
}

std::vector<std::string> outcomeLines(const PublishOutcome& o, const std::string& address)
{
    if (!o.posted())
        return {" Error ocured while posting to blog for page (" + address + ")", " Error Description: " + o.message};
    std::string line = " Posted message to " + o.blogName + " blog for page (" + address + ")";
    if (o.interface != "XML-RPC")
        line += " through " + o.interface;
    if (!o.postUrl.empty())
        line += " at " + o.postUrl;
    return {line};
}

// Builds one publisher per service whether or not the account is ready, so callers must ask
// ready() before posting.
Publishers makePublishers(HttpClient& http, const ProgramSettings& settings, const ProjectSnapshot& account)
{
    Publishers out;
    for (const auto& s : services())
        out.push_back(s.make(http, settings, account));
    return out;
}

}  // namespace qm
