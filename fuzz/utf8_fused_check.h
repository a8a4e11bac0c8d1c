// The body of the UTF-8 pairs' fused fuzz targets, on fuzzer input, two ways:
//  - the width the input picks, alone on the text from a fresh handle,
//    against the scalar converter: the same bytes consumed and written;
//  - that width installed in a handle against the character step alone, in
//    a few calls: the same calls show the same results, errno, pointers,
//    counts, output bytes and handle state, whatever the flags, buffer
//    splits, room and requests between calls.
// Each input's work stays bounded (one width, a few calls, a capped text),
// so that a run reaches many inputs; the tests sweep every split.
//
// Input: byte 0 picks the flag word, byte 1 the mode (bit 0 one-shot, bit 1
// resets and flag changes between calls, bits 2-3 the width), byte 2 seeds
// the splits and the room; the rest is the source text.
#ifndef UTF8_FUSED_CHECK_H
#define UTF8_FUSED_CHECK_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fused_alone.h"
#include "fused_widths.h"  // tests/support, through icv_test_support_headers
#include "pair_sessions.h"

namespace utf8_fuzz {

constexpr size_t MAX_CALLS = 12;
// Text beyond this is left out: the widths' blocks take 32 to 64 bytes, and
// their runs of blocks are all alike past the first few.
constexpr size_t MAX_TEXT = 1024;

inline int check(const fused_width_table &table, const session_check::direction &dir,
                 const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    const utf8_check::bytes text(data + 3, data + std::min(size, 3 + MAX_TEXT));
    const bool one_shot = (data[1] & 1) != 0;
    utf8_check::random_source rng(data[2]);
    const size_t room = utf8_check::pick_room(dir, rng, text.size());
    const fused_convert_fn_t fn = width_check::pick_width(table, data[1] >> 2 & 3);
    fused_fuzz::expect_as_scalar("picked width", fn, table.rows[0].entry, text, room, one_shot);
    utf8_check::session_setup setup = fused_fuzz::session_of(data, fn);
    setup.max_calls = MAX_CALLS;
    const std::string difference = utf8_check::run_session(dir, text, setup);
    if (!difference.empty())
        fused_fuzz::report("fused converter and character step differ", difference);
    return 0;
}

}  // namespace utf8_fuzz

#endif
