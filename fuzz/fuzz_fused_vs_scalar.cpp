// The pair's fused converter against the scalar converter and the
// character step alone, on fuzzer input: the same calls on a handle with the
// converter and on one with the other must show the same results, errno,
// pointers, counts, output bytes and handle state, whatever the flags,
// buffer splits, room and requests between calls.
//
// Input: byte 0 picks the flag word, byte 1 the mode (bit 0 one-shot, bit 1
// resets and flag changes between calls, bits 2-3 the width: scalar, SSSE3,
// AVX2 or AVX-512, as far as the build and the processor have them), byte 2 seeds
// the splits; the rest is text. The width is compared with the character
// step, and a vector width with the scalar converter too. Each input makes a
// few calls (MAX_CALLS) at cuts and rooms its seed chooses; the tests sweep
// every split.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"
#include "pair_sessions.h"  // tests/support, through icv_test_support_headers
#include "fused_widths.h"
#include "generic_iconv/generic_iconv.h"
#include "modules/johap92_ucs2be/fused.h"

namespace {

constexpr size_t MAX_CALLS = 12;
// Text beyond this is left out: it holds every window and stretch length
// the widths have (the longest, 1024 bytes, twice over).
constexpr size_t MAX_TEXT = 2048;

void fail_on(const std::string &difference, const char *against) {
    if (difference.empty()) return;
    std::fprintf(stderr, "fused converter and %s differ: %s\n", against, difference.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::keep_translit_library_loaded();
    if (size < 3) return 0;
    const fused_width_table &table = johap92_ucs2be_fused_widths;
    fused_check::session_setup setup;
    setup.module = &fused_check::linked_module();
    setup.flags = fused_check::FLAG_WORDS[data[0] % fused_check::FLAG_WORD_COUNT];
    setup.one_shot = (data[1] & 1) != 0;
    setup.requests_between_calls = (data[1] & 2) != 0;
    setup.fused = width_check::pick_width(table, data[1] >> 2 & 3);
    setup.seed = data[2];
    setup.max_calls = MAX_CALLS;
    const fused_check::bytes input(data + 3, data + std::min(size, 3 + MAX_TEXT));
    fail_on(fused_check::run_session(fused_check::johab_to_ucs2, input, setup), "character step");
    const fused_convert_fn_t scalar = table.rows[0].entry;
    if (setup.fused != scalar) {
        setup.reference_fused = scalar;
        fail_on(fused_check::run_session(fused_check::johab_to_ucs2, input, setup),
                "scalar converter");
    }
    return 0;
}
