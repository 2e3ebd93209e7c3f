#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qm {

// What a project command or list operation did, for the caller to show: the error boxes in
// order, then an optional plain box. Core never shows them itself.
struct Outcome {
    bool ok = true;
    std::vector<std::string> errors;
    std::string info;
    // Why it stopped when no box is due (the windows stay silent; scripts print it).
    std::string detail;
    // New and Load: the position of the project they added.
    std::optional<std::size_t> project;
    // List operations: the rows they inserted or deleted.
    std::size_t rows = 0;

    void error(std::string message) { errors.push_back(std::move(message)); }
    Outcome& failed(std::string message)
    {
        ok = false;
        errors.push_back(std::move(message));
        return *this;
    }
    Outcome& failedSilently(std::string why)
    {
        ok = false;
        detail = std::move(why);
        return *this;
    }
    // Every text the caller may print, boxes first.
    std::string text() const
    {
        std::string out;
        for (const auto& e : errors)
            out += (out.empty() ? "" : "\n") + e;
        if (!detail.empty())
            out += (out.empty() ? "" : "\n") + detail;
        return out;
    }
};

}  // namespace qm
