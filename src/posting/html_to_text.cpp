#include "posting/html_to_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace qm {
namespace {

constexpr std::size_t npos = std::string::npos;

// The rule pairs the first "<!--" with the first "-->" of the whole text, whichever comes
// first, and starts over. Nothing before the cut can hold a match, so the settled output only
// needs its last few bytes rechecked where they meet the unread rest of the input.
std::string cutComments(std::string_view in)
{
    static constexpr std::string_view open = "<!--";
    static constexpr std::string_view close = "-->";
    std::string out;
    out.reserve(in.size());
    std::size_t r = 0;  // unread input starts here; the current text is out + in[r..]
    std::size_t nextOpen = in.find(open);
    std::size_t nextClose = in.find(close);

    const auto firstOf = [&](std::string_view pat, std::size_t& cached) -> std::size_t {
        const std::size_t o = out.size();
        const std::size_t m = pat.size();
        for (std::size_t j = o >= m - 1 ? o - (m - 1) : 0; j < o; ++j) {
            bool match = true;
            for (std::size_t k = 0; k < m && match; ++k) {
                const std::size_t c = j + k;
                if (c < o) {
                    match = out[c] == pat[k];
                } else {
                    const std::size_t at = r + (c - o);
                    match = at < in.size() && in[at] == pat[k];
                }
            }
            if (match)
                return j;
        }
        if (cached != npos && cached < r)
            cached = in.find(pat, r);
        return cached == npos ? npos : o + (cached - r);
    };

    for (;;) {
        const std::size_t a = firstOf(open, nextOpen);
        if (a == npos)
            break;
        const std::size_t b = firstOf(close, nextClose);
        if (b == npos)
            break;
        const std::size_t lo = std::min(a, b);
        const std::size_t end = std::max(a, b) + 3;  // always reaches past the settled output
        const std::size_t o = out.size();
        if (lo >= o)
            out.append(in.substr(r, lo - o));
        else
            out.resize(lo);
        r += end - o;
    }
    out.append(in.substr(std::min(r, in.size())));
    return out;
}

// First "<" with first ">", whichever comes first, cut through both, start over.
std::string cutTags(std::string_view in)
{
    std::string out;
    out.reserve(in.size());
    std::size_t r = 0;
    std::size_t lt = in.find('<');
    std::size_t gt = in.find('>');
    for (;;) {
        if (lt != npos && lt < r)
            lt = in.find('<', r);
        if (gt != npos && gt < r)
            gt = in.find('>', r);
        if (lt == npos || gt == npos)
            break;
        const std::size_t lo = std::min(lt, gt);
        out.append(in.substr(r, lo - r));
        r = std::max(lt, gt) + 1;
    }
    out.append(in.substr(std::min(r, in.size())));
    return out;
}

// Replace-until-gone for a `from` that cannot overlap itself and a one-byte `to`: every
// order of replacing then ends in the same text, so one left-to-right pass with the output
// as a stack gives the result of restarting from the start after each replacement.
std::string decodeEntity(std::string in, std::string_view from, char to)
{
    if (in.find(from) == npos)
        return in;
    std::string out;
    out.reserve(in.size());
    const std::size_t m = from.size();
    const char last = from.back();
    for (const char c : in) {
        out.push_back(c);
        if (c != last)
            continue;
        while (out.size() >= m && std::memcmp(out.data() + out.size() - m, from.data(), m) == 0) {
            out.resize(out.size() - m);
            out.push_back(to);
        }
    }
    return out;
}

bool isWhite(char c) { return c == ' ' || c == '\r' || c == '\n'; }

// The deleted pairs, in the order the passes run.
constexpr std::array<std::string_view, 7> kPairs = {"\n\n", " \n", " \r", " \r\n", "  ", "\r\n\r\n", "\r\r"};

bool hasPair(std::string_view run)
{
    for (std::size_t i = 0; i + 1 < run.size(); ++i) {
        const char a = run[i];
        const char b = run[i + 1];
        if ((a == '\n' && b == '\n') || (a == ' ') || (a == '\r' && b == '\r'))
            return true;  // " x" with x white is always a pair
    }
    return run.find("\r\n\r\n") != npos;
}

// Pairs are made of white bytes only and nothing else is ever deleted, so each run of white
// bytes shrinks on its own. The passes do not commute (" \n\n" ends as " " because "\n\n" goes
// first), and one pass can make a pair for an earlier one, so the rounds repeat. Each single
// pass ends in the same text whatever order it deletes in; after a round, new pairs can only
// sit where two bytes became neighbours. So the run is a linked list, and every deletion
// records the meeting point for the other passes to look at next time: linear in the run.
class WhiteRun {
public:
    void reduce(std::string_view run, std::string& out)
    {
        if (run.size() >= 0xFFFFFFF0u)
            throw std::length_error("white-space run too long");
        const auto n = static_cast<std::uint32_t>(run.size());
        head_ = 0;
        tail_ = n + 1;
        ch_.assign(n + 2, '\0');
        next_.resize(n + 2);
        prev_.resize(n + 2);
        alive_.assign(n + 2, 1);
        for (std::uint32_t i = 0; i <= n + 1; ++i) {
            next_[i] = i + 1;
            prev_[i] = i == 0 ? 0 : i - 1;
            if (i >= 1 && i <= n)
                ch_[i] = run[i - 1];
        }
        for (auto& d : dirty_)
            d.clear();

        // First round: every position is a candidate.
        for (std::size_t rule = 0; rule < kPairs.size(); ++rule) {
            dirty_[rule].clear();
            work_.clear();
            std::uint32_t x = next_[head_];
            while (x != tail_) {
                if (matchAt(x, kPairs[rule])) {
                    x = remove(x, kPairs[rule].size(), rule);
                    work_.push_back(x);
                } else {
                    x = next_[x];
                }
            }
            drain(rule);
        }
        // Later rounds: only the meeting points of deletions since a pass last ran.
        for (;;) {
            bool any = false;
            for (const auto& d : dirty_)
                any = any || !d.empty();
            if (!any)
                break;
            for (std::size_t rule = 0; rule < kPairs.size(); ++rule) {
                work_.swap(dirty_[rule]);
                dirty_[rule].clear();
                drain(rule);
            }
        }
        for (std::uint32_t x = next_[head_]; x != tail_; x = next_[x])
            out.push_back(ch_[x]);
    }

private:
    bool matchAt(std::uint32_t x, std::string_view pat) const
    {
        for (const char c : pat) {
            if (x == tail_ || ch_[x] != c)
                return false;
            x = next_[x];
        }
        return true;
    }

