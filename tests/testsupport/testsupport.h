#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/testpaths.h"

namespace qm::test {

// A fresh folder under the system's temp folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// A helper process (a loopback peer) started for one test and stopped by its process id.
// The peer prints its first line "PORT <n>" on standard output once it listens.
class PeerProcess {
public:
    PeerProcess() = default;
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // argv[0] is the program; returns false (with a test failure) when it did not report a port.
    bool start(const std::vector<std::string>& argv);
    // Starts a Python script of tests/ (path relative to tests/) with arguments.
    bool startPython(const std::string& script, const std::vector<std::string>& args = {});
    void stop();

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// Runs a program to its end; returns its exit status, with its output in out/err.
struct ProcessResult {
    int status = -1;
    std::string out;
    std::string err;
    long peakRssKb = 0;  // the process's largest resident set
};
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& input = {});

}  // namespace qm::test
