#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/platform.h"

namespace qm {

// The accounts of the services kept outside the blog table: service -> field -> value. Values
// are plain in memory; `secret` ones are sealed in the file like passwords.
struct AccountValue {
    std::string value;
    bool secret = false;
    bool operator==(const AccountValue&) const = default;
};
using ServiceAccounts = std::map<std::string, std::map<std::string, AccountValue>>;
// The project's own options (key -> value), kept in a table of their own; a key not set has
// its default.
using ProjectOptions = std::map<std::string, std::string>;

// One loaded project. Texts are decoded (an apostrophe is an apostrophe); passwords are plain
// in memory. The URL list is three aligned sequences, the exclude list two; every change
// changes a list's sequences together.
struct Blog {
    std::string path;
    bool pb = false;
    bool pw = false;
    std::string url;
    std::string user;
    std::string pass;
    std::string wurl;
    std::string wuser;
    std::string wpass;
    std::string cat;
    std::string furl;
    std::string sig;
    ServiceAccounts accounts;
    ProjectOptions options;
    std::vector<std::string> urlTexts;
    std::vector<std::int32_t> urlIds;
    std::vector<std::string> urlDates;  // empty = unvisited
    std::vector<std::string> excludeTexts;
    std::vector<std::int32_t> excludeIds;
    // Blogger blog ids run to 19 digits.
    std::int64_t bid = 0;
    // Visit stamps the file refused (id -> date): applied again after every reread of the
    // lists and written at the next write, so a picked address never comes back unvisited.
    std::map<std::int32_t, std::string> pendingStamps;
    // The lock that makes this process the file's one owner; absent for a read-only look.
    std::shared_ptr<platform::FileLock> owner;
    // False for a project loaded only to add to its lists: they are never read into memory, so
    // an import of any size runs in bounded memory; such a record is never written back whole.
    bool listsHeld = true;
    // A long list operation works on a copy of the lists on another thread (listWorkCopy); the
    // scheduler leaves the project alone until the copy is taken back. Never saved.
    bool listsInWork = false;
};

// What the worker copies of a project when it takes a queue entry.
struct ProjectSnapshot {
    bool pb = false;
    bool pw = false;
    std::int64_t bid = 0;
    std::string url;
    std::string user;
    std::string pass;
    std::string wurl;
    std::string wuser;
    std::string wpass;
    std::string cat;
    std::string furl;
    std::string sig;
    ServiceAccounts accounts;
    ProjectOptions options;

    static ProjectSnapshot of(const Blog& b)
    {
        return {b.pb,  b.pw,  b.bid, b.url, b.user,     b.pass,   b.wurl,
                b.wuser, b.wpass, b.cat, b.furl, b.sig, b.accounts, b.options};
    }
    // A field of a service kept in the account table; empty when not set.
    const std::string& field(const std::string& service, const std::string& key) const
    {
        static const std::string none;
        const auto s = accounts.find(service);
        if (s == accounts.end())
            return none;
        const auto f = s->second.find(key);
        return f == s->second.end() ? none : f->second.value;
    }
};

}  // namespace qm
