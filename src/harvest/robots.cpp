/*
 * Decides which addresses of a site a crawler may fetch. robotsFetchOptions says how to get
 * robots.txt, robotsOfAnswer turns the outcome into a RobotsRules, parsing the body on success and
 * otherwise allowing or refusing everything, and allowed() then tests paths in the form
 * robotsPathOf gives. Patterns are normalized when parsed and paths when tested, both through
 * normalizeEscapes, so robotsPatternMatches can compare plain bytes. originOf gives the text that
 * robotsOfAnswer takes as its origin.
 */
#include "harvest/robots.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "common/text.h"
#include "web/url.h"

namespace qm {

namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Percent escapes in upper case and bytes outside printable ASCII escaped, so that a rule and a
// path written with different escapes compare equal.
std::string normalizeEscapes(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The bound keeps both digits inside the text. A % without two hex digits falls through to
        // the last branch and stays as it is. Escapes are never decoded, so %2f becomes %2F and
        // not a slash.
        if (c == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])) {
            out += '%';
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 2])));
            i += 2;
        } else if (c <= 0x20 || c >= 0x7f) {
            // Each byte is escaped on its own: the UTF-8 pair C3 A9 becomes %C3%A9.
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A body in UTF-16 (told by its byte order mark) as UTF-8; a UTF-8 mark dropped.
std::string asUtf8(std::string_view body)
{
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(body[i]); };
    if (body.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF)
        return std::string(body.substr(3));
    const bool le = body.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE;
    const bool be = body.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF;
    if (!le && !be)
        return std::string(body);
    std::string out;
    out.reserve(body.size() / 2);
    std::uint32_t high = 0;
    // Starts behind the mark; an odd last byte is left unread.
    for (std::size_t i = 2; i + 1 < body.size(); i += 2) {
        const std::uint32_t unit = le ? (at(i) | (at(i + 1) << 8)) : ((at(i) << 8) | at(i + 1));
        if (unit >= 0xD800 && unit < 0xDC00) {
            high = unit;
            continue;
        }
        if (unit >= 0xDC00 && unit < 0xE000) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A half without its partner
            // adds nothing to the output.
            if (high != 0)
                appendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
            high = 0;
            continue;
        }
        high = 0;
        appendUtf8(out, unit);
    }
    return out;
}

bool sameToken(std::string_view value, std::string_view token)
{
    // "Quillmere/1.0" and "quillmere" name the same crawler.
    const std::size_t end = value.find_first_of("/ \t");
    const std::string_view name = value.substr(0, end);
    return toLowerAscii(std::string(name)) == toLowerAscii(std::string(token));
}

}  // namespace

RobotsRules RobotsRules::disallowAll()
{
    RobotsRules r;
    r.everything_ = true;
    return r;
}

