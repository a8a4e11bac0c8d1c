// JOHAP92@UCS-2BE: a Johab text, a flag word and a schedule of pieces, output
// room, resets and control requests, all through one handle (stream_run.h).
// Every call is held to the rules of the interface; where the flags make it
// a law, the whole run must also give what one call gives.
#include "stream_run.h"

namespace {

using namespace fuzz;

struct johab_to_ucs2 {
    // The longest code list of a character step, two bytes as hex escapes.
    static constexpr size_t kLongestList = 24;
    // Five codes of an unfinished escape, as UCS-2.
    static constexpr size_t kMostWaiting = 10;
    static constexpr size_t kAmplePerByte = 12;
    static constexpr size_t kOutputUnit = 2;
    // A caller steps over the lead byte that stopped the call.
    static constexpr size_t kIllegalWidth = 1;

    // Nothing of this pair is irreversible.
    static bool count_fits(size_t result, size_t) { return result == 0; }
    // Only a lead byte waits for its trail byte.
    static bool incomplete_at(const uint8_t *at, size_t left) { return left == 1 && at[0] >= 0x80; }
    static bool illegal_at(const uint8_t *at, size_t left) { return left >= 2 && at[0] >= 0x80; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::keep_translit_library_loaded();
    const stream_input input(data, size);
    stream_run<johab_to_ucs2> pieces(input.text, input.flags);
    pieces.follow(input.steps);
    pieces.finish();

    if (!pieces.law_holds()) return 0;
    stream_run<johab_to_ucs2> whole(input.text, input.flags);
    whole.finish();
    check_same_as_one_call(pieces, whole);
    return 0;
}
