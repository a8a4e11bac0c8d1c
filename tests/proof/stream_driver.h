// Drives a handle the way a streaming host does: input handed over in pieces,
// output room given a bit at a time, an incomplete character at the end of a
// piece handed again with the next one, and a reset with output at the end.
// What differs between the directions of the pair is a record: johab_to_ucs2
// here, ucs2_to_johab in reverse_stream_driver.h.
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
    std::vector<size_t> illegal_at;  // positions of EILSEQ stops; the caller skips the input
    int final_error = 0;             // EINVAL when the input ends inside a character
    size_t consumed = 0;
    size_t irreversible = 0;  // sum of the results of the successful calls
    bool operator==(const stream_outcome &) const = default;
};

// What a host driving one direction of the pair steps over and holds its
// calls to.
struct stream_direction {
    // Input bytes stepped over where a call stops with EILSEQ.
    size_t illegal_width;
    // Output room for the whole of an input of that many bytes.
    size_t (*ample_room)(size_t input_size);
    // Empty when a call's outcome keeps to what this direction allows, else
    // what it broke; `rest` holds the `left` input bytes the call left.
    std::string (*broken_rule)(size_t result, int error, const uint8_t *rest, size_t left);
    // Whether the calls count something: a call that ends with -1 reports
    // no count, so the sum of the counts then depends on where calls end.
    bool counts_depend_on_cuts;
};

// The rule of a direction from Johab: only a lead byte waits for the rest
// of its character.
std::string johab_source_rule(size_t result, int error, const uint8_t *rest, size_t left);

// JOHAP92@UCS-2BE: a Johab text, a lone lead byte at the end of a piece, one
// byte stepped over after EILSEQ, nothing counted.
extern const stream_direction johab_to_ucs2;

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
// the rules of the interface (pointers and counts apart, errno off) or of
// the direction.
stream_outcome convert_stream(const stream_direction &d, const module_entries &m, void *cd,
                              const bytes &input, const std::vector<size_t> &cuts,
                              room_source &room);

// The same in one piece with ample room.
stream_outcome convert_whole(const stream_direction &d, const module_entries &m, void *cd,
                             const bytes &input);

// Cut positions for pieces of 1 to max_piece bytes.
std::vector<size_t> random_cuts(icvtest::random_source &rng, size_t size, size_t max_piece);

// The outcome less its count, for where the count depends on the cuts.
inline stream_outcome without_count(stream_outcome s) {
    s.irreversible = 0;
    return s;
}

// Whether cut input gave what one call gives, counts included where they
// cannot depend on the cuts.
inline bool same_as_one_call(const stream_direction &d, const stream_outcome &pieces,
                             const stream_outcome &whole) {
    return d.counts_depend_on_cuts ? without_count(pieces) == without_count(whole)
                                   : pieces == whole;
}

std::string describe(const stream_outcome &s);

}  // namespace proof

#endif
