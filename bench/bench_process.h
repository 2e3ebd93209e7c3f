#pragma once

// A program run as a whole process for a benchmark: its output thrown away, its exit checked.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace qm::bench {

// Runs `argv` with standard output (and, with `quiet`, standard error) to /dev/null and waits
// for it; false when it could not start or failed. `usage` gets what the process used.
inline bool runProcess(const std::vector<std::string>& argv, bool quiet = false, rusage* usage = nullptr)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    rusage used{};
    if (wait4(pid, &status, 0, &used) != pid)
        return false;
    if (usage)
        *usage = used;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace qm::bench
