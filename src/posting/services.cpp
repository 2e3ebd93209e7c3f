#include "posting/services.h"

#include <algorithm>

#include "common/text.h"
#include "posting/blogger_oauth.h"

namespace qm {

namespace {

using Kind = AccountField::Kind;

// "off" stands first because value() falls back to the first choice of a list.
const std::vector<std::string> kSwitch = {"off", "on"};

// A field kept in a text column of the blog table.
AccountField column(std::string name, Kind kind, bool required, std::string help, std::string ProjectSnapshot::*snap,
                    std::string Blog::*blog)
{
    AccountField f{std::move(name), kind, required, {}, std::move(help), nullptr, nullptr};
    f.get = [snap](const ProjectSnapshot& a) { return a.*snap; };
    f.set = [blog](Blog& b, const std::string& v) { b.*blog = v; };
    return f;
}

// The switch that makes a project post to a service of the blog table.
AccountField onSwitch(bool ProjectSnapshot::*snap, bool Blog::*blog)
{
    AccountField f{"on", Kind::List, false, kSwitch, "post to this service", nullptr, nullptr};
    f.get = [snap](const ProjectSnapshot& a) { return std::string(a.*snap ? "on" : "off"); };
    // Everything but the exact word "on" switches the service off, including the empty value that
    // checkFieldValue lets through.
    f.set = [blog](Blog& b, const std::string& v) { b.*blog = v == "on"; };
    return f;
}

bool isHttpAddress(const std::string& value)
{
    const std::string lower = toLowerAscii(value);
    for (const std::string scheme : {"http://", "https://"})
        if (lower.rfind(scheme, 0) == 0 && lower.size() > scheme.size() && lower[scheme.size()] != '/')
            return true;
    return false;
}

}  // namespace

ServiceDescriptor bloggerService()
{
    ServiceDescriptor d;
    d.name = "Blogger";
    AccountField bid{"bid", Kind::Number, true, {}, "the blog's id", nullptr, nullptr};
    // A blog id below 1 names no blog.
    bid.get = [](const ProjectSnapshot& a) { return a.bid >= 1 ? std::to_string(a.bid) : std::string(); };
    bid.set = [](Blog& b, const std::string& v) { b.bid = parseInt64(v).value_or(0); };
    d.fields = {
        onSwitch(&ProjectSnapshot::pb, &Blog::pb),
        std::move(bid),
        column("user", Kind::Text, true, "the account's user name", &ProjectSnapshot::user, &Blog::user),
        column("pass", Kind::Secret, true, "the account's password", &ProjectSnapshot::pass, &Blog::pass),
        column("url", Kind::Url, false, "the blog's address (pinged)", &ProjectSnapshot::url, &Blog::url),
    };
    d.features = kFeatureTitle | kFeatureCategories | kFeatureTags | kFeatureDraft | kFeatureFeaturedImage;
    d.reconciles = true;
    d.ready = [](const ProjectSnapshot& a) { return a.pb && a.bid >= 0; };
    d.blogKey = [](const ProjectSnapshot& a) { return std::to_string(a.bid); };
    d.pingTarget = [](const ProjectSnapshot& a) { return a.url; };
    d.describe = [](const ProgramSettings& s, const ProjectSnapshot& a) {
        return s.endpoints.bloggerDomain + " blog " + std::to_string(a.bid);
    };
    d.make = [](HttpClient& http, const ProgramSettings& s, const ProjectSnapshot& a) {
        return bloggerConnected(s, a) ? makeBloggerApiPublisher(http, s)
                                      : makeBloggerXmlRpcPublisher(http, s.endpoints);
    };
    return d;
}

ServiceDescriptor wordpressService()
{
    ServiceDescriptor d;
    d.name = "WordPress";
    d.fields = {
        onSwitch(&ProjectSnapshot::pw, &Blog::pw),
        column("url", Kind::Url, true, "the blog's address", &ProjectSnapshot::wurl, &Blog::wurl),
        column("user", Kind::Text, true, "the account's user name", &ProjectSnapshot::wuser, &Blog::wuser),
        column("pass", Kind::Secret, true, "the account's (application) password", &ProjectSnapshot::wpass,
               &Blog::wpass),
    };
    d.features = kFeatureTitle | kFeatureCategories | kFeatureTags | kFeatureDraft | kFeatureFeaturedImage;
    d.reconciles = true;
    d.ready = [](const ProjectSnapshot& a) { return !a.wurl.empty() && a.pw; };
    d.blogKey = [](const ProjectSnapshot& a) { return a.wurl; };
    d.pingTarget = [](const ProjectSnapshot& a) { return a.wurl; };
    d.describe = [](const ProgramSettings&, const ProjectSnapshot& a) { return "WordPress blog " + a.wurl; };
    d.make = [](HttpClient& http, const ProgramSettings& s, const ProjectSnapshot&) -> std::unique_ptr<Publisher> {
        switch (s.wordpressApi) {
        case ProgramSettings::kWordPressApiXmlRpc: return makeWordPressXmlRpcPublisher(http, s.endpoints);
        case ProgramSettings::kWordPressApiRest: return makeWordPressRestPublisher(http, s.endpoints);
        default:
            return makeFallbackPublisher(makeWordPressXmlRpcPublisher(http, s.endpoints),
                                         makeWordPressRestPublisher(http, s.endpoints));
        }
    };
    return d;
}

// The list's order is the posting order and also the order of the delivery targets. Each name in
// QM_SERVICES needs a function called name plus Service, so blogger requires bloggerService(). The
// vector is const and lives until the program ends, so pointers into it stay valid.
const std::vector<ServiceDescriptor>& services()
{
#define QM_DESCRIBE_SERVICE(name) name##Service(),
    static const std::vector<ServiceDescriptor> all = {QM_SERVICES(QM_DESCRIBE_SERVICE)};
#undef QM_DESCRIBE_SERVICE
    return all;
}

// Ignores ASCII case, so "wordpress" finds "WordPress"; an unknown name gives null.
const ServiceDescriptor* findService(std::string_view name)
{
    const std::string wanted = toLowerAscii(std::string(name));
    for (const auto& s : services())
        if (toLowerAscii(s.name) == wanted)
            return &s;
    return nullptr;
}

std::string ServiceDescriptor::value(const ProjectSnapshot& account, const AccountField& f) const
{
    std::string v = f.get ? f.get(account) : account.field(name, f.name);
    // An unset list field reads as its first choice, so a required list that has choices never
    // counts as missing in complete().
    if (v.empty() && f.kind == Kind::List && !f.choices.empty())
        v = f.choices.front();
    return v;
}

// Unlike findService, this compares the exact case. The pointer is good only as long as the
// descriptor's fields are left alone.
const AccountField* ServiceDescriptor::field(std::string_view fieldName) const
{
    for (const auto& f : fields)
        if (f.name == fieldName)
            return &f;
    return nullptr;
}

bool ServiceDescriptor::complete(const ProjectSnapshot& account) const
{
    return std::all_of(fields.begin(), fields.end(),
                       [&](const AccountField& f) { return !f.required || !value(account, f).empty(); });
}

// Returns the reason for a refusal, or nullopt when the value is accepted.
std::optional<std::string> checkFieldValue(const AccountField& f, const std::string& value)
{
    // Empty means clearing the field and passes even for a required one; noticing the gap is left
    // to complete().
    if (value.empty())
        return std::nullopt;
    if (value.size() > 4096)
        return "The value of " + f.name + " is too long.";
    // The cast matters where char is signed: the bytes of a UTF-8 letter would be negative there
    // and count as control characters.
    if (std::any_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }))
        return "The value of " + f.name + " holds control characters.";
    switch (f.kind) {
    case Kind::Number:
        // Signs are refused separately, so "-5" and "+5" fail while "5" passes.
        if (!parseInt64(value) || value.front() == '-' || value.front() == '+')
            return "The value of " + f.name + " must be a whole number.";
        break;
    case Kind::Url:
        if (!isHttpAddress(value))
            return "The value of " + f.name + " must be an http:// or https:// address.";
        break;
    case Kind::List:
        if (std::find(f.choices.begin(), f.choices.end(), value) == f.choices.end()) {
            std::string all;
            for (const auto& c : f.choices)
                all += (all.empty() ? "" : ", ") + c;
            return "The value of " + f.name + " must be one of: " + all + ".";
        }
        break;
    case Kind::Text:
    case Kind::Secret: break;
    }
    // Runs last, so a field's own check only sees values that are not empty and fit their kind.
    return f.check ? f.check(value) : std::nullopt;
}

Status setAccountField(Blog& blog, const ServiceDescriptor& service, const std::string& fieldName,
                       const std::string& value)
{
    const AccountField* f = service.field(fieldName);
    if (!f)
        return fail(Code::NoAccountField, {service.name, fieldName});
    if (const auto why = checkFieldValue(*f, value))
        return fail(*why);
    if (f->set) {
        f->set(blog, value);
    } else if (value.empty()) {
        blog.accounts[service.name].erase(f->name);
        if (blog.accounts[service.name].empty())
            blog.accounts.erase(service.name);
    } else {
        blog.accounts[service.name][f->name] = {value, f->kind == Kind::Secret};
    }
    return {};
}

}  // namespace qm