    // Unlinks `count` nodes from x; returns the node after them and marks the meeting point
    // for every other pass.
    std::uint32_t remove(std::uint32_t x, std::size_t count, std::size_t rule)
    {
        const std::uint32_t before = prev_[x];
        std::uint32_t y = x;
        for (std::size_t k = 0; k < count; ++k) {
            alive_[y] = 0;
            y = next_[y];
        }
        next_[before] = y;
        prev_[y] = before;
        for (std::size_t other = 0; other < dirty_.size(); ++other)
            if (other != rule)
                dirty_[other].push_back(y);
        return y;
    }

    // Looks at each meeting point on the work list: a new pair must hold both neighbours.
    void drain(std::size_t rule)
    {
        const std::string_view pat = kPairs[rule];
        while (!work_.empty()) {
            const std::uint32_t right = work_.back();
            work_.pop_back();
            if (right == tail_ || !alive_[right] || prev_[right] == head_)
                continue;
            std::uint32_t x = prev_[right];
            for (std::size_t back = 1; back < pat.size() && x != head_; ++back, x = prev_[x]) {
                if (matchAt(x, pat)) {
                    work_.push_back(remove(x, pat.size(), rule));
                    break;
                }
            }
        }
    }

    std::uint32_t head_ = 0;
    std::uint32_t tail_ = 1;
    std::vector<char> ch_;
    std::vector<std::uint32_t> next_;
    std::vector<std::uint32_t> prev_;
    std::vector<std::uint8_t> alive_;
    std::array<std::vector<std::uint32_t>, kPairs.size()> dirty_;
    std::vector<std::uint32_t> work_;
};

std::string deletePairs(const std::string& in)
{
    std::string out;
    out.reserve(in.size());
    WhiteRun reducer;
    std::size_t i = 0;
    while (i < in.size()) {
        if (!isWhite(in[i])) {
            out.push_back(in[i++]);
            continue;
        }
        std::size_t j = i;
        while (j < in.size() && isWhite(in[j]))
            ++j;
        const std::string_view run(in.data() + i, j - i);
        if (run.size() >= 2 && hasPair(run))
            reducer.reduce(run, out);
        else
            out.append(run);
        i = j;
    }
    return out;
}

}  // namespace

std::string htmlToText(std::string_view page)
{
    std::string text = cutComments(page.substr(0, page.find('\0')));
    text = cutTags(text);
    text = decodeEntity(std::move(text), "&lt;", '<');
    text = decodeEntity(std::move(text), "&gt;", '>');
    text = decodeEntity(std::move(text), "&amp;", '&');
    text = decodeEntity(std::move(text), "&nbsp;", ' ');
    return deletePairs(text);
}

}  // namespace qm
