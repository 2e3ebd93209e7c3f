#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Tells whether a text contains any of a set of fragments (case-sensitive bytes), in one pass
// over the text whatever the number of fragments (Aho-Corasick). Empty fragments match nothing.
class ExcludeMatcher {
public:
    explicit ExcludeMatcher(const std::vector<std::string>& fragments);

    bool matches(std::string_view text) const;
    bool empty() const { return !hasPatterns_; }

private:
    struct Node {
        std::int32_t next[256];
        std::int32_t fail = 0;
        bool terminal = false;
    };
    std::vector<Node> nodes_;
    bool hasPatterns_ = false;
};

}  // namespace qm
