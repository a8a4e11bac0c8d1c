// Drives a handle the way a streaming host does: input handed over in pieces,
// output room given a bit at a time, an incomplete character at the end of a
// piece handed again with the next one, and a reset with output at the end.
#ifndef PROOF_STREAM_DRIVER_H
#define PROOF_STREAM_DRIVER_H

#include <cstdint>
#include <string>
#include <vector>

#include "loaded_module.h"
#include "tests/support/random_source.h"

namespace proof {

// Everything a caller can observe of a whole conversion.
struct stream_outcome {
    bytes output;
    std::vector<size_t> illegal_at;  // positions of EILSEQ stops; the caller skips one byte
    int final_error = 0;             // EINVAL when the input ends inside a character
    size_t consumed = 0;
    size_t irreversible = 0;  // sum of the results of the successful calls
    bool operator==(const stream_outcome &) const = default;
};

// Output room for each call: fixed, or drawn from [low, high].
class room_source {
public:
    explicit room_source(size_t fixed) : low_(fixed), high_(fixed) {}
    room_source(uint64_t seed, size_t low, size_t high) : rng_(seed), low_(low), high_(high) {}
    size_t next() { return rng_.between(low_, high_); }

private:
    icvtest::random_source rng_{0};
    size_t low_, high_;
};

// Converts the input on a freshly reset handle, cut at the given positions
// (ascending, inside the input). Throws std::logic_error when a call breaks
// the rules of the interface (pointers and counts apart, errno off).
stream_outcome convert_stream(const module_entries &m, void *cd, const bytes &input,
                              const std::vector<size_t> &cuts, room_source &room);

// The same in one piece with ample room.
stream_outcome convert_whole(const module_entries &m, void *cd, const bytes &input);

// Cut positions for pieces of 1 to max_piece bytes.
std::vector<size_t> random_cuts(icvtest::random_source &rng, size_t size, size_t max_piece);

std::string describe(const stream_outcome &s);

}  // namespace proof

#endif
