// One-shot conversion with random flags and output room, for the one-shot
// targets of both directions. Its outcome must be what a handle gives for
// the same text when driven one character or code unit at a time (the
// direction's own driver), whatever the flag bits beyond the two it uses,
// and with less room a prefix of it. The direction gives:
//
//   struct direction {
//       static constexpr const char *kSteps;    // what its driver hands over per call
//       static size_t ample_room(size_t text_size);
//       static bool count_fits(size_t result);  // of a successful one-shot call
//       static iconvstr_outcome by_steps(const bytes &text, int flags);
//   };
//
// Input: caller's flags (4 bytes), output room (2 bytes), then the text.
#ifndef FUZZ_ICONVSTR_CHECK_H
#define FUZZ_ICONVSTR_CHECK_H

#include <algorithm>
#include <cerrno>

#include "fuzz_support.h"

namespace fuzz {

struct iconvstr_outcome {
    size_t result;
    int error;     // errno when the result is -1
    size_t inlen;  // input bytes not converted
    bytes output;
    bool operator==(const iconvstr_outcome &) const = default;
};

// A handle for a by-step driver, with the one of the call's two flags that
// a handle takes: replacing illegal input (the driver stops at or drops a
// NUL itself).
inline conv_state *open_step_handle(int flags) {
    void *cd = _icv_open_attr(flags & ICV_ILLEGAL_REPLACE, nullptr);
    FUZZ_CHECK(cd != reinterpret_cast<void *>(-1), "open failed");
    return static_cast<conv_state *>(cd);
}

template <class Direction>
iconvstr_outcome one_shot(const bytes &text, int flags, size_t room) {
    exact_buffer in(text.data(), text.size()), out(room);
    size_t inlen = text.size(), outlen = room;
    errno = 0x7777;
    const size_t result = _icv_iconvstr(in.data(), &inlen, out.data(), &outlen, flags);
    const int error = errno;
    FUZZ_CHECK(text.empty() || std::memcmp(in.data(), text.data(), text.size()) == 0,
               "the input was changed");
    FUZZ_CHECK(inlen <= text.size() && outlen <= room, "lengths grew: %zu of %zu, %zu of %zu",
               inlen, text.size(), outlen, room);
    if (result == kFailed)
        FUZZ_CHECK(error == E2BIG || error == EILSEQ || error == EINVAL, "errno %d", error);
    else
        FUZZ_CHECK(Direction::count_fits(result) && error == 0, "result %zu, errno %d", result,
                   error);
    return {result, result == kFailed ? error : 0, inlen,
            bytes(out.data(), out.data() + (room - outlen))};
}

template <class Direction>
void check_iconvstr(const uint8_t *data, size_t size) {
    input_reader input(data, size);
    const int flags = int(input.u32());
    const size_t room_choice = input.u16();
    const bytes text = input.rest();

    const size_t ample = Direction::ample_room(text.size());
    const iconvstr_outcome full = one_shot<Direction>(text, flags, ample);
    const iconvstr_outcome expected = Direction::by_steps(text, flags);
    FUZZ_CHECK(full == expected,
               "one shot: %zu, errno %d, %zu left, %zu bytes; by %s: %zu, errno %d, "
               "%zu left, %zu bytes",
               full.result, full.error, full.inlen, full.output.size(), Direction::kSteps,
               expected.result, expected.error, expected.inlen, expected.output.size());
    FUZZ_CHECK(
        one_shot<Direction>(text, flags & (ICV_STR_SKIP_NUL | ICV_ILLEGAL_REPLACE), ample) == full,
        "flag bits 0x%x beyond the two made a difference", flags);

    const size_t room = room_choice % (ample + 1);
    const iconvstr_outcome short_of_room = one_shot<Direction>(text, flags, room);
    const bytes &got = short_of_room.output;
    FUZZ_CHECK(
        got.size() <= full.output.size() && std::equal(got.begin(), got.end(), full.output.begin()),
        "with %zu bytes of room the output is no prefix of the full one", room);
    if (short_of_room.result == kFailed && short_of_room.error == E2BIG) {
        // Also when all that is left would have ended the conversion (a NUL):
        // the output is full while input is left.
        FUZZ_CHECK(room - got.size() < 2, "E2BIG with %zu of %zu bytes written", got.size(), room);
        FUZZ_CHECK(short_of_room.inlen >= full.inlen, "E2BIG, yet further than with ample room");
    } else {
        FUZZ_CHECK(short_of_room == full, "with %zu bytes of room, an outcome of its own", room);
    }
}

}  // namespace fuzz

#endif
