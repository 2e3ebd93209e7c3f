// Mastodon through its REST interface: a status made of the post's title, the start of its text,
// the page's address and the post's tags as hashtags, within the instance's character limit,
// with a bearer token.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include <nlohmann/json.hpp>

#include "common/text.h"
#include "posting/html_to_text.h"
#include "posting/post_texts.h"
#include "posting/publisher.h"
#include "posting/services.h"
#include "web/encode.h"

namespace qm {

namespace {

using json = nlohmann::json;

constexpr const char* kService = "Mastodon";
// What the instance allows when it does not say (Mastodon's own defaults).
constexpr std::size_t kDefaultMaxCharacters = 500;
// Mastodon counts a web link as a fixed number of characters however long it is, so a
// 200-character address still costs 23 here.
constexpr std::size_t kDefaultUrlCharacters = 23;
// An account lists its statuses 40 at a time; a lookup reads back this many pages at most.
constexpr int kLookupPages = 25;
// The instance's clock and this computer's may differ: statuses up to a day older than the
// attempt are still read.
constexpr std::int64_t kClockMargin = 86400;

// A status's created_at ("2027-01-04T06:00:00.000Z") in seconds since the epoch.
std::optional<std::int64_t> instanceTime(const std::string& text)
{
    // The fields are read as numbers up to the seconds; the fraction and the "Z" are left unread,
    // and the result is taken as UTC. A text with fewer than six fields gives nullopt, which the
    // lookup treats as a status of unknown age.
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) != 6)
        return std::nullopt;
    const std::chrono::year_month_day day{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(mo)),
                                          std::chrono::day(static_cast<unsigned>(d))};
    // Rejects dates the calendar doesn't have, such as 30 February, before they are turned into a
    // day count.
    if (!day.ok())
        return std::nullopt;
    // Dividing a duration by one second gives a plain number. For 2027-01-04T06:00:00 that is
    // 20822 days, or 1799020800 seconds, plus 6 * 3600, which makes 1799042400.
    return std::chrono::sys_days(day).time_since_epoch() / std::chrono::seconds(1) + h * 3600 + mi * 60 + s;
}

