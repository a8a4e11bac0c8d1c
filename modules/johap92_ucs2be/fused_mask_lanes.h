// The lane code of fused_lanes.h for 256-bit vectors where AVX-512 gives
// word permutations and mask registers: the syllable's three fields are
// looked up in tables of 32 terms instead of tested one comparison at a
// time, and the table lanes keep their masks in mask registers. Compiled
// with those flags, the width-generic form keeps its masks in general
// registers and runs slower than on AVX2. The lookups' tables have a
// compile-time twin below; the equivalence tests and the fuzz target hold
// the vector code to the scalar converter.
#ifndef JOHAP92_UCS2BE_FUSED_MASK_LANES_H
#define JOHAP92_UCS2BE_FUSED_MASK_LANES_H

#include <immintrin.h>

#include "fused_lanes.h"

namespace johap92_fused {
namespace {

using mask_lanes = lanes_32_bytes;

// The syllable as a sum of one term per field, each looked up by the
// field's five bits: the initial's I * 588, the medial's M * 28 and the
// final's F, or FIELD_REFUSED where the field holds no jamo of a syllable.
// Valid sums stay below FIELD_REFUSED, and three refused terms still fit in
// 16 bits, so one unsigned comparison tests all three fields.
constexpr uint16_t FIELD_REFUSED = 0x4000;

struct syllable_terms {
    uint16_t initial[32], medial[32], final[32];
};

constexpr syllable_terms make_syllable_terms() {
    syllable_terms t{};
    for (unsigned field = 0; field < 32; ++field) {
        const unsigned I = johap92::INITIAL_INDEX[field], M = johap92::MEDIAL_INDEX[field],
                       F = johap92::FINAL_INDEX[field];
        t.initial[field] = static_cast<uint16_t>(
            I == johap92::NO_JAMO ? FIELD_REFUSED : I * johap92::SYLLABLES_PER_INITIAL);
        t.medial[field] =
            static_cast<uint16_t>(M == johap92::NO_JAMO ? FIELD_REFUSED : M * johap92::FINAL_COUNT);
        t.final[field] = static_cast<uint16_t>(F == johap92::NO_JAMO ? FIELD_REFUSED : F);
    }
    return t;
}
alignas(64) constexpr syllable_terms SYLLABLE_TERMS = make_syllable_terms();
static_assert(3 * FIELD_REFUSED + johap92::SYLLABLE_COUNT <= 0xFFFF &&
              johap92::SYLLABLE_COUNT <= FIELD_REFUSED);

// The twin of the lookups: for every code with a lead byte, the sum accepts
// exactly the syllables that the scalar converter converts, with its value.
constexpr bool syllable_terms_agree(unsigned first, unsigned last) {
    for (unsigned code = first; code <= last; ++code) {
        const unsigned sum = SYLLABLE_TERMS.initial[(code >> 10) & 31] +
                             SYLLABLE_TERMS.medial[(code >> 5) & 31] +
                             SYLLABLE_TERMS.final[code & 31];
        const uint32_t expected = two_byte_value(code >> 8, code & 0xFF);
        const bool syllable =
            expected >= johap92::SYLLABLE_BASE && expected <= johap92::SYLLABLE_LAST;
        if ((sum < FIELD_REFUSED) != syllable ||
            (syllable && johap92::SYLLABLE_BASE + sum != expected))
            return false;
    }
    return true;
}
static_assert(syllable_terms_agree(0x8000, 0x9FFF));
static_assert(syllable_terms_agree(0xA000, 0xBFFF));
static_assert(syllable_terms_agree(0xC000, 0xDFFF));
static_assert(syllable_terms_agree(0xE000, 0xFFFF));

// The term of each lane's field: the permutation reads the low five bits of
// each lane of the index, so the field needs no masking.
ICV_ALWAYS_INLINE __m256i field_term(const uint16_t (&terms)[32], __m256i field) {
    const __m256i *halves = reinterpret_cast<const __m256i *>(terms);
    return _mm256_permutex2var_epi16(_mm256_load_si256(halves), field,
                                     _mm256_load_si256(halves + 1));
}

template <>
ICV_ALWAYS_INLINE void syllable_of_leads<mask_lanes>(mask_lanes::u16 code,
                                                     const lane_constants<mask_lanes> &,
                                                     mask_lanes::u16 &syllable,
                                                     mask_lanes::u16 &refused) {
    const __m256i c = (__m256i)code;
    const __m256i sum = _mm256_add_epi16(
        _mm256_add_epi16(field_term(SYLLABLE_TERMS.initial, _mm256_srli_epi16(c, 10)),
                         field_term(SYLLABLE_TERMS.medial, _mm256_srli_epi16(c, 5))),
        field_term(SYLLABLE_TERMS.final, c));
    syllable = (mask_lanes::u16)_mm256_add_epi16(
        sum, _mm256_set1_epi16(static_cast<short>(johap92::SYLLABLE_BASE)));
    // Unsigned: two refused terms already reach the sign bit.
    const __m256i refused_low = _mm256_set1_epi16(static_cast<short>(FIELD_REFUSED));
    refused = (mask_lanes::u16)_mm256_cmpeq_epi16(_mm256_max_epu16(sum, refused_low), sum);
}

template <>
ICV_ALWAYS_INLINE void syllable_lanes<mask_lanes>(mask_lanes::u16 code,
                                                  const lane_constants<mask_lanes> &k,
                                                  bool stop_at_nul, mask_lanes::u16 &unit,
                                                  mask_lanes::u16 &refused) {
    mask_lanes::u16 syllable, bad_fields;
    syllable_of_leads<mask_lanes>(code, k, syllable, bad_fields);
    const __mmask16 lead = _mm256_movepi16_mask((__m256i)code);
    const __m256i ascii = _mm256_srli_epi16((__m256i)code, 8);
    unit = (mask_lanes::u16)_mm256_mask_blend_epi16(lead, ascii, (__m256i)syllable);
    __mmask16 bad = lead & _mm256_movepi16_mask((__m256i)bad_fields);
    if (stop_at_nul) bad |= _mm256_cmpeq_epi16_mask(ascii, _mm256_setzero_si256());  // a NUL
    refused = (mask_lanes::u16)_mm256_movm_epi16(bad);
}

// table_lanes for 16 codes at once: the value of each from the direct index
// or the user-defined area, and the mask of the codes that are one of them.
struct table_values {
    __m256i value;  // 16-bit lanes
    __mmask16 ok;
};

ICV_ALWAYS_INLINE table_values table_lanes_masked(__m256i codes) {
    const __m512i code = _mm512_cvtepu16_epi32(codes);
    const __m512i lead = _mm512_srli_epi32(code, 8);
    const __m512i trail = _mm512_and_si512(code, _mm512_set1_epi32(0xFF));
    const auto all = [](unsigned v) { return _mm512_set1_epi32(static_cast<int>(v)); };
    __mmask16 low = _mm512_cmpge_epu32_mask(trail, all(johap92::TABLE_ROW_LOW_FIRST));
    low = _mm512_mask_cmple_epu32_mask(low, trail, all(johap92::TABLE_ROW_LOW_LAST));
    __mmask16 high = _mm512_cmpge_epu32_mask(trail, all(johap92::TABLE_ROW_HIGH_FIRST));
    high = _mm512_mask_cmple_epu32_mask(high, trail, all(johap92::TABLE_ROW_HIGH_LAST));
    const __m512i place =
        _mm512_mask_sub_epi32(_mm512_sub_epi32(trail, all(johap92::TABLE_ROW_HIGH_OFFSET)), low,
                              trail, all(johap92::TABLE_ROW_LOW_OFFSET));
    const __mmask16 trail_ok = low | high;
    __mmask16 in_index =
        _mm512_mask_cmpge_epu32_mask(trail_ok, lead, all(johap92::TABLE_INDEX_FIRST_LEAD));
    in_index = _mm512_mask_cmple_epu32_mask(in_index, lead, all(johap92::TABLE_INDEX_LAST_LEAD));
    const __mmask16 user =
        _mm512_mask_cmpeq_epu32_mask(trail_ok, lead, all(johap92::USER_DEFINED_LEAD));
    const __m512i at = _mm512_add_epi32(
        _mm512_mullo_epi32(_mm512_sub_epi32(lead, all(johap92::TABLE_INDEX_FIRST_LEAD)),
                           all(johap92::TABLE_INDEX_PLACES)),
        place);
    // 32-bit loads at 16-bit places; the index ends in spare places for them.
    const __m512i words =
        _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), in_index, at, johap92::TABLE_INDEX, 2);
    const __m512i looked_up = _mm512_and_si512(words, _mm512_set1_epi32(0xFFFF));
    const __mmask16 found = _mm512_mask_test_epi32_mask(in_index, looked_up, looked_up);
    const __m512i value = _mm512_mask_blend_epi32(
        user, looked_up, _mm512_add_epi32(place, all(johap92::USER_DEFINED_BASE)));
    return {_mm512_cvtepi32_epi16(value), static_cast<__mmask16>(found | user)};
}

}  // namespace
}  // namespace johap92_fused

#endif
