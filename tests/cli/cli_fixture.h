#pragma once

// What the command-line tests share: quillmere-cli run as a process, its tab-separated output
// read back, and a fixture with a temp folder, the recording peer and a site of three pages.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "posting/xmlrpc_peer_log.h"
#include "testsupport/testsupport.h"

namespace qm::test {

using Strings = std::vector<std::string>;

inline ProcessResult cli(Strings args)
{
    args.insert(args.begin(), QUILLMERE_CLI);
    return runProcess(args);
}

// Standard output as records: a line each, its fields split at tabs.
inline std::vector<Strings> records(const std::string& out)
{
    std::vector<Strings> rows;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        Strings fields;
        std::size_t from = 0;
        for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            fields.push_back(line.substr(from, tab - from));
        fields.push_back(line.substr(from));
        rows.push_back(fields);
    }
    return rows;
}

class CliSiteTest : public ::testing::Test {
protected:
    TempDir dir;
    XmlRpcPeer peer;
    std::string site = dir.file("site");

    void SetUp() override
    {
        std::filesystem::create_directories(site);
        for (const auto& n : {"p1", "p2", "p3"})
            writeFile(site + "/" + n + ".html", std::string("<title>Page ") + n +
                                                    "</title><meta name=\"description\" content=\"About " + n + "\">");
    }
    // The peer serving the site, with more of its flags.
    bool startPeer(Strings args = {})
    {
        args.insert(args.begin(), {"--static", site});
        return peer.start(dir.file("peer.log"), args);
    }
    std::string at(const std::string& name) const { return peer.base() + "/" + name; }

    // A project file made and filled through the command line.
    std::string project(const std::string& name, const Strings& fields, const Strings& urls = {})
    {
        const std::string file = dir.file(name);
        EXPECT_EQ(cli({"project", "new", file}).status, 0);
        Strings set{"project", "set", file};
        set.insert(set.end(), fields.begin(), fields.end());
        EXPECT_EQ(cli(set).status, 0);
        if (!urls.empty()) {
            Strings add{"urls", "add", file};
            add.insert(add.end(), urls.begin(), urls.end());
            EXPECT_EQ(cli(add).status, 0);
        }
        return file;
    }
    std::size_t newPosts() const
    {
        std::size_t n = 0;
        for (const auto& r : peer.requests())
            n += r.rpc == "blogger.newPost";
        return n;
    }
};

// A Blogger account on the peer, for tests that do not look at the account itself.
inline const Strings kBloggerAccount = {"pb=1", "bid=3", "user=ann", "pass=pw"};

}  // namespace qm::test
