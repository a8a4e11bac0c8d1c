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
// step, and a vector width with the scalar converter too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "generic_iconv/generic_iconv.h"
#include "modules/johap92_ucs2be/fused.h"
#include "fused_session.h"  // tests/support, through icv_test_support_headers

namespace {

// The entry of the widest row up to the width the mode byte picks that the
// processor runs: a narrower one where the build or the processor lacks it.
fused_convert_fn_t pick_width(unsigned choice) {
    const fused_width_table &table = johap92_ucs2be_fused_widths;
    fused_convert_fn_t fn = table.rows[0].entry;
    for (size_t k = 1; k < table.count; ++k)
        if (table.rows[k].isa <= static_cast<int>(choice) && icv_fused_cpu_runs(table.rows[k].isa))
            fn = table.rows[k].entry;
    return fn;
}

void fail_on(const std::string &difference, const char *against) {
    if (difference.empty()) return;
    std::fprintf(stderr, "fused converter and %s differ: %s\n", against, difference.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    fused_check::session_setup setup;
    setup.module = &fused_check::linked_module();
    setup.flags = fused_check::FLAG_WORDS[data[0] % fused_check::FLAG_WORD_COUNT];
    setup.one_shot = (data[1] & 1) != 0;
    setup.requests_between_calls = (data[1] & 2) != 0;
    setup.fused = pick_width(data[1] >> 2 & 3);
    setup.seed = data[2];
    const fused_check::bytes input(data + 3, data + size);
    fail_on(fused_check::run_session(fused_check::johab_to_ucs2, input, setup), "character step");
    const fused_convert_fn_t scalar = johap92_ucs2be_fused_widths.rows[0].entry;
    if (setup.fused != scalar) {
        setup.reference_fused = scalar;
        fail_on(fused_check::run_session(fused_check::johab_to_ucs2, input, setup),
                "scalar converter");
    }
    return 0;
}
