// The accounts of the publishing services, as their descriptors declare them.
#include <cstdio>

#include "cli/commands.h"
#include "posting/services.h"
#include "project/project_commands.h"

namespace qm::cli {

namespace {

std::string serviceNames()
{
    std::string names;
    for (const auto& s : services())
        names += (names.empty() ? "" : ", ") + s.name;
    return names;
}

// Every field of every service: service, field, value. A secret shows only whether it is set.
int accountShow(const Context& ctx, const Invocation& inv)
{
    const Args& args = inv.args();
    int code = ExitOk;
    auto l = load(ctx, args[0], code, Access::Read);
    if (!l)
        return code;
    const ProjectSnapshot account = ProjectSnapshot::of(l->blog());
    for (const auto& s : services()) {
        for (const auto& f : s.fields) {
            std::string value = s.value(account, f);
            if (f.kind == AccountField::Kind::Secret)
                value = value.empty() ? "" : "(set)";
            printRecord({s.name, f.name, value});
        }
        printRecord({s.name, "ready", s.ready(account) ? "yes" : "no"});
    }
    return ExitOk;
}

int accountSet(const Context& ctx, const Invocation& inv)
{
    const Args& args = inv.args();
    const ServiceDescriptor* service = findService(args[1]);
    if (!service)
        return inv.usage("unknown service " + args[1] + " (services: " + serviceNames() + ")");
    std::vector<std::pair<std::string, std::string>> changes;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const auto eq = args[i].find('=');
        if (eq == std::string::npos)
            return inv.usage("expected FIELD=VALUE, got " + args[i]);
        std::string name = args[i].substr(0, eq);
        std::string value = args[i].substr(eq + 1);
        const AccountField* f = service->field(name);
        if (!f) {
            std::string fields;
            for (const auto& known : service->fields)
                fields += (fields.empty() ? "" : ", ") + known.name;
            return inv.usage(service->name + " has no field " + name + " (fields: " + fields + ")");
        }
        if (const auto why = checkFieldValue(*f, value))
            return inv.usage(*why);
        changes.emplace_back(std::move(name), std::move(value));
    }
    int code = ExitOk;
    auto l = load(ctx, args[0], code, Access::Own);
    if (!l)
        return code;
    for (const auto& [name, value] : changes)
        if (auto set = setAccountField(l->blog(), *service, name, value); !set)
            return failure(set.error());
    return report(saveChanges(l->state, l->position));
}

// The sign-in of a service that connects through the user's browser; the fields it gives are
// checked, stored (secrets sealed) and saved like typed ones.
int accountConnect(const Context& ctx, const Invocation& inv)
{
    const Args& args = inv.args();
    const ServiceDescriptor* service = findService(args[1]);
    if (!service)
        return inv.usage("unknown service " + args[1] + " (services: " + serviceNames() + ")");
    if (!service->connect)
        return inv.usage(service->name + " is not connected through a browser; set its fields with account set");
    int code = ExitOk;
    auto l = load(ctx, args[0], code, Access::Own);
    if (!l)
        return code;
    const ProjectSnapshot account = ProjectSnapshot::of(l->blog());
    HttpClient http;
    Result<ServiceDescriptor::FieldValues> got = fail(Code::Cancelled);
    if (runUntilInterrupted([&](std::stop_token stop) {
            got = service->connect(
                http, account,
                [&](const BloggerSignIn& s) {
                    std::fprintf(stderr, "Open this address in your browser to connect the %s account:\n%s\n",
                                 service->name.c_str(), s.address.c_str());
                    std::fflush(stderr);
                },
                stop);
        }))
        return 130;
    if (!got)
        return failure("account connect: " + got.error());
    for (const auto& [name, value] : *got)
        if (auto set = setAccountField(l->blog(), *service, name, value); !set)
            return failure(set.error());
    return report(saveChanges(l->state, l->position));
}

const Argument kFile{"FILE", Kind::File};

// The SERVICE argument: every service's name, or those that sign in through a browser.
Argument serviceArgument(bool connecting)
{
    Argument a{"SERVICE", Kind::Choice};
    for (const auto& s : services())
        if (!connecting || s.connect)
            a.choices.push_back(s.name);
    return a;
}

std::vector<Command> accountCommands()
{
    const Argument kService = serviceArgument(false);
    return {
        {"account", "show", {kFile}, {}, {}, "every field of every service; secrets only as set or not", accountShow},
        {"account",
         "set",
         {kFile, kService, {"FIELD=VALUE", Kind::Text, false, true}},
         {},
         {},
         "set fields of a service's account, checked before the file is written",
         accountSet},
        {"account",
         "connect",
         {kFile, serviceArgument(true)},
         {},
         {},
         "sign in to a service through the browser",
         accountConnect},
    };
}

const RegisterCommands registered(accountCommands);

}  // namespace

}  // namespace qm::cli
