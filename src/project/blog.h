#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qm {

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
    std::vector<std::string> urlTexts;
    std::vector<std::int32_t> urlIds;
    std::vector<std::string> urlDates;  // empty = unvisited
    std::vector<std::string> excludeTexts;
    std::vector<std::int32_t> excludeIds;
    std::int32_t bid = 0;
};

// What the worker copies of a project when it takes a queue entry.
struct ProjectSnapshot {
    bool pb = false;
    bool pw = false;
    std::int32_t bid = 0;
    std::string url;
    std::string user;
    std::string pass;
    std::string wurl;
    std::string wuser;
    std::string wpass;
    std::string cat;
    std::string furl;
    std::string sig;

    static ProjectSnapshot of(const Blog& b)
    {
        return {b.pb, b.pw, b.bid, b.url, b.user, b.pass, b.wurl, b.wuser, b.wpass, b.cat, b.furl, b.sig};
    }
};

}  // namespace qm
