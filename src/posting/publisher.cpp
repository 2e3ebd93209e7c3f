#include "posting/publisher.h"

#include "common/text.h"
#include "posting/blogger_oauth.h"
#include "posting/html_to_text.h"
#include "posting/post_texts.h"

namespace qm {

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

// The status code of a status line "HTTP/1.1 404 Not Found"; 0 when the text is none.
int statusOf(const std::string& message)
{
    if (message.rfind("HTTP/", 0) != 0)
        return 0;
    const auto space = message.find(' ');
    return space == std::string::npos ? 0 : leadingInt32(std::string_view(message).substr(space + 1));
}

// Answers that say the interface is not there at all, rather than that the post was refused.
bool statusMeansUnavailable(int status) { return status == 403 || status == 404 || status == 405 || status == 501; }

class Fallback final : public Publisher {
public:
    Fallback(std::unique_ptr<Publisher> first, std::unique_ptr<Publisher> second)
        : first_(std::move(first)), second_(std::move(second))
    {}
    std::string service() const override { return first_->service(); }
    std::string interface() const override { return first_->interface(); }
    bool ready(const ProjectSnapshot& a) const override { return first_->ready(a); }
    std::string blogAddress(const ProjectSnapshot& a) const override { return first_->blogAddress(a); }
    PublishOutcome publish(const PostToPublish& post, const ProjectSnapshot& a, std::stop_token stop) override
    {
        PublishOutcome o = first_->publish(post, a, stop);
        if (!o.unavailable || stop.stop_requested() || !second_->ready(a))
            return o;
        return second_->publish(post, a, stop);
    }

private:
    std::unique_ptr<Publisher> first_, second_;
};

}  // namespace

std::unique_ptr<Publisher> makeFallbackPublisher(std::unique_ptr<Publisher> first, std::unique_ptr<Publisher> second)
{
    return std::make_unique<Fallback>(std::move(first), std::move(second));
}

void judgeNewPostAnswer(const Result<std::string>& answer, PublishOutcome& o)
{
    using R = PublishOutcome::Result;
    if (!answer) {
        const int status = statusOf(answer.error());
        o.result = status != 0 ? R::Fault : R::Failed;
        o.message = answer.error();
        o.unavailable = statusMeansUnavailable(status);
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
    o.result = R::Posted;
    if (const std::int32_t id = readPostId(htmlToText(text)); id != 0)
        o.postId = std::to_string(id);
    o.unavailable = !text.empty() && text.find("<methodResponse") == std::string::npos;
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

Publishers makePublishers(HttpClient& http, const ProgramSettings& settings, const ProjectSnapshot& account)
{
    Publishers out;
    if (bloggerConnected(settings, account))
        out.push_back(makeBloggerApiPublisher(http, settings));
    else
        out.push_back(makeBloggerXmlRpcPublisher(http, settings.endpoints));
    switch (settings.wordpressApi) {
    case ProgramSettings::kWordPressApiXmlRpc:
        out.push_back(makeWordPressXmlRpcPublisher(http, settings.endpoints));
        break;
    case ProgramSettings::kWordPressApiRest: out.push_back(makeWordPressRestPublisher(http, settings.endpoints)); break;
    default:
        out.push_back(makeFallbackPublisher(makeWordPressXmlRpcPublisher(http, settings.endpoints),
                                            makeWordPressRestPublisher(http, settings.endpoints)));
    }
    return out;
}

}  // namespace qm