std::string baseOf(const ProjectSnapshot& a)
{
    std::string base = a.field(kService, "instance");
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

// Posting runs in three steps: the instance is asked for its limits, the status text is built to
// fit them and sent, and judge() turns the answer into the outcome. When an outcome stays open,
// findExisting() pages back through the account's own statuses looking for one that links the
// address. Requests get their address and token from authorized(), and the account's fields are
// read anew from the snapshot at each call, so the object itself holds nothing but the client.
class Mastodon final : public Publisher {
public:
    // Lets the free function at the end of the file reach the private judge(), so an answer can be
    // judged without sending a request.
    friend void qm::judgeMastodonAnswer(const Result<HttpResponse>&, bool, PublishOutcome&);

    explicit Mastodon(HttpClient& http) : http_(http) {}

    std::string service() const override { return kService; }
    std::string interface() const override { return "API"; }
    std::string blogAddress(const ProjectSnapshot& a) const override { return baseOf(a); }

    PublishOutcome publish(const PostToPublish& post, const ProjectSnapshot& a, std::stop_token stop) override
    {
        PublishOutcome o = outcome(a);
        // This request has to come before the text is built, since the limits decide how much of
        // the text survives.
        const Limits limits = instanceLimits(a, stop);
        // instanceLimits() hides a cancelled request by returning the defaults, so the stop has to
        // be checked here or the status would still be attempted. The false says that no status
        // was sent.
        if (stop.stop_requested()) {
            judgeNoAnswer(Message(Code::Cancelled).text(), false, o);
            return o;
        }
        const std::string link = post.fromFile ? post.furl : post.address;
        // The status is plain text, so the post's HTML body is converted first. The visibility
        // goes through the service's field description, and the field name has to match the one in
        // mastodonService().
        json body = {
            {"status", statusText(post.title, htmlToText(post.body), link, limits, hashtags(post.tags))},
            {"visibility", findService(kService)->value(a, *findService(kService)->field("visibility"))},
        };
        HttpRequest request = authorized(a, "POST", "/api/v1/statuses");
        request.contentType = "application/json; charset=UTF-8";
        // With the replace handler, invalid UTF-8 in a title or text becomes a replacement
        // character; the default handler would throw out of publish().
        request.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
        request.hasBody = true;
        // Mastodon answers a repeated request that has the same key with the status it already
        // made, so a retry makes no second one.
        if (!post.idempotencyKey.empty())
            request.headers.emplace_back("Idempotency-Key", post.idempotencyKey);
        auto r = http_.request(request, stop);
        // lastRequestSent() speaks of the client's latest request, so it must be read before
        // anything else is sent through the same client.
        judge(r, http_.lastRequestSent(), o);
        return o;
    }

    // The account's statuses, newest first, page after page back to the attempt: a status made
    // since then is among them however many came after it. The Idempotency-Key alone would not
    // do, since the instance forgets keys after an hour.
    Reconciliation findExisting(const std::string& address, std::int64_t since, const ProjectSnapshot& a,
                                std::stop_token stop) override
    {
        Reconciliation found;
        // The statuses are listed by account id, which the settings don't hold, so the token's own
        // account is looked up first.
        auto me = http_.request(authorized(a, "GET", "/api/v1/accounts/verify_credentials"), stop);
        // Parsing with exceptions off gives a discarded value for malformed JSON. That is no
        // object, so it falls into the same branch as a failed request.
        const json account = me && me->success() ? json::parse(me->body, nullptr, false) : json();
        if (!account.is_object() || !account.contains("id") || !account["id"].is_string()) {
            found.message = !me ? me.error() : me->success() ? "The answer names no account." : me->statusLine;
            return found;
        }
        const std::string id = account["id"].get<std::string>();
        std::string olderThan;
        // The loop is left for the code below it only by a break, either at the account's oldest
        // status or past the attempt. Each other way out returns with a message and without
        // claiming NotFound, because a wrong NotFound could lead to a second post.
        for (int page = 0; page < kLookupPages; ++page) {
            auto r =
                http_.request(authorized(a, "GET",
                                         "/api/v1/accounts/" + formEncode(id) + "/statuses?limit=40" +
                                             (olderThan.empty() ? std::string() : "&max_id=" + formEncode(olderThan))),
                              stop);
            const json statuses = r && r->success() ? json::parse(r->body, nullptr, false) : json();
            if (!statuses.is_array()) {
                found.message = !r ? r.error() : r->success() ? "The answer is no list of statuses." : r->statusLine;
                return found;
            }
            if (statuses.empty())
                break;  // the account's oldest status was read
            // Set once a status on this page is older than the attempt less the margin. The rest
            // of the page is still searched before the loop stops. With `since` at 1799042400, the
            // status must be made before 1798956000.
            bool reachedAttempt = false;
            for (const auto& s : statuses) {
                if (!s.is_object())
                    continue;
                if (s.contains("content") && s["content"].is_string() &&
                    contentLinks(s["content"].get<std::string>(), address)) {
                    found.answer = Reconciliation::Answer::Found;
                    if (s.contains("id") && s["id"].is_string())
                        found.postId = s["id"].get<std::string>();
                    if (s.contains("url") && s["url"].is_string())
                        found.postUrl = s["url"].get<std::string>();
                    return found;
                }
                // A status whose time is missing or unreadable doesn't end the search; it only
                // says nothing about how far back the page goes.
                if (s.contains("created_at") && s["created_at"].is_string())
                    if (const auto made = instanceTime(s["created_at"].get<std::string>()))
                        reachedAttempt = reachedAttempt || *made < since - kClockMargin;
            }
            if (reachedAttempt)
                break;
            const json& last = statuses.back();
            // The last id is the cursor for the next page. If it is missing, or the same as the
            // one just used, the next request would bring no progress, so the lookup gives up.
            if (!last.is_object() || !last.contains("id") || !last["id"].is_string() ||
                last["id"].get<std::string>() == olderThan) {
                found.message = "The account's statuses cannot be read further back.";
                return found;
            }
            olderThan = last["id"].get<std::string>();
            // The last permitted page was full of statuses newer than the attempt, so older ones
            // remain unread and the question stays open.
            if (page + 1 == kLookupPages) {
                found.message = "The account made more statuses since the attempt than were read (" +
                                std::to_string(kLookupPages * 40) + ").";
                return found;
            }
        }
        found.answer = Reconciliation::Answer::NotFound;
        return found;
    }

private:
    // Starts with the defaults, and each value is replaced on its own, so an instance that names
    // just one limit keeps the default for the other.
    struct Limits {
        std::size_t maxCharacters = kDefaultMaxCharacters;
        std::size_t urlCharacters = kDefaultUrlCharacters;
    };

    // The instance's limits; its defaults when it does not answer them.
    Limits instanceLimits(const ProjectSnapshot& a, std::stop_token stop)
    {
        Limits limits;
        auto r = http_.request(authorized(a, "GET", "/api/v1/instance"), stop);
        if (!r || !r->success())
            return limits;
        const json answer = json::parse(r->body, nullptr, false);
        const json* statuses = nullptr;
        // Each level is checked before it is indexed, because operator[] on a const json requires
        // the key to exist.
        if (answer.is_object() && answer.contains("configuration") && answer["configuration"].is_object() &&
            answer["configuration"].contains("statuses") && answer["configuration"]["statuses"].is_object())
            statuses = &answer["configuration"]["statuses"];
        if (!statuses)
            return limits;
        // Takes a value only if it is a non-negative integer of at least `least`. A zero, a
        // negative number, a fraction or a string leaves the default in place.
        const auto number = [&](const char* key, std::size_t& to, std::size_t least) {
            if (statuses->contains(key) && (*statuses)[key].is_number_unsigned() && (*statuses)[key].get<std::size_t>() >= least)
                to = (*statuses)[key].get<std::size_t>();
        };
        number("max_characters", limits.maxCharacters, 1);
        number("characters_reserved_per_url", limits.urlCharacters, 1);
        return limits;
    }

    // The title, the start of the text, and the address whole; the text shortened at a word to
    // fit the limit, where an address counts as the instance says.
    // The post's tags as hashtags: a tag's words joined, each after the first with a capital
    // (ASCII) letter, keeping letters, digits, "_" and every non-ASCII character; a tag without a
    // letter makes none (Mastodon links no hashtag of digits only).
    static std::vector<std::string> hashtags(const std::vector<std::string>& tags)
    {
        std::vector<std::string> out;
        for (const std::string& tag : tags) {
            std::string word;
            // `letter` records whether the tag has any letter at all; `startWord` is set by a
            // dropped character and makes the next kept one a capital. "open source" becomes
            // "openSource", and "2027" yields nothing.
            bool letter = false, startWord = false;
            for (const char ch : tag) {
                const auto b = static_cast<unsigned char>(ch);
                // Bytes from 0x80 up belong to multi-byte UTF-8 characters. They are kept
                // unchanged and count as letters, so a tag in a non-Latin script still makes a
                // hashtag.
                const bool alpha = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || b >= 0x80;
                if (!alpha && !(ch >= '0' && ch <= '9') && ch != '_') {
                    // Separators before the first kept character don't start a new word, so a
                    // leading space or "#" leaves the first letter's case alone.
                    startWord = !word.empty();
                    continue;
                }
                letter = letter || alpha;
                word += startWord && ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
                startWord = false;
            }
            const std::string hashtag = "#" + word;
            // Tags that differ only in ASCII case count as one, and the first spelling wins.
            if (letter && std::none_of(out.begin(), out.end(),
                                       [&](const std::string& h) { return toLowerAscii(h) == toLowerAscii(hashtag); }))
                out.push_back(hashtag);
        }
        return out;
    }

    // Space is reserved for the address and hashtags first, and the title and text get what is
    // left. With a limit of 500, a web address and no hashtags, 23 + 2 are reserved and 475
    // characters remain.
    static std::string statusText(const std::string& title, const std::string& text, const std::string& link,
                                  const Limits& limits, const std::vector<std::string>& tags = {})
    {
        // Hashtags after the address, as many as fit in a quarter of the limit.
        std::string hashtagLine;
        std::size_t hashtagCount = 0;
        for (const std::string& tag : tags) {
            // The first hashtag also pays for the blank line before it (2), later ones for a space
            // (1). "#openSource" and "#news" cost 13 + 6 = 19 of the 125 characters that a limit
            // of 500 allows.
            const std::size_t n = utf8Characters(tag) + (hashtagLine.empty() ? 2 : 1);
            // Skips just this tag, so a shorter one later in the list may still fit.
            if (hashtagCount + n > limits.maxCharacters / 4)
                continue;
            hashtagLine += (hashtagLine.empty() ? "" : " ") + tag;
            hashtagCount += n;
        }
        // Only web addresses get the instance's fixed cost; another kind of link is counted by its
        // real length.
        const bool web = toLowerAscii(link.substr(0, 8)).rfind("http", 0) == 0;
        const std::size_t linkCount =
            (link.empty() ? 0 : (web ? limits.urlCharacters : utf8Characters(link)) + 2) + hashtagCount;
        std::string words = collapseSpaces(title);
        if (const std::string body = collapseSpaces(text); !body.empty())
            words += (words.empty() ? "" : "\n\n") + body;
        // The subtraction is unsigned, so without the comparison a small limit would wrap round to
        // a huge room.
        const std::size_t room = limits.maxCharacters > linkCount ? limits.maxCharacters - linkCount : 0;
        // One character of the room is kept for the ellipsis: with room for 475, at most 474
        // characters of the words stay. No room at all drops the words, and the status is just the
        // address and hashtags.
        if (utf8Characters(words) > room) {
            // Cut before the last space that leaves room for the ellipsis.
            const std::size_t cut = room == 0 ? 0 : utf8PrefixBytes(words, room - 1);
            std::size_t end = words.rfind(' ', cut);
            // Without a space to cut at, as in one very long word or a script written without
            // spaces, the cut falls inside the text.
            if (end == std::string::npos || end == 0)
                end = cut;
            words.resize(end);
            while (!words.empty() && (words.back() == ' ' || words.back() == '\n'))
                words.pop_back();
            if (!words.empty())
                words += "\u2026";
        }
        if (!link.empty())
            words = words.empty() ? link : words + "\n\n" + link;
        if (!hashtagLine.empty())
            words += (words.empty() ? "" : "\n\n") + hashtagLine;
        return words;
    }

    // The path must start with a slash, since baseOf() ends without one.
    HttpRequest authorized(const ProjectSnapshot& a, const char* method, const std::string& path) const
    {
        HttpRequest request;
        request.method = method;
        request.address = baseOf(a) + path;
        request.headers = {{"Accept", "application/json"},
                           {"Authorization", "Bearer " + a.field(kService, "token")}};
        return request;
    }

    // Static, and fed only with the answer and whether the request went out, so it needs neither a
    // client nor an account.
    static void judge(const Result<HttpResponse>& r, bool sent, PublishOutcome& o)
    {
        using R = PublishOutcome::Result;
        if (!r) {
            judgeNoAnswer(r.error(), sent, o);
            return;
        }
        const json answer = json::parse(r->body, nullptr, false);
        if (!r->success()) {
            const bool mastodonError = answer.is_object() && answer.contains("error") && answer["error"].is_string();
            judgeServiceError(*r, mastodonError ? messageForLog(answer["error"].get<std::string>()) : "", o);
            // Must follow judgeServiceError(), whose result it overrides: a refused token stays
            // refused until the user sets a new one.
            if (r->status == 401 || r->status == 403) {
                o.result = R::Fault;
                o.message += " (the access token was refused: set a new token with quillmere-cli account set)";
            }
            return;
        }
        // A success status alone is no proof of a post, as a login page can come with a 200 too.
        // Without an id the outcome is Uncertain rather than Posted or failed.
        if (!answer.is_object() || !answer.contains("id") || !answer["id"].is_string() ||
            answer["id"].get_ref<const std::string&>().empty()) {
            o.result = R::Uncertain;
            o.message = "The answer is no Mastodon status: " + messageForLog(r->body, 200);
            return;
        }
        o.result = R::Posted;
        o.postId = answer["id"].get<std::string>();
        if (answer.contains("url") && answer["url"].is_string())
            o.postUrl = answer["url"].get<std::string>();
    }

    // Not owned; the client must outlive the publisher.
    HttpClient& http_;
};

}  // namespace

