// The UCS-2BE -> JOHAP92 fused converter on fuzzer input, two ways:
//  - the width the input picks alone on the text, from a fresh handle,
//    against the scalar converter: the same bytes consumed and written, the
//    same reader state;
//  - that width installed in a handle against the character step alone:
//    the same calls show the same results, errno, pointers, counts, output
//    bytes and handle state, whatever the flags, buffer splits, room and
//    requests between calls.
//
// Input: byte 0 picks the flag word, byte 1 the mode (bit 0 one-shot, bit 1
// resets and flag changes between calls, bits 2-3 the width: scalar, SSSE3
// or AVX2, as far as the build and the processor have them), byte 2 seeds
// the splits and the room; the rest is UCS-2BE text. Each input makes a few
// calls (MAX_CALLS) at cuts and rooms its seed chooses; the tests sweep
// every split.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fused_alone.h"
#include "fused_widths.h"  // tests/support, through icv_test_support_headers
#include "fuzz_support.h"
#include "modules/ucs2be_johap92/fused.h"
#include "pair_sessions.h"

namespace {

constexpr size_t MAX_CALLS = 12;
// Text beyond this is left out: the widths' windows take 32 bytes, and
// their runs of windows are all alike past the first few.
constexpr size_t MAX_TEXT = 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::keep_translit_library_loaded();
    if (size < 3) return 0;
    const reverse_check::bytes text(data + 3, data + std::min(size, 3 + MAX_TEXT));
    const bool one_shot = (data[1] & 1) != 0;
    reverse_check::random_source rng(data[2]);
    const size_t room = reverse_check::pick_room(reverse_check::ucs2_to_johab, rng, text.size());

    const fused_width_table &table = ucs2be_johap92_fused_widths;
    const fused_convert_fn_t fn = width_check::pick_width(table, data[1] >> 2 & 3);
    fused_fuzz::expect_as_scalar("picked width", fn, table.rows[0].entry, text, room, one_shot,
                                 reverse_check::reader_state);

    reverse_check::session_setup setup = fused_fuzz::session_of(data, fn);
    setup.max_calls = MAX_CALLS;
    const std::string difference =
        reverse_check::run_session(reverse_check::ucs2_to_johab, text, setup);
    if (!difference.empty())
        fused_fuzz::report("fused converter and character step differ", difference);
    return 0;
}
