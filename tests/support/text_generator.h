// What the seeded text generators (johab_text.cpp, ucs2_text.cpp) share:
// the random source, the mix of what may appear, and the text of so many
// characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/support/random_source.h"

namespace icvtest {

template <class Mix>
class text_generator {
public:
    text_generator(uint32_t seed, const Mix &mix) : rng_(seed), mix_(mix) {}

protected:
    unsigned pick(size_t n) { return static_cast<unsigned>(rng_.below(n)); }

    random_source rng_;
    Mix mix_;
};

// `characters` characters (an escape or a word counts as one) from a
// Generator made from the seed and the mix, and what the mix puts at the end.
template <class Generator, class Mix>
std::vector<unsigned char> generated_text(uint32_t seed, size_t characters, const Mix &mix) {
    Generator g(seed, mix);
    std::vector<unsigned char> out;
    for (size_t k = 0; k < characters; ++k) g.character(out);
    g.end(out);
    return out;
}

}  // namespace icvtest
