// The window lane policy of the AVX-512 width (AVX2, AVX-512 F, BW, VL and
// VBMI2, BMI1, BMI2, POPCNT): the syllable's three fields looked up in tables
// of 32 terms by word permutations instead of tested one comparison at a
// time, the table lanes' and the lead-byte lanes' masks in mask registers,
// and the units of a mixed window compressed into masked stores. The
// lookups' tables have a compile-time twin below; the equivalence tests and
// the fuzz target hold the vector code to the scalar converter. Included by
// the files compiled with the AVX-512 width's flags.
#ifndef JOHAP92_UCS2BE_FUSED_AVX512_LANES_H
#define JOHAP92_UCS2BE_FUSED_AVX512_LANES_H

#if !defined(__AVX512VBMI2__) || !defined(__AVX512VL__) || !defined(__AVX512BW__) || \
    !defined(__BMI2__)
#error "the AVX-512 width needs -mavx512bw -mavx512vl -mavx512vbmi2 -mbmi2"
#endif

// GCC 12's AVX-512 intrinsics start some results from a deliberately
// undefined vector, which its own analysis then reports as uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "fused_windows_256.h"

namespace johap92_ucs2be_fused {
namespace avx512 {
namespace {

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
        const unsigned sum =
            SYLLABLE_TERMS.initial[(code >> johap92::INITIAL_SHIFT) & johap92::FIELD_MASK] +
            SYLLABLE_TERMS.medial[(code >> johap92::MEDIAL_SHIFT) & johap92::FIELD_MASK] +
            SYLLABLE_TERMS.final[code & johap92::FIELD_MASK];
        const uint32_t expected = two_byte_value(code >> 8, code & 0xFF);
        const bool syllable =
            expected >= johap92::SYLLABLE_BASE && expected <= johap92::SYLLABLE_LAST;
        if ((sum < FIELD_REFUSED) != syllable ||
            (syllable && johap92::SYLLABLE_BASE + sum != expected))
            return false;
    }
    return true;
}
static_assert(icv_fused::holds_in_slices<syllable_terms_agree, 0x8000, 0xFFFF, 0x2000>());

// The term of each lane's field: the permutation reads the low five bits of
// each lane of the index, so the field needs no masking.
ICV_ALWAYS_INLINE __m256i field_term(const uint16_t (&terms)[32], __m256i field) {
    const __m256i *halves = reinterpret_cast<const __m256i *>(terms);
    return _mm256_permutex2var_epi16(_mm256_load_si256(halves), field,
                                     _mm256_load_si256(halves + 1));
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

struct window_lanes {
    static ICV_ALWAYS_INLINE void syllable_of_leads(u16x16 code, const lane_constants<L> &,
                                                    u16x16 &syllable, u16x16 &refused) {
        const __m256i c = (__m256i)code;
        const __m256i sum = _mm256_add_epi16(
            _mm256_add_epi16(
                field_term(SYLLABLE_TERMS.initial, _mm256_srli_epi16(c, johap92::INITIAL_SHIFT)),
                field_term(SYLLABLE_TERMS.medial, _mm256_srli_epi16(c, johap92::MEDIAL_SHIFT))),
            field_term(SYLLABLE_TERMS.final, c));
        syllable = (u16x16)_mm256_add_epi16(
            sum, _mm256_set1_epi16(static_cast<short>(johap92::SYLLABLE_BASE)));
        // Unsigned: two refused terms already reach the sign bit.
        const __m256i refused_low = _mm256_set1_epi16(static_cast<short>(FIELD_REFUSED));
        refused = (u16x16)_mm256_cmpeq_epi16(_mm256_max_epu16(sum, refused_low), sum);
    }

    static ICV_ALWAYS_INLINE void syllable_lanes(u16x16 code, const lane_constants<L> &k,
                                                 bool stop_at_nul, u16x16 &unit, u16x16 &refused) {
        u16x16 syllable, bad_fields;
        syllable_of_leads(code, k, syllable, bad_fields);
        const __mmask16 lead = _mm256_movepi16_mask((__m256i)code);
        const __m256i ascii = _mm256_srli_epi16((__m256i)code, 8);
        unit = (u16x16)_mm256_mask_blend_epi16(lead, ascii, (__m256i)syllable);
        __mmask16 bad = lead & _mm256_movepi16_mask((__m256i)bad_fields);
        if (stop_at_nul) bad |= _mm256_cmpeq_epi16_mask(ascii, _mm256_setzero_si256());  // a NUL
        refused = (u16x16)_mm256_movm_epi16(bad);
    }

    static ICV_ALWAYS_INLINE void take_table(__m256i codes, __m256i &units, uint32_t &converted) {
        const table_values table = table_lanes_masked(codes);
        units = _mm256_mask_blend_epi16(table.ok, units, table.value);
        converted |= static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_movm_epi16(table.ok)));
    }

    using lead_lanes = __mmask16;

    static ICV_ALWAYS_INLINE __mmask16 even_leads(uint32_t leads) {
        return static_cast<__mmask16>(_pext_u32(leads, 0x55555555u));
    }

    static ICV_ALWAYS_INLINE __m256i blend(__mmask16 where, __m256i otherwise, __m256i there) {
        return _mm256_mask_blend_epi16(where, otherwise, there);
    }

    // Writes the unit of every position in starts, in order, and nothing
    // beyond: the pair's syllable where the position is its lead byte, the
    // ASCII byte otherwise (a trail byte's is never taken), each in big-endian
    // order; positions 0-15 and 16-31 are each compressed into a masked store.
    // Returns the number of units.
    static ICV_ALWAYS_INLINE size_t store_starting_units(unsigned char *out, __m256i v,
                                                         uint32_t high, __mmask16 lead_at_even,
                                                         u16x16 syllables, uint32_t starts) {
        const __m256i syllables_be = swap_bytes((__m256i)syllables);
        const __mmask16 odd_high = static_cast<__mmask16>(_pext_u32(high, 0xAAAAAAAAu));
        const __m256i even_units =
            _mm256_mask_blend_epi16(lead_at_even, _mm256_slli_epi16(v, 8), syllables_be);
        const __m256i odd_units = _mm256_mask_blend_epi16(
            odd_high, _mm256_and_si256(v, _mm256_set1_epi16(static_cast<short>(0xFF00))),
            syllables_be);
        const __m256i first_half = _mm256_permutex2var_epi16(
            even_units, _mm256_setr_epi16(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23),
            odd_units);
        const __m256i second_half = _mm256_permutex2var_epi16(
            even_units,
            _mm256_setr_epi16(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31),
            odd_units);
        const __mmask16 first_starts = static_cast<__mmask16>(starts);
        const __mmask16 second_starts = static_cast<__mmask16>(starts >> 16);
        const unsigned first_units = static_cast<unsigned>(__builtin_popcount(first_starts));
        const unsigned second_units = static_cast<unsigned>(__builtin_popcount(second_starts));
        _mm256_mask_storeu_epi16(out, static_cast<__mmask16>(_bzhi_u32(0xFFFF, first_units)),
                                 _mm256_maskz_compress_epi16(first_starts, first_half));
        _mm256_mask_storeu_epi16(out + 2 * first_units,
                                 static_cast<__mmask16>(_bzhi_u32(0xFFFF, second_units)),
                                 _mm256_maskz_compress_epi16(second_starts, second_half));
        return first_units + second_units;
    }
};

}  // namespace
}  // namespace avx512
}  // namespace johap92_ucs2be_fused

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif
