// Save Changes of a 200,000-entry project killed with SIGKILL at random moments: the file
// must always open with the previous or the new generation, whole.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "crash_save_helper.h"
#include "project/project_file.h"
#include "testsupport/testsupport.h"

namespace qm::test {
namespace {

// The helper, its standard output read line by line.
class Helper {
public:
    explicit Helper(const std::vector<std::string>& args)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            std::vector<char*> argv;
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~Helper()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            ::close(out_);
    }

    // The next line, waiting at most until the deadline; nothing at end of output.
    std::optional<std::string> line(std::chrono::seconds timeout = std::chrono::seconds(300))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (const auto nl = buf_.find('\n'); nl != std::string::npos) {
                std::string l = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return l;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char chunk[4096];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0)
                return std::nullopt;
            buf_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Kills it; true when it was still running (SIGKILL ended it, not its own exit).
    bool killNow()
    {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buf_;
};

std::uint64_t generationOf(const std::string& line, const char* word)
{
    return std::stoull(line.substr(std::string(word).size() + 1));
}

int leftoverTemporaryFiles(const std::filesystem::path& folder)
{
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        n += e.path().filename().string().find(".save-") != std::string::npos;
    return n;
}

TEST(CrashSafety, SaveChangesKilledAtRandomMomentsLeavesTheOldOrTheNewFile)
{
    TempDir dir;
    const std::string path = dir.file("big.qmp");
    ASSERT_EQ(runProcess({CRASH_SAVE_HELPER, path, "init"}).status, 0);

    std::mt19937 rng(20240611);  // seeded: the same kill moments on every run
    std::uniform_int_distribution<int> delayMs(0, 1500);
    int previous = 0, next = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Helper helper({CRASH_SAVE_HELPER, path, "loop"});
        const auto ready = helper.line();
        ASSERT_TRUE(ready && ready->rfind("ready ", 0) == 0) << ready.value_or("<no output>");
        std::uint64_t saved = generationOf(*ready, "ready");

        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(rng)));
        ASSERT_TRUE(helper.killNow()) << "the helper ended by itself (a failed save)";
        while (const auto l = helper.line(std::chrono::seconds(5)))
            if (l->rfind("saved ", 0) == 0)
                saved = generationOf(*l, "saved");

        // The file holds the last generation reported, or the one whose rename happened
        // just before the kill.
        auto header = readProjectHeader(path);
        ASSERT_TRUE(header.ok()) << header.error();
        Blog found = std::move(header.value());
        ASSERT_TRUE(readProjectLists(found).ok);
        const std::uint64_t g = std::stoull(found.user.substr(3));
        ASSERT_TRUE(g == saved || g == saved + 1) << "file generation " << g << ", last saved " << saved;
        (g == saved ? previous : next)++;

        Blog expected;
        fillCrashGeneration(expected, g);
        EXPECT_EQ(found.urlTexts.size(), expected.urlTexts.size());
        EXPECT_EQ(crashRowsChecksum(found), crashRowsChecksum(expected));
        EXPECT_EQ(found.pass, "secret");
    }

    // A temporary file a kill left behind never stands in the way of the next save, and
    // that save removes it: they do not pile up, one project size each.
    const int leftovers = leftoverTemporaryFiles(dir.path());
    EXPECT_LE(leftovers, 1);
    std::printf("kills: %d left the previous generation, %d the new one; %d temporary file(s) left over\n", previous,
                next, leftovers);
    {
        Helper helper({CRASH_SAVE_HELPER, path, "loop"});
        const auto ready = helper.line();
        ASSERT_TRUE(ready.has_value());
        const auto saved = helper.line();
        ASSERT_TRUE(saved && saved->rfind("saved ", 0) == 0) << saved.value_or("<no output>");
        const auto savedAgain = helper.line();  // the first save has finished its rename
        ASSERT_TRUE(savedAgain.has_value());
        helper.killNow();
    }
    EXPECT_LE(leftoverTemporaryFiles(dir.path()), 1);
}

}  // namespace
}  // namespace qm::test
