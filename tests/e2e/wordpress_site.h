#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qm::test {

// A private WordPress on 127.0.0.1 for one test: `wp.sh run STATE_DIR CACHE_DIR` as a child
// process, stopped by its process id (SIGTERM; it then stops MariaDB, php-fpm and nginx, and it
// also stops them by itself when the test process dies).
//
//     if (!WordPressSite::available()) GTEST_SKIP() << "WordPress packages missing";
//     TempDir dir;
//     WordPressSite site;
//     ASSERT_TRUE(site.start(dir.file("wp")));
//     ... post to site.xmlrpc as site.user / site.password, categories site.categoryIds ...
//     site.stop();  // or let the destructor do it
class WordPressSite {
public:
    WordPressSite() = default;
    ~WordPressSite();
    WordPressSite(const WordPressSite&) = delete;
    WordPressSite& operator=(const WordPressSite&) = delete;

    // Whether the packages are installed (`wp.sh check`).
    static bool available();
    // Starts the site with its state in stateDir (created if missing), copying the prepared
    // database from QUILLMERE_WP_CACHE (set by quillmere_uses_wordpress) or, without it, from
    // the build tree's cache. Returns false, with a test failure, when the site did not come up.
    bool start(const std::string& stateDir);
    void stop();
    // A new application password for `user`, made by WordPress itself ("abcd efgh ..."); ""
    // with a test failure when WordPress refused.
    std::string applicationPassword() const;

    int port = 0;
    std::string url;      // "http://127.0.0.1:<port>", no "/" at its end
    std::string xmlrpc;   // url + "/xmlrpc.php"
    std::string blocked;  // url + "/blocked": the same blog, its xmlrpc.php answering 403
    std::string user;
    std::string password;                    // holds a space, "&" and an apostrophe
    std::vector<std::string> categoryIds;    // {"2", "3"}: what mt.setPostCategories takes
    std::vector<std::string> categoryNames;  // {"Garden", "Kitchen"}: what WordPress reads back
    std::string stateDir;                    // logs in stateDir + "/logs"

private:
    pid_t pid_ = -1;
};

// The path of wp.sh and of the prepared-site cache this build uses.
std::string wordpressScript();
std::string wordpressCache();

}  // namespace qm::test