RobotsRules RobotsRules::parse(std::string_view body, std::string_view productToken, bool truncated)
{
    std::string text = asUtf8(body);
    if (truncated) {
        // With no line end at all, the only line may be partial, so nothing is kept.
        const std::size_t lastEnd = text.find_last_of("\r\n");
        text.resize(lastEnd == std::string::npos ? 0 : lastEnd);
    }

    struct Group {
        bool forUs = false, forAll = false;
        std::vector<Rule> rules;
        std::optional<double> delay;
    };
    std::vector<Group> groups;
    bool inAgents = false;  // the previous rule line was a user-agent line
    RobotsRules out;

    std::size_t pos = 0;
    while (pos < text.size()) {
        // Either byte ends a line, so CRLF yields an extra empty line, which has no colon and is
        // skipped without touching inAgents.
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line = std::string_view(text).substr(pos, end - pos);
        pos = end + 1;
        if (const auto hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string key = toLowerAscii(trim(line.substr(0, colon)));
        const std::string value = trim(line.substr(colon + 1));

        if (key == "user-agent") {
            // Adjacent user-agent lines share one group, and the rules after them apply to each
            // agent named. Blank, sitemap and unknown lines in between do not end the run, since
            // only a rule line clears inAgents.
            if (!inAgents)
                groups.emplace_back();
            inAgents = true;
            if (value == "*")
                groups.back().forAll = true;
            else if (sameToken(value, productToken))
                groups.back().forUs = true;
            continue;
        }
        if (key == "sitemap") {
            // Not part of any group.
            if (!value.empty())
                out.sitemaps_.push_back(value);
            continue;
        }
        if (key != "allow" && key != "disallow" && key != "crawl-delay")
            continue;
        inAgents = false;
        if (groups.empty())
            continue;  // a rule before any user-agent line belongs to no one
        Group& g = groups.back();
        if (key == "crawl-delay") {
            char* stop = nullptr;
            const double seconds = std::strtod(value.c_str(), &stop);
            // Text without a leading number, infinities, NaN and negatives leave the delay unset
            // or at its earlier value; "5s" reads as 5.
            if (stop != value.c_str() && std::isfinite(seconds) && seconds >= 0)
                g.delay = seconds;
            continue;
        }
        if (value.empty())
            continue;  // an empty Disallow allows everything: no rule
        g.rules.push_back({normalizeEscapes(value), key == "allow"});
    }

    // The groups naming this crawler, merged; else those for every crawler.
    const bool anyForUs = std::any_of(groups.begin(), groups.end(), [](const Group& g) { return g.forUs; });
    for (const Group& g : groups) {
        // The groups for every crawler count only when no group names this one: a single named
        // group, even without rules, shuts them out.
        if (anyForUs ? !g.forUs : !g.forAll)
            continue;
        out.rules_.insert(out.rules_.end(), g.rules.begin(), g.rules.end());
        if (g.delay) {
            // Capped before the cast, so a huge number cannot overflow the integer: 2.5 gives 2500
            // ms, 300 gives 120000 ms.
            const auto ms = std::chrono::milliseconds(
                static_cast<std::int64_t>(std::min(*g.delay * 1000.0, double(kMaxCrawlDelay.count()))));
            // Of several merged groups the longest delay holds.
            out.crawlDelay_ = std::max(out.crawlDelay_.value_or(ms), ms);
        }
    }
    return out;
}

bool RobotsRules::allowed(std::string_view pathAndQuery) const
{
    // Comes before everything_, so robots.txt itself can be fetched even under disallowAll.
    if (pathAndQuery == "/robots.txt")
        return true;
    if (everything_)
        return false;
    const std::string path = normalizeEscapes(pathAndQuery);
    // The longest matching pattern decides; between equally long ones, Allow.
    const Rule* best = nullptr;
    for (const Rule& r : rules_) {
        if (!robotsPatternMatches(r.pattern, path))
            continue;
        // Lengths are those of the normalized patterns, wildcards included. With Disallow /a and
        // Allow /a/b, the path /a/b/c matches both and the longer one allows it. With no match
        // best stays null and the path is allowed.
        if (!best || r.pattern.size() > best->pattern.size() ||
            (r.pattern.size() == best->pattern.size() && r.allow && !best->allow))
            best = &r;
    }
    return !best || best->allow;
}

bool robotsPatternMatches(std::string_view pattern, std::string_view path)
{
    const bool anchored = !pattern.empty() && pattern.back() == '$';
    if (anchored)
        pattern.remove_suffix(1);
    // Pieces between the stars: the first must start the path, each next one is taken at its
    // first place after the one before (the earliest place leaves the most room), and with "$"
    // the last must end the path.
    std::size_t star = pattern.find('*');
    const std::string_view first = pattern.substr(0, star);
    if (path.substr(0, first.size()) != first)
        return false;
    // Without a star the pattern is a plain prefix, and with $ the lengths must agree as well.
    if (star == std::string_view::npos)
        return !anchored || path.size() == first.size();
    // Bytes before this position are already taken by earlier pieces; it never passes the end of
    // path.
    std::size_t at = first.size();
    std::string_view rest = pattern.substr(star + 1);
    while (true) {
        star = rest.find('*');
        const std::string_view piece = rest.substr(0, star);
        if (star == std::string_view::npos) {
            if (!anchored)
                return path.find(piece, at) != std::string_view::npos;
            return path.size() >= at + piece.size() && path.substr(path.size() - piece.size()) == piece;
        }
        const std::size_t found = path.find(piece, at);
        if (found == std::string_view::npos)
            return false;
        at = found + piece.size();
        rest = rest.substr(star + 1);
    }
}

std::string robotsPathOf(std::string_view address)
{
    const UrlView u = splitUrlView(address);
    std::string out = u.path.empty() ? std::string("/") : std::string(u.path);
    if (u.hasQuery) {
        out += '?';
        out += u.query;
    }
    return out;
}

std::string originOf(std::string_view address)
{
    const UrlView u = splitUrlView(address);
    std::string out = toLowerAscii(std::string(u.scheme)) + "://" + toLowerAscii(std::string(u.host));
    if (u.hasPort && !u.port.empty())
        out += ":" + std::string(u.port);
    return out;
}

FetchOptions robotsFetchOptions()
{
    FetchOptions options;
    options.acceptCompressed = true;
    options.maxRedirects = 5;
    options.truncateAt = RobotsRules::kMaxBytes;
    return options;
}

RobotsRules robotsOfAnswer(const Result<FetchResponse>& fetched, const std::string& origin, const Log& log,
                           std::string_view verb)
{
    const std::string address = origin + "/robots.txt";
    // Begins with the bracket that closes the one opened after "could not be read" in both log
    // lines.
    const std::string consequence = "): nothing is " + std::string(verb) + " from " + origin;
    if (!fetched) {
        if (fetched.code() == Code::TooManyRedirects) {
            // Taken as missing, as a 4xx answer.
            log.addLogLine(" " + address + ": too many redirects, read as no robots.txt");
            return RobotsRules::allowAll();
        }
        log.addLogLine(" " + address + " could not be read (" + fetched.error() + consequence);
        return RobotsRules::disallowAll();
    }
    const FetchResponse& r = fetched.value();
    if (r.success())
        return RobotsRules::parse(r.body, RobotsRules::kProductToken, r.truncated);
    // A server that fails or asks for patience may not want to be crawled: ask again next run.
    if (r.status >= 500 || r.status == 429) {
        log.addLogLine(" " + address + " could not be read (" + r.statusLine + consequence);
        return RobotsRules::disallowAll();
    }
    // Reached by any status below 500 that is neither a success nor 429.
    return RobotsRules::allowAll();
}

}  // namespace qm
