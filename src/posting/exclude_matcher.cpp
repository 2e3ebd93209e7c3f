/*
 * Builds a byte-wise search automaton once, in the constructor, which matches() then walks without
 * changing it. The build has two phases over the shared node table: a trie of the non-empty
 * fragments, then a pass that fills the missing transitions. Matching depends on the second phase,
 * because it follows next without testing for -1.
 */
#include "posting/exclude_matcher.h"

#include <algorithm>
#include <queue>

namespace qm {

ExcludeMatcher::ExcludeMatcher(const std::vector<std::string>& fragments)
{
    nodes_.emplace_back();
    std::fill(std::begin(nodes_[0].next), std::end(nodes_[0].next), -1);
    for (const auto& f : fragments) {
        if (f.empty())
            continue;
        hasPatterns_ = true;
        std::int32_t at = 0;
        for (const char ch : f) {
            const auto c = static_cast<unsigned char>(ch);
            if (nodes_[static_cast<std::size_t>(at)].next[c] < 0) {
                // size() is the new node's index only until emplace_back runs. Nodes are looked up
                // by index each time because growing the vector may move them.
                nodes_[static_cast<std::size_t>(at)].next[c] = static_cast<std::int32_t>(nodes_.size());
                nodes_.emplace_back();
                std::fill(std::begin(nodes_.back().next), std::end(nodes_.back().next), -1);
            }
            at = nodes_[static_cast<std::size_t>(at)].next[c];
        }
        nodes_[static_cast<std::size_t>(at)].terminal = true;
    }
    // Breadth-first: complete the transitions into a automaton and inherit terminal marks
    // along failure links, so matching is one table step per byte.
    std::queue<std::int32_t> pending;
    for (auto& n : nodes_[0].next) {
        if (n < 0) {
            n = 0;
        } else {
            nodes_[static_cast<std::size_t>(n)].fail = 0;
            pending.push(n);
        }
    }
    while (!pending.empty()) {
        const auto u = static_cast<std::size_t>(pending.front());
        pending.pop();
        const auto f = static_cast<std::size_t>(nodes_[u].fail);
        // The failure target is less deep, so it was finished earlier and its mark is final. With
        // the fragments "abc" and "b", the node for "ab" fails to "b" and becomes terminal, so
        // "xab" matches.
        nodes_[u].terminal = nodes_[u].terminal || nodes_[f].terminal;
        for (int c = 0; c < 256; ++c) {
            const std::int32_t v = nodes_[u].next[c];
            if (v < 0) {
                nodes_[u].next[c] = nodes_[f].next[c];
            } else {
                nodes_[static_cast<std::size_t>(v)].fail = nodes_[f].next[c];
                pending.push(v);
            }
        }
    }
}

bool ExcludeMatcher::matches(std::string_view text) const
{
    if (!hasPatterns_)
        return false;
    std::size_t at = 0;
    for (const char ch : text) {
        at = static_cast<std::size_t>(nodes_[at].next[static_cast<unsigned char>(ch)]);
        if (nodes_[at].terminal)
            return true;
    }
    return false;
}

}  // namespace qm
