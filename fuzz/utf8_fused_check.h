// The body of the UTF-8 pairs' fused fuzz targets, on fuzzer input, two ways:
//  - each width the processor runs alone on the text, from a fresh handle,
//    against the scalar converter: the same bytes consumed and written;
//  - each width installed in a handle against the character step alone:
//    the same calls show the same results, errno, pointers, counts, output
//    bytes and handle state, whatever the flags, buffer splits, room and
//    requests between calls.
//
// Input: byte 0 picks the flag word, byte 1 the mode (bit 0 one-shot, bit 1
// resets and flag changes between calls), byte 2 seeds the splits and the
// room; the rest is the source text.
#ifndef UTF8_FUSED_CHECK_H
#define UTF8_FUSED_CHECK_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "fused_alone.h"
#include "fused_widths.h"  // tests/support, through icv_test_support_headers
#include "utf8_session.h"

namespace utf8_fuzz {

inline int check(const fused_width_table &table, const session_check::direction &dir,
                 const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    const utf8_check::bytes text(data + 3, data + size);
    const bool one_shot = (data[1] & 1) != 0;
    utf8_check::random_source rng(data[2]);
    const size_t room = utf8_check::pick_room(dir, rng, text.size());
    for (const fused_width &w : width_check::rows_of(table)) {
        if (!icv_fused_cpu_runs(w.isa)) continue;
        fused_fuzz::expect_as_scalar(w.name, w.entry, table.rows[0].entry, text, room, one_shot);
        const utf8_check::session_setup setup = fused_fuzz::session_of(data, w.entry);
        const std::string difference = utf8_check::run_session(dir, text, setup);
        if (!difference.empty())
            fused_fuzz::report("fused converter and character step differ",
                               std::string(w.name) + difference);
    }
    return 0;
}

}  // namespace utf8_fuzz

#endif
