#include "web/url.h"

namespace qm {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

void splitAuthority(std::string_view authority, Url& url)
{
    url.hasAuthority = true;
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos) {
        url.hasUserInfo = true;
        url.userInfo = std::string(authority.substr(0, at));
        authority.remove_prefix(at + 1);
    }
    std::string_view::size_type colon = std::string_view::npos;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close != std::string_view::npos && close + 1 < authority.size() && authority[close + 1] == ':')
            colon = close + 1;
    } else {
        colon = authority.rfind(':');
    }
    if (colon != std::string_view::npos) {
        url.hasPort = true;
        url.port = std::string(authority.substr(colon + 1));
        authority = authority.substr(0, colon);
    }
    url.host = std::string(authority);
}

// The base path up to and including its last "/", then the reference's path.
std::string mergePaths(const Url& base, std::string_view refPath)
{
    if (base.hasAuthority && base.path.empty())
        return "/" + std::string(refPath);
    const auto slash = base.path.rfind('/');
    if (slash == std::string::npos)
        return std::string(refPath);
    std::string merged;
    merged.reserve(slash + 1 + refPath.size());
    merged.append(base.path, 0, slash + 1);
    merged.append(refPath);
    return merged;
}

}  // namespace

bool isSchemeName(std::string_view text)
{
    if (text.empty() || !isAlpha(text.front()))
        return false;
    for (const char c : text) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

Url splitUrl(std::string_view text)
{
    Url url;
    const auto first = text.find_first_of(":/?#");
    if (first != std::string_view::npos && text[first] == ':' && isSchemeName(text.substr(0, first))) {
        url.scheme = std::string(text.substr(0, first));
        text.remove_prefix(first + 1);
    }
    if (text.size() >= 2 && text[0] == '/' && text[1] == '/') {
        text.remove_prefix(2);
        const auto end = text.find_first_of("/?#");
        splitAuthority(text.substr(0, end), url);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end);
    }
    const auto hash = text.find('#');
    if (hash != std::string_view::npos) {
        url.hasFragment = true;
        url.fragment = std::string(text.substr(hash + 1));
        text = text.substr(0, hash);
    }
    const auto question = text.find('?');
    if (question != std::string_view::npos) {
        url.hasQuery = true;
        url.query = std::string(text.substr(question + 1));
        text = text.substr(0, question);
    }
    url.path = std::string(text);
    return url;
}

std::string joinAuthority(const Url& url)
{
    std::string out;
    if (url.hasUserInfo) {
        out += url.userInfo;
        out += '@';
    }
    out += url.host;
    if (url.hasPort) {
        out += ':';
        out += url.port;
    }
    return out;
}

std::string joinUrl(const Url& url)
{
    std::string out;
    if (url.hasScheme()) {
        out += url.scheme;
        out += ':';
    }
    if (url.hasAuthority) {
        out += "//";
        out += joinAuthority(url);
    }
    out += url.path;
    if (url.hasQuery) {
        out += '?';
        out += url.query;
    }
    if (url.hasFragment) {
        out += '#';
        out += url.fragment;
    }
    return out;
}

std::string removeDotSegments(std::string_view in)
{
    std::string out;
    out.reserve(in.size());
    // Drops the output's last segment and the "/" before it; each byte leaves at most once.
    const auto dropLastSegment = [&out] {
        const auto slash = out.rfind('/');
        out.resize(slash == std::string::npos ? 0 : slash);
    };
    while (!in.empty()) {
        if (in.starts_with("../")) {
            in.remove_prefix(3);
        } else if (in.starts_with("./")) {
            in.remove_prefix(2);
        } else if (in.starts_with("/./")) {
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.starts_with("/../")) {
            in.remove_prefix(3);
            dropLastSegment();
        } else if (in == "/..") {
            in = "/";
            dropLastSegment();
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            const auto next = in.find('/', 1);
            const auto segment = in.substr(0, next);
            out.append(segment);
            in.remove_prefix(segment.size());
        }
    }
    return out;
}

Url resolveReference(const Url& base, const Url& ref)
{
    Url target;
    if (ref.hasScheme()) {
        target = ref;
        target.path = removeDotSegments(ref.path);
        return target;
    }
    if (ref.hasAuthority) {
        target = ref;
        target.path = removeDotSegments(ref.path);
    } else {
        if (ref.path.empty()) {
            target.path = base.path;
            target.hasQuery = ref.hasQuery || base.hasQuery;
            target.query = ref.hasQuery ? ref.query : base.query;
        } else {
            if (ref.path.front() == '/')
                target.path = removeDotSegments(ref.path);
            else
                target.path = removeDotSegments(mergePaths(base, ref.path));
            target.hasQuery = ref.hasQuery;
            target.query = ref.query;
        }
        target.hasAuthority = base.hasAuthority;
        target.hasUserInfo = base.hasUserInfo;
        target.userInfo = base.userInfo;
        target.host = base.host;
        target.hasPort = base.hasPort;
        target.port = base.port;
    }
    target.scheme = base.scheme;
    target.hasFragment = ref.hasFragment;
    target.fragment = ref.fragment;
    return target;
}

}  // namespace qm
