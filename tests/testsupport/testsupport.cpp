/*
 * Gives tests scratch folders, whole-file reads and writes, and child processes, built on POSIX
 * calls. A peer runs in the background: start forks it, waits on a pipe for its port line and
 * keeps the pid that stop later signals and reaps. runProcess instead blocks until the program
 * ends and passes input and output through files in a TempDir. Both kinds of child take their
 * arguments from cArgs and exit with 127 when execvp fails.
 */
#include "testsupport/testsupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace qm::test {

TempDir::TempDir()
{
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string
    // and holds the real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable again before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Runs before the increment descends into this entry, so a locked folder is opened up in
        // time to be listed.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ec);
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {
// The pointers lead into argv's own strings, so argv must outlive the result. execvp needs the
// closing null pointer to find the end.
std::vector<char*> cArgs(const std::vector<std::string>& argv)
{
    std::vector<char*> out;
    for (const auto& a : argv)
        out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}
}  // namespace

PeerProcess::~PeerProcess() { stop(); }

bool PeerProcess::start(const std::vector<std::string>& argv)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        auto args = cArgs(argv);
        execvp(args[0], args.data());
        // _exit skips the exit handlers and stream buffers that the fork copied from the test
        // process.
        _exit(127);
    }
    // With the parent's write end closed, a child that dies early ends the read at once instead of
    // leaving it to the timeout.
    close(fds[1]);
    pid_ = pid;
    std::string line;
    char c;
    // A peer that does not come up within 30 s is a broken test setup, not a race.
    pollfd p{fds[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos) {
        if (poll(&p, 1, 30000) <= 0)
            break;
        if (read(fds[0], &c, 1) != 1)
            break;
        line += c;
    }
    close(fds[0]);
    if (line.rfind("PORT ", 0) != 0) {
        ADD_FAILURE() << "peer " << argv[0] << " did not report its port: " << line;
        stop();
        return false;
    }
    // "PORT 8080" gives 8080, read from offset 5; text that is no number gives 0 and so false.
    port_ = std::atoi(line.c_str() + 5);
    return port_ > 0;
}

bool PeerProcess::startPython(const std::string& script, const std::vector<std::string>& args)
{
    // -u turns off Python's buffering, which would otherwise hold back the port line on a pipe.
    std::vector<std::string> argv{kPython, "-u", std::string(kTestsDir) + "/" + script};
    argv.insert(argv.end(), args.begin(), args.end());
    return start(argv);
}

void PeerProcess::stop()
{
    // The guard makes a repeated stop harmless and keeps kill from ever getting -1, which would
    // signal every process it may reach.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& input)
{
    ProcessResult result;
    TempDir dir;
    const std::string inPath = dir.file("in"), outPath = dir.file("out"), errPath = dir.file("err");
    writeFile(inPath, input);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(inPath.c_str(), O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        auto args = cArgs(argv);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    // A child ended by signal 9 is reported as 137, the way a shell does.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.peakRssKb = usage.ru_maxrss;
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

}  // namespace qm::test
