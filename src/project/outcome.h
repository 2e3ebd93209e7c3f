#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace qm {

// What a project command or list operation did, for the caller to show: the error boxes in
// order, then an optional plain box. Core never shows them itself.
struct Outcome {
    bool ok = true;
    std::vector<std::string> errors;  // the boxes' English texts
    std::vector<Message> said;        // the same boxes by code, for the window to translate
    std::string info;
    // Why it stopped when no box is due (the windows stay silent; scripts print it).
    std::string detail;
    Code detailCode = Code::Other;  // what detail says, by code
    // New and Load: the position of the project they added.
    std::optional<std::size_t> project;
    // List operations: the rows they inserted or deleted.
    std::size_t rows = 0;

    void error(std::string message) { error(Message::free(std::move(message))); }
    void error(const Message& message)
    {
        errors.push_back(message.text());
        said.push_back(message);
    }
    void error(const Error& e) { error(e.what); }
    Outcome& failed(std::string message) { return failed(Message::free(std::move(message))); }
    Outcome& failed(const Message& message)
    {
        ok = false;
        error(message);
        return *this;
    }
    Outcome& failed(const Error& e) { return failed(e.what); }
    // The boxes of `other` after this one's.
    void addErrors(const Outcome& other)
    {
        errors.insert(errors.end(), other.errors.begin(), other.errors.end());
        said.insert(said.end(), other.said.begin(), other.said.end());
    }
    Outcome& failedSilently(std::string why)
    {
        ok = false;
        detail = std::move(why);
        return *this;
    }
    Outcome& failedSilently(const Message& why)
    {
        failedSilently(why.text());
        detailCode = why.code();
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
