// One owner per project file, with real processes: a quillmere-cli run holds its file while it
// posts; every writing command of another process is refused at once and writes nothing,
// reading commands still work, and a killed owner frees the file.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "cli_fixture.h"

namespace qm::test {
namespace {

// A quillmere-cli started in the background, killed by its process id at the latest when the
// test ends.
class Background {
public:
    Background(const Strings& args, const std::string& errFile)
    {
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, STDERR_FILENO);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(QUILLMERE_CLI));
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(QUILLMERE_CLI, argv.data());
            _exit(127);
        }
    }
    ~Background() { kill(SIGKILL); }
    pid_t pid() const { return pid_; }
    // Sends a signal and waits for the end.
    void kill(int signal)
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

using OwnerCli = CliSiteTest;

TEST_F(OwnerCli, ARunningOwnerRefusesEveryWriterAndAKilledOneFreesTheFile)
{
    // p2 posts, then the run stays in the fetch of p1 until it is killed.
    ASSERT_TRUE(startPeer({"--rule", "/p1.html=stall"}));
    const std::string a = project("a.qup", kBloggerAccount, {at("p2.html"), at("p1.html"), at("p3.html")});
    ASSERT_EQ(cli({"exclude", "add", a, "nothing-like-this"}).status, 0);
    writeFile(dir.file("list.txt"), "http://new.test/1\nhttp://new.test/2\n");

    Background run({"run", a, "--runs", "1", "--pause", "0", "--per-run", "3", "--per-run2", "3", "--blogger-endpoint",
                    peer.base() + "/api/RPC2"},
                   dir.file("run.err"));
    ASSERT_TRUE(peer.waitFor([](const auto& rs) {
        return !rs.empty() && rs.back().method == "GET" && rs.back().path == "/p1.html";
    })) << readFile(dir.file("run.err"));
    ASSERT_EQ(newPosts(), 1u);
    const std::string before = readFile(a);
    const std::string owner =
        "The file is open in another Quillmere (quillmere-cli run, process " + std::to_string(run.pid()) + ").";

    const std::vector<Strings> writers = {
        {"urls", "add", a, "http://new.test/"},
        {"urls", "import", a, dir.file("list.txt")},
        {"urls", "delete", a, "1"},
        {"urls", "requeue", a, "--failed"},
        {"exclude", "add", a, "spam"},
        {"exclude", "delete", a, "1"},
        {"project", "set", a, "user=bob"},
        {"harvest", a, "http://127.0.0.1:1/"},
        {"run", a, "--runs", "1"},
        // The same file under another path text and through a link is the same file.
        {"urls", "add", dir.path().string() + "/./a.qup", "http://new.test/"},
    };
    std::filesystem::create_symlink(a, dir.file("link.qup"));
    Strings withLink = {"urls", "delete", dir.file("link.qup"), "2"};
    auto all = writers;
    all.push_back(withLink);
    for (const auto& w : all) {
        const auto r = cli(w);
        EXPECT_EQ(r.status, 1) << w[0] << " " << w[1] << "\n" << r.err;
        EXPECT_NE(r.err.find(owner), std::string::npos) << w[0] << " " << w[1] << "\n" << r.err;
        EXPECT_EQ(readFile(a), before) << w[0] << " " << w[1];
    }
    // Reading works beside the owner, and shows every entry stamped once, as queued.
    const auto list = cli({"urls", "list", a});
    ASSERT_EQ(list.status, 0) << list.err;
    std::istringstream lines(list.out);
    std::string line;
    std::size_t stamped = 0;
    while (std::getline(lines, line))
        stamped += line.back() != '\t';
    EXPECT_EQ(stamped, 3u) << list.out;
    for (const Strings& reader : {Strings{"project", "show", a}, Strings{"exclude", "list", a}, Strings{"ledger", a}})
        EXPECT_EQ(cli(reader).status, 0) << reader[0];

    // A killed owner leaves nothing behind that blocks the next one.
    run.kill(SIGKILL);
    const auto r = cli({"urls", "add", a, "http://new.test/"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(newPosts(), 1u);
}

}  // namespace
}  // namespace qm::test
