// quillmere-cli run --forever as a service: SIGTERM lets the post in progress finish (or gives
// up on it after a moment) and ends cleanly; under the journal the log lines carry no time.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "posting/xmlrpc_peer_log.h"
#include "testsupport/testsupport.h"

namespace qm::test {
namespace {

using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

ProcessResult cli(std::vector<std::string> args)
{
    args.insert(args.begin(), QUILLMERE_CLI);
    return runProcess(args);
}

Strings linesOf(const std::string& text)
{
    Strings out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Starts quillmere-cli with standard error in `errFile`; with `journal`, JOURNAL_STREAM names
// that file as systemd would name the journal's stream.
pid_t spawn(const Strings& args, const std::string& errFile, bool journal)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    const int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    struct stat st {};
    fstat(STDERR_FILENO, &st);
    if (journal)
        setenv("JOURNAL_STREAM", (std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)).c_str(), 1);
    else
        unsetenv("JOURNAL_STREAM");
    std::vector<char*> argv{const_cast<char*>(QUILLMERE_CLI)};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(QUILLMERE_CLI, argv.data());
    _exit(127);
}

TEST(CliService, SigtermEndsARunForever)
{
    struct Case {
        const char* name;
        const char* publishAction;  // how the blog answers the post in flight at SIGTERM
        const char* stallSeconds;   // how long "slow" waits / "stall" keeps silent
        bool journal;
        bool posted;  // the post in flight is finished
    };
    const Case cases[] = {
        {"an answer within a moment finishes the post", "slow", "0.3", true, true},
        {"a blog that never answers is given up", "stall", "3600", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string site = dir.file("site");
        std::filesystem::create_directories(site);
        for (const auto& n : {"p1", "p2"})
            writeFile(site + "/" + n + ".html", std::string("<title>Page ") + n + "</title>");
        XmlRpcPeer peer;
        ASSERT_TRUE(peer.start(dir.file("peer.log"), {"--static", site, "--stall-seconds", c.stallSeconds, "--rule",
                                                      std::string("blogger.newPost=") + c.publishAction}));
        const std::string file = dir.file("a.qup");
        ASSERT_EQ(cli({"project", "new", file}).status, 0);
        ASSERT_EQ(cli({"project", "set", file, "pb=1", "bid=3", "user=ann", "pass=secret"}).status, 0);
        ASSERT_EQ(cli({"urls", "add", file, peer.base() + "/p1.html", peer.base() + "/p2.html"}).status, 0);

        const std::string err = dir.file("err");
        const pid_t pid =
            spawn({"--seed", "3", "run", file, "--forever", "--pause", "0", "--per-run", "2", "--per-run2", "2",
                   "--blogger-endpoint", peer.base() + "/api/RPC2", "--blogger-domain", "Blogger.test"},
                  err, c.journal);
        ASSERT_GT(pid, 0);
        const bool publishing = peer.waitFor([](const auto& r) {
            return std::any_of(r.begin(), r.end(), [](const PeerRequest& q) { return q.rpc == "blogger.newPost"; });
        });
        kill(pid, SIGTERM);
        const auto from = std::chrono::steady_clock::now();
        int status = 0;
        pid_t done = 0;
        eventually([&] { return (done = waitpid(pid, &status, WNOHANG)) == pid; }, 30s);
        const auto took = std::chrono::steady_clock::now() - from;
        if (done != pid) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        ASSERT_TRUE(publishing);
        ASSERT_EQ(done, pid) << "still running after SIGTERM";
        // Generous against a loaded machine; the run gives up on a post after 1.5 s.
        EXPECT_LT(took, 5s);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);

        // One post was in flight and no other was begun after SIGTERM.
        int posts = 0;
        for (const auto& q : peer.requests())
            posts += q.rpc == "blogger.newPost";
        EXPECT_EQ(posts, 1);
        const std::string posted = "Posted message to Blogger.test blog for page (" + peer.base() + "/p";
        const Strings lines = linesOf(readFile(err));
        bool sawPosted = false;
        for (const auto& line : lines) {
            const auto at = line.find(posted);
            sawPosted |= at != std::string::npos;
            // The journal stamps its own time: a line starts with the message itself.
            if (c.journal && at != std::string::npos) {
                EXPECT_EQ(at, 0u) << line;
            }
        }
        EXPECT_EQ(sawPosted, c.posted) << readFile(err);
        ASSERT_FALSE(lines.empty());
        const auto queued = lines.front().find("Added url to blog queue: ");
        EXPECT_EQ(queued, c.journal ? 0u : lines.front().find(' ') + 1) << lines.front();
        EXPECT_EQ(readFile(err).find("secret"), std::string::npos);
    }
}

TEST(CliService, ForeverAndRunsTogetherAreAUsageError)
{
    const auto r = cli({"run", "a.qup", "--forever", "--runs", "2"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--forever"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace qm::test
