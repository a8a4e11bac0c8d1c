// Generated text of the source encoding of a UTF-8 pair, for its fused
// converter's tests: Johab when UTF8_FUSED_FORWARD is 1, else UTF-8, with
// what takes the policies' paths in some texts and not in others.
#ifndef UTF8_PAIR_TEXT_H
#define UTF8_PAIR_TEXT_H

#include "tests/support/johab_text.h"
#include "tests/support/ucs2_text.h"
#include "tests/support/utf8_text.h"

namespace {

using pair_bytes = std::vector<unsigned char>;

#if UTF8_FUSED_FORWARD
pair_bytes generated_text(uint64_t seed, size_t characters) {
    return icvtest::johab_text(static_cast<uint32_t>(seed), characters,
                               {.illegal = seed % 2 == 0,
                                .nul = seed % 3 == 0,
                                .escapes = seed % 4 == 1,
                                .lone_lead_at_end = seed % 5 == 0});
}

#else
pair_bytes generated_text(uint64_t seed, size_t characters) {
    const pair_bytes ucs2 = icvtest::ucs2_text(static_cast<uint32_t>(seed), characters,
                                               {.byte_order_marks = seed % 2 == 0,
                                                .illegal = seed % 3 != 0,
                                                .nul = seed % 4 == 0,
                                                .escapes = seed % 5 == 1,
                                                .odd_end = seed % 7 == 0});
    return icvtest::utf8_from_ucs2(ucs2, static_cast<uint32_t>(seed), seed % 2 == 1);
}

#endif

}  // namespace

#endif
