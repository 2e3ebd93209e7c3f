/*
 * Runs a WordPress for tests by driving a shell script: one call checks the packages, a
 * long-running child serves the site, and another call makes an application password. start()
 * reads the site's facts from the child's standard output and fills the public fields, so they are
 * of use only after it returned true. stop() ends the child, and the destructor calls it too.
 */
#include "wordpress_site.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "testsupport/testsupport.h"

namespace qm::test {

namespace {

// Empty text gives no parts, and a separator at the end adds no empty one: "2,3" gives "2" and
// "3".
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

}  // namespace

std::string wordpressScript()
{
    // A variable that is set but empty counts as not set.
    if (const char* env = std::getenv("QUILLMERE_WP_SH"); env && *env)
        return env;
    return std::string(kTestsDir) + "/e2e/wordpress/wp.sh";
}

std::string wordpressCache()
{
    if (const char* env = std::getenv("QUILLMERE_WP_CACHE"); env && *env)
        return env;
    return std::string(kBinaryDir) + "/tests/e2e/wordpress-cache";
}

bool WordPressSite::available() { return runProcess({"bash", wordpressScript(), "check"}).status == 0; }

WordPressSite::~WordPressSite() { stop(); }

bool WordPressSite::start(const std::string& dir)
{
    stateDir = dir;
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const std::vector<std::string> argv{"bash", wordpressScript(), "run", dir, wordpressCache()};
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // The child's standard output becomes the pipe that the parent reads the facts from.
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp failed; _exit leaves without running the exit handlers copied
        // from the test process.
        _exit(127);
    }
    // While the parent held this end open, read would see no end of file when the child dies
    // early.
    close(fds[1]);
    pid_ = pid;

    // The facts are seven "KEY value" lines; the last is CATEGORY_NAMES. A first start on a
    // fresh build tree installs the site (tens of seconds), so the deadline is generous.
    std::map<std::string, std::string> facts;
    std::string line;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (!facts.count("CATEGORY_NAMES")) {
        // The limit of 300 seconds holds for each byte, not for the whole start. A timeout, an
        // error or the end of the output leaves the loop, and the check below finds the missing
        // facts.
        if (poll(&p, 1, 300000) <= 0 || read(fds[0], &c, 1) != 1)
            break;
        if (c != '\n') {
            line += c;
            continue;
        }
        // Only the first blank separates, so a value such as the password keeps its own blanks.
        const auto space = line.find(' ');
        if (space != std::string::npos)
            facts[line.substr(0, space)] = line.substr(space + 1);
        line.clear();
    }
    close(fds[0]);
    if (!facts.count("CATEGORY_NAMES") || !facts.count("PORT")) {
        ADD_FAILURE() << "WordPress did not start; see " << dir << "/logs";
        stop();
        return false;
    }
    port = std::atoi(facts["PORT"].c_str());
    url = facts["URL"];
    xmlrpc = facts["XMLRPC"];
    blocked = url + "/blocked";
    user = facts["USER"];
    password = facts["PASSWORD"];
    categoryIds = split(facts["CATEGORY_IDS"], ',');
    categoryNames = split(facts["CATEGORY_NAMES"], '|');
    return port > 0;
}

std::string WordPressSite::applicationPassword() const
{
    const auto r = runProcess({"bash", wordpressScript(), "app-password", stateDir});
    if (r.status != 0 || r.out.empty()) {
        ADD_FAILURE() << "no application password: " << r.err;
        return {};
    }
    return r.out;
}

void WordPressSite::stop()
{
    if (pid_ > 0) {
        // The wait lets the script finish its shutdown before the caller goes on, and reaps the
        // child. Resetting pid_ makes a second call, such as the destructor's, do nothing.
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

}  // namespace qm::test
