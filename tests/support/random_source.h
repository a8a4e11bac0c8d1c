// The one random source of the tests, fuzzers and benchmarks: splitmix64,
// small, fast, and the same sequence on every platform and library, so that
// a seed names the same text everywhere (std::uniform_int_distribution does not).
#pragma once

#include <cstddef>
#include <cstdint>

namespace icvtest {

class random_source {
public:
    explicit random_source(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number in [0, n); 0 when n is 0.
    size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }
    // A number in [low, high].
    size_t between(size_t low, size_t high) {
        return low + static_cast<size_t>(next() % (high - low + 1));
    }
    bool chance(unsigned percent) { return below(100) < percent; }

private:
    uint64_t state_;
};

}  // namespace icvtest
