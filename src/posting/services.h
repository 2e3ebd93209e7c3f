#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "posting/blogger_oauth.h"
#include "posting/publisher.h"

namespace qm {

// One field of a service's account, as the account page and `quillmere-cli account` show it.
struct AccountField {
    enum class Kind { Text, Secret, Number, Url, List };
    std::string name;
    Kind kind = Kind::Text;
    bool required = false;
    std::vector<std::string> choices;  // a list's values; the first is the default
    std::string help;
    // Where the value lives. Null for the services kept in the account table (the field is
    // the table's key); set for the fields of the blog table.
    std::function<std::string(const ProjectSnapshot&)> get;
    std::function<void(Blog&, const std::string&)> set;
    // The field's own rule beyond its kind (a key's shape); why a non-empty value breaks it.
    std::function<std::optional<std::string>(const std::string&)> check = nullptr;
};

// What a service's posts can carry.
enum ServiceFeature : unsigned {
    kFeatureTitle = 1,
    kFeatureCategories = 2,
    kFeatureTags = 4,
    kFeatureDraft = 8,
    kFeatureFeaturedImage = 16,
    kFeatureCanonicalLink = 32,
};

// A publishing service: its account, when a project posts to it, how the ledger and the pings
// name its blog, and how its publishers are made. Every place that tells services apart goes
// through these.
struct ServiceDescriptor {
    std::string name;  // as the ledger, the journal and the log name the service
    std::vector<AccountField> fields;
    unsigned features = 0;
    // Whether the blog can be asked for a post that may exist (before an uncertain retry).
    bool reconciles = false;
    // Whether the project posts to this service.
    std::function<bool(const ProjectSnapshot&)> ready;
    // The journal's and the ledger's name of the blog.
    std::function<std::string(const ProjectSnapshot&)> blogKey;
    // The address the ping list is told about once a batch posted there; empty: not pinged.
    std::function<std::string(const ProjectSnapshot&)> pingTarget;
    // How the log names the blog ("Already posted to <this>").
    std::function<std::string(const ProgramSettings&, const ProjectSnapshot&)> describe;
    // The publisher for the account, through the interface the settings choose.
    std::function<std::unique_ptr<Publisher>(HttpClient&, const ProgramSettings&, const ProjectSnapshot&)> make;
    // How the account's secret is got through the user's browser (null: it is typed in). Hands
    // the address to open to the callback, waits for the sign-in (a stop cancels) and gives the
    // fields to set; the caller checks, stores and seals them.
    using FieldValues = std::vector<std::pair<std::string, std::string>>;
    std::function<Result<FieldValues>(HttpClient&, const ProjectSnapshot&,
                                      const std::function<void(const BloggerSignIn&)>&, std::stop_token)>
        connect;

    // Whether the fields live in the blog table (the services the file format has columns for).
    bool inBlogTable() const { return !fields.empty() && fields.front().get != nullptr; }
    // A field's value, wherever it lives; a list's default when unset.
    std::string value(const ProjectSnapshot& account, const AccountField& field) const;
    const AccountField* field(std::string_view fieldName) const;
    // Every required field has a value.
    bool complete(const ProjectSnapshot& account) const;
};

// Every service, in posting order.
const std::vector<ServiceDescriptor>& services();
// The service of that name (case-insensitive), or nullptr.
const ServiceDescriptor* findService(std::string_view name);

// Why `value` cannot be the field's value, or nothing when it can. An empty value clears an
// optional field.
std::optional<std::string> checkFieldValue(const AccountField& field, const std::string& value);
// Sets a field of the project's account (after checking it); the error says why not.
Status setAccountField(Blog& blog, const ServiceDescriptor& service, const std::string& fieldName,
                       const std::string& value);

// The descriptors of the services, one per file of their publishers. A new service declares its
// descriptor here and joins the list in services().
#define QM_SERVICES(X) X(blogger) X(wordpress) X(mastodon) X(ghost) X(micropub)
#define QM_DECLARE_SERVICE(name) ServiceDescriptor name##Service();
QM_SERVICES(QM_DECLARE_SERVICE)
#undef QM_DECLARE_SERVICE

}  // namespace qm
