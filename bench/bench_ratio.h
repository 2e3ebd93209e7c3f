#pragma once

// A console reporter that keeps each benchmark's real time per iteration, so that a program can
// print the ratios its goals are stated in after one run (child processes spend no CPU time of
// the benchmark's own process, so real time it is).
#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace qm::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Runs are named by function, then "/" and the arguments when there are any
    // ("BM_LoadLists/1").
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
                const std::string& args = r.run_name.args;
                seconds_[r.run_name.function_name + (args.empty() ? "" : "/" + args)] =
                    r.real_accumulated_time / static_cast<double>(r.iterations);
            }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatio(const char* label, const std::string& num, const std::string& den) const
    {
        const auto a = seconds_.find(num);
        const auto b = seconds_.find(den);
        if (a != seconds_.end() && b != seconds_.end() && b->second > 0)
            std::cout << label << ": " << a->second / b->second << "x\n";
    }

private:
    std::map<std::string, double> seconds_;
};

}  // namespace qm::bench
