#pragma once

#include <cstdint>

namespace qm {

// The portable 0..32767 generator of the C standard's example, so a seed gives the same
// draws on every platform. One per thread; not thread-safe by itself.
class Random15 {
public:
    explicit Random15(std::uint32_t seed = 1) : next_(seed) {}

    void seed(std::uint32_t s) { next_ = s; }

    int next()
    {
        next_ = next_ * 1103515245u + 12345u;
        return static_cast<int>((next_ / 65536u) % 32768u);
    }

    // From + (r mod (To - From + 1)); an empty range gives From.
    int range(int from, int to)
    {
        const int r = next();
        if (to < from)
            return from;
        return from + static_cast<int>(static_cast<std::int64_t>(r) % (static_cast<std::int64_t>(to) - from + 1));
    }

private:
    std::uint32_t next_;
};

}  // namespace qm
