// The process the crash-safety test kills: loads the project and runs Save Changes over and
// over, each time with the next generation of the lists, printing "saved G" after each.
//   crash_save_helper FILE init   writes generation 0
//   crash_save_helper FILE loop   loads FILE (generation G) and saves G+1, G+2, ... until killed

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/log.h"
#include "crash_save_helper.h"
#include "project/project_commands.h"
#include "project/project_file.h"
#include "project/shared_state.h"

int main(int argc, char** argv)
{
    using namespace qm;
    if (argc != 3)
        return 2;
    const std::string path = argv[1];
    const std::string mode = argv[2];
    if (mode == "init") {
        Blog b;
        b.path = path;
        b.pass = "secret";
        test::fillCrashGeneration(b, 0);
        const Outcome o = rewriteProjectFile(b);
        if (!o.ok)
            std::fprintf(stderr, "%s\n", o.text().c_str());
        return o.ok ? 0 : 1;
    }

    Log log(std::make_shared<StderrLogSink>());
    SharedState state(log);
    const Outcome loaded = loadProject(state, path);
    if (!loaded.ok || !loaded.project) {
        std::fprintf(stderr, "load failed: %s\n", loaded.text().c_str());
        return 1;
    }
    Blog* b = projectAt(state, *loaded.project);
    std::uint64_t g = std::strtoull(b->user.c_str() + 3, nullptr, 10);
    std::printf("ready %llu\n", static_cast<unsigned long long>(g));
    std::fflush(stdout);
    for (;;) {
        ++g;
        {
            test::fillCrashGeneration(*b, g);
        }
        const Outcome o = saveChanges(state, *loaded.project);
        if (!o.ok) {
            std::fprintf(stderr, "save failed: %s\n", o.text().c_str());
            return 1;
        }
        std::printf("saved %llu\n", static_cast<unsigned long long>(g));
        std::fflush(stdout);
    }
}