void judgeMastodonAnswer(const Result<HttpResponse>& answer, bool sent, PublishOutcome& o)
{
    Mastodon::judge(answer, sent, o);
}

std::unique_ptr<Publisher> makeMastodonPublisher(HttpClient& http) { return std::make_unique<Mastodon>(http); }

ServiceDescriptor mastodonService()
{
    using Kind = AccountField::Kind;
    ServiceDescriptor d;
    d.name = kService;
    d.fields = {
        {"instance", Kind::Url, true, {}, "the instance's address, e.g. https://mastodon.example", nullptr, nullptr},
        {"token", Kind::Secret, true, {}, "an access token with the write:statuses scope", nullptr, nullptr},
        {"visibility", Kind::List, false, {"public", "unlisted", "private", "direct"}, "who sees the statuses",
         nullptr, nullptr},
    };
    d.features = kFeatureTitle | kFeatureTags;
    d.reconciles = true;
    // The lambda holds a copy of the descriptor as it stands here, so the fields have to be filled
    // in above this line. A reference would dangle once the function returns.
    d.ready = [d](const ProjectSnapshot& a) { return d.complete(a); };
    d.blogKey = baseOf;
    d.pingTarget = [](const ProjectSnapshot&) { return std::string(); };  // a status is no weblog
    d.describe = [](const ProgramSettings&, const ProjectSnapshot& a) { return "Mastodon account at " + baseOf(a); };
    d.make = [](HttpClient& http, const ProgramSettings&, const ProjectSnapshot&) { return makeMastodonPublisher(http); };
    return d;
}

}  // namespace qm
