// The pair's fused converter against the character step alone, on fuzzer
// input: the same calls on a handle with the converter and on one without
// it must show the same results, errno, pointers, counts, output bytes and
// handle state, whatever the flags, buffer splits, room and requests between
// calls.
//
// Input: byte 0 picks the flag word, byte 1 the mode (bit 0 one-shot, bit 1
// resets and flag changes between calls, bits 2-3 the converter: portable,
// 16-byte or 32-byte vectors, as far as the processor runs them), byte 2
// seeds the splits; the rest is text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "generic_iconv/generic_iconv.h"
#include "../modules/JOHAP92%UCS-2BE_bulk.h"
#include "../tests/bulk/bulk_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    constexpr size_t flag_words = sizeof bulk_check::FLAG_WORDS / sizeof bulk_check::FLAG_WORDS[0];
    bulk_check::session_setup setup;
    setup.flags = bulk_check::FLAG_WORDS[data[0] % flag_words];
    setup.one_shot = (data[1] & 1) != 0;
    setup.requests_between_calls = (data[1] & 2) != 0;
    const bulk_convert_fn_t fastest = johap92_ucs2be_bulk_for_this_cpu();
    const bulk_convert_fn_t converters[3] = {
        johap92_ucs2be_bulk_convert,
        fastest == johap92_ucs2be_bulk_convert ? fastest : johap92_ucs2be_bulk_convert_ssse3,
        fastest};
    setup.bulk = converters[(data[1] >> 2 & 3) % 3];
    setup.seed = data[2];
    const bulk_check::bytes input(data + 3, data + size);
    const std::string difference = bulk_check::run_session(input, setup);
    if (!difference.empty()) {
        std::fprintf(stderr, "fused converter and character step differ: %s\n",
                     difference.c_str());
        std::abort();
    }
    return 0;
}
