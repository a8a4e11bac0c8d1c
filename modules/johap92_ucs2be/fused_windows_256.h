// The 32-byte windows in 256-bit vectors, the code of two widths: AVX2, and
// AVX-512, where the same windows look up the syllable fields by word
// permutations (fused_mask_lanes.h) and gather their output by compression.
// Each width's file defines ICV_FUSED_WIDTH, the namespace of its copy, and
// includes this once under its own compiler flags.
#ifndef JOHAP92_UCS2BE_FUSED_WINDOWS_256_H
#define JOHAP92_UCS2BE_FUSED_WINDOWS_256_H

#include <immintrin.h>

#include "fused.h"
#include "fused_lanes.h"

#if defined(__AVX512VBMI2__) && defined(__AVX512VL__) && defined(__AVX512BW__) && defined(__BMI2__)
#define ICV_FUSED_MASK_REGISTERS 1
#include "fused_mask_lanes.h"
#endif

namespace johap92_ucs2be_fused {
namespace ICV_FUSED_WIDTH {
namespace {

using L = lanes_32_bytes;
using u16x16 = L::u16;

alignas(32) constexpr lane_constants<L> LANE_CONSTANTS = make_lane_constants<L>();

// A copy of the lane constants, opaque to the optimiser, so that the loop
// loads them from the stack: each lane on its own (the record hidden as one
// changes how the loop keeps them).
ICV_ALWAYS_INLINE void hide(lane_constants<L> &k) {
    u16x16 *const all[] = {&k.five_bits,    &k.final_gap,   &k.final_excluded, &k.initial_step,
                           &k.medial_step,  &k.base,        &k.initial_first,  &k.initial_last,
                           &k.medial_first, &k.medial_last, &k.medial_bits,    &k.final_first,
                           &k.final_last};
    for (u16x16 *v : all) asm("" : "+m"(*v));
}

using icv_fused::swap_bytes;

// The direct index's places at 8 positions.
ICV_ALWAYS_INLINE L::u32 index_places(L::u32 at) {
    const __m256i words =
        _mm256_i32gather_epi32(reinterpret_cast<const int *>(johap92::TABLE_INDEX), (__m256i)at, 2);
    return (L::u32)_mm256_and_si256(words, _mm256_set1_epi32(0xFFFF));
}

// The gather shuffles of two lane groups, one for each 16-byte half.
ICV_ALWAYS_INLINE __m256i gather_shuffles(uint32_t first, uint32_t second) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_load_si128(static_cast<const __m128i *>(gather_shuffle(first)))),
        _mm_load_si128(static_cast<const __m128i *>(gather_shuffle(second))), 1);
}

// All ones in each 16-bit lane j whose byte 2j is a lead byte (bit 2j of
// leads): lanes 0-7 take the low half of leads, lanes 8-15 the high half,
// and each tests its own bit.
ICV_ALWAYS_INLINE __m256i even_lead_lanes(uint32_t leads) {
    const __m256i halves =
        _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(leads)),
                            _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 2, 3,
                                             2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3));
    const __m256i bit =
        _mm256_setr_epi16(1 << 0, 1 << 2, 1 << 4, 1 << 6, 1 << 8, 1 << 10, 1 << 12, 1 << 14, 1 << 0,
                          1 << 2, 1 << 4, 1 << 6, 1 << 8, 1 << 10, 1 << 12, 1 << 14);
    return _mm256_cmpeq_epi16(_mm256_and_si256(halves, bit), bit);
}

ICV_ALWAYS_INLINE void advance(cursor &c, size_t in_bytes, size_t units) {
    c.in += in_bytes;
    c.out += 2 * units;
    c.room -= units;
}

// Lanes of a pairs window that more than this many characters of the table
// fail take the table by gathers; fewer are patched one by one.
constexpr int MOST_PATCHED_PAIRS = 3;

// 32 bytes that are 16 two-byte codes, as runs of Hangul, symbols and Hanja
// are: syllables by arithmetic, the table and user-defined area by gathers
// when many lanes need them, one by one when few do. Converts them up to the
// first that is neither; true when that is all of them.
ICV_ALWAYS_INLINE bool pairs_window(cursor &c, const lane_constants<L> &k, __m256i v) {
    const __m256i codes = swap_bytes(v);
    u16x16 syllables, syllable_refused;
    syllable_of_leads<L>((u16x16)codes, k, syllables, syllable_refused);
    __m256i units = (__m256i)syllables;
    uint32_t converted = ~static_cast<uint32_t>(_mm256_movemask_epi8((__m256i)syllable_refused));
    patches list;
    if (converted != 0xFFFFFFFFu && __builtin_popcount(~converted) > 2 * MOST_PATCHED_PAIRS) {
#if defined(ICV_FUSED_MASK_REGISTERS)
        const table_values table = table_lanes_masked(codes);
        units = _mm256_mask_blend_epi16(table.ok, units, table.value);
        converted |= static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_movm_epi16(table.ok)));
#else
        L::u32 low_values, low_ok, high_values, high_ok;
        table_lanes<L>((L::u32)_mm256_cvtepu16_epi32(_mm256_castsi256_si128(codes)), index_places,
                       low_values, low_ok);
        table_lanes<L>((L::u32)_mm256_cvtepu16_epi32(_mm256_extracti128_si256(codes, 1)),
                       index_places, high_values, high_ok);
        // Packing works within 16-byte halves; the permutation restores the order.
        const __m256i table_units = _mm256_permute4x64_epi64(
            _mm256_packus_epi32((__m256i)low_values, (__m256i)high_values), 0xD8);
        const __m256i table_ok =
            _mm256_permute4x64_epi64(_mm256_packs_epi32((__m256i)low_ok, (__m256i)high_ok), 0xD8);
        units = _mm256_blendv_epi8(units, table_units, table_ok);
        converted |= static_cast<uint32_t>(_mm256_movemask_epi8(table_ok));
#endif
    }
    uint32_t count = 16;
    if (converted != 0xFFFFFFFFu) {
        // The lanes left (lone jamo, or the few table characters), one by one;
        // lane j starts at byte 2j, and bit 2j of the mask stands for it.
        const uint32_t left = patch_positions(c, 0x55555555u, ~converted & 0x55555555u, list);
        if (left != 0) count = static_cast<unsigned>(__builtin_ctz(left)) / 2;
        if (count == 0) return false;
    }
    unsigned char *const out = c.out;
    if (count == 16) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), swap_bytes(units));
    } else {
        // The store writes a whole vector; the bytes past the last unit are put
        // back, so that nothing beyond the output is touched.
        unsigned char *const end = out + 2 * count;
        const __m256i beyond = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(end));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), swap_bytes(units));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(end), beyond);
    }
    write_patches(out, list);
    advance(c, 2 * count, count);
    return count == 16;
}

// 32 bytes of ASCII.
ICV_ALWAYS_INLINE void ascii_window(cursor &c, __m256i v) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = _mm256_unpacklo_epi8(zero, v), upper = _mm256_unpackhi_epi8(zero, v);
    __m256i *out = reinterpret_cast<__m256i *>(c.out);
    _mm256_storeu_si256(out, _mm256_permute2x128_si256(low, upper, 0x20));
    _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(low, upper, 0x31));
    advance(c, WINDOW, WINDOW);
}

#if defined(ICV_FUSED_MASK_REGISTERS)
// Writes the unit of every position in starts, in order, and nothing
// beyond: the pair's syllable where the position is its lead byte, the
// ASCII byte otherwise (a trail byte's is never taken), each in big-endian
// order; positions 0-15 and 16-31 are each compressed into a masked store.
// Returns the number of units.
ICV_ALWAYS_INLINE size_t store_starting_units(unsigned char *out, __m256i v, uint32_t high,
                                              __mmask16 lead_at_even, u16x16 syllables,
                                              uint32_t starts) {
    const __m256i syllables_be = swap_bytes((__m256i)syllables);
    const __mmask16 odd_high = static_cast<__mmask16>(_pext_u32(high, 0xAAAAAAAAu));
    const __m256i even_units =
        _mm256_mask_blend_epi16(lead_at_even, _mm256_slli_epi16(v, 8), syllables_be);
    const __m256i odd_units = _mm256_mask_blend_epi16(
        odd_high, _mm256_and_si256(v, _mm256_set1_epi16(static_cast<short>(0xFF00))), syllables_be);
    const __m256i first_half = _mm256_permutex2var_epi16(
        even_units, _mm256_setr_epi16(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23),
        odd_units);
    const __m256i second_half = _mm256_permutex2var_epi16(
        even_units, _mm256_setr_epi16(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31),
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
#else
// Writes the unit of every position in starts, in order, and nothing
// beyond: the pair's syllable where the position is its lead byte, the
// ASCII byte otherwise (a trail byte's is never taken); interleaved back
// into position order in the lane groups of the unpacks (positions 0-7,
// 16-23 and 8-15, 24-31), and gathered group by group. Returns the number
// of units.
ICV_ALWAYS_INLINE size_t store_starting_units(unsigned char *out, __m256i v, uint32_t,
                                              __m256i lead_at_even, u16x16 syllables,
                                              uint32_t starts) {
    const __m256i even_units = _mm256_blendv_epi8(_mm256_and_si256(v, _mm256_set1_epi16(0xFF)),
                                                  (__m256i)syllables, lead_at_even);
    const __m256i odd_units =
        _mm256_blendv_epi8(_mm256_srli_epi16(v, 8), (__m256i)syllables, _mm256_srai_epi16(v, 15));
    const __m256i unit_a = _mm256_unpacklo_epi16(even_units, odd_units);  // 0-7, 16-23
    const __m256i unit_b = _mm256_unpackhi_epi16(even_units, odd_units);  // 8-15, 24-31
    const uint32_t lanes[4] = {starts & 0xFF, starts >> 8 & 0xFF, starts >> 16 & 0xFF,
                               starts >> 24};
    const __m256i gathered_a = _mm256_shuffle_epi8(unit_a, gather_shuffles(lanes[0], lanes[2]));
    const __m256i gathered_b = _mm256_shuffle_epi8(unit_b, gather_shuffles(lanes[1], lanes[3]));
    const __m128i parts[4] = {
        _mm256_castsi256_si128(gathered_a), _mm256_castsi256_si128(gathered_b),
        _mm256_extracti128_si256(gathered_a, 1), _mm256_extracti128_si256(gathered_b, 1)};
    const size_t units = static_cast<size_t>(__builtin_popcount(starts));
    unsigned char *const end = out + 2 * units;
    // The stores write whole vectors; the bytes past the last unit are put
    // back.
    const __m128i beyond = _mm_loadu_si128(reinterpret_cast<const __m128i *>(end));
    for (unsigned g = 0; g < 4; ++g) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), parts[g]);
        out += 2 * static_cast<size_t>(__builtin_popcount(lanes[g]));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(end), beyond);
    return units;
}
#endif

// 32 bytes of ASCII and two-byte codes: each position taken as an ASCII byte
// or as the lead byte of a syllable, the characters that really start there
// gathered; the few the lanes leave patched one by one, unless there are
// more than a few. Converts up to the first character that the character
// step must see, or that is left over; true when that is all.
ICV_ALWAYS_INLINE bool mixed_window(cursor &c, const lane_constants<L> &k, __m256i v,
                                    uint32_t high) {
    const uint32_t leads = lead_bytes(high);
    uint32_t starts = ~(leads << 1);  // every byte that is no trail
    // Lead bytes from 0xD4 up are never syllables: the table characters (a
    // Hanja in prose) are looked up first, so that their loads overlap the
    // lane arithmetic.
    const uint32_t table_leads =
        leads & static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
                    _mm256_max_epu8(v, _mm256_set1_epi8(static_cast<char>(0xD4))), v)));
    patches list;
    uint32_t looked_up = 0;
    if (table_leads != 0 && __builtin_popcount(table_leads) <= MOST_UNCOVERED)
        looked_up = table_leads & ~patch_positions(c, starts, table_leads, list);
    // Of the positions 2j and 2j + 1 at most one is a lead byte: lane j takes
    // the code that starts at the pair's lead byte, so that one 16-lane
    // syllable computation covers the window.
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c.in + 1));
#if defined(ICV_FUSED_MASK_REGISTERS)
    const __mmask16 lead_at_even = static_cast<__mmask16>(_pext_u32(leads, 0x55555555u));
    const __m256i codes = _mm256_mask_blend_epi16(lead_at_even, swap_bytes(next), swap_bytes(v));
#else
    const __m256i lead_at_even = even_lead_lanes(leads);
    const __m256i codes = _mm256_blendv_epi8(swap_bytes(next), swap_bytes(v), lead_at_even);
#endif
    u16x16 syllables, refused_lanes;
    syllable_of_leads<L>((u16x16)codes, k, syllables, refused_lanes);
    uint32_t refused_positions =
        static_cast<uint32_t>(_mm256_movemask_epi8((__m256i)refused_lanes)) & leads;
    if (c.stop_at_nul)
        refused_positions |= static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())));
    const uint32_t accepted = ~refused_positions;

    size_t consumed = WINDOW + (leads >> 31);
    uint32_t refused = starts & ~accepted & ~looked_up;
    if (refused != 0 && __builtin_popcount(refused) <= MOST_UNCOVERED)
        refused = patch_positions(c, starts, refused, list);
    if (refused != 0) {
        consumed = static_cast<unsigned>(__builtin_ctz(refused));
        starts &= (1u << consumed) - 1;
        if (starts == 0) return false;
    }
    unsigned char *const first = c.out;
    const size_t units = store_starting_units(first, v, high, lead_at_even, syllables, starts);
    write_patches(first, list, units);
    advance(c, consumed, units);
    return refused == 0;
}

// 16 bytes where no full window fits, as in small calls: the characters
// that start there, as mixed_window takes them, with the byte after the
// window read only where there is one. True when all of them converted.
ICV_ALWAYS_INLINE bool short_window(cursor &c, const lane_constants<L> &k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c.in));
    const bool byte_after = static_cast<size_t>(c.in_end - c.in) > SHORT_WINDOW;
    const __m128i after = _mm_cvtsi32_si128(byte_after ? c.in[SHORT_WINDOW] : 0);
    const __m128i next = _mm_alignr_epi8(after, v, 1);
    u16x16 unit, refused_lanes;  // positions 0-15 in order
    const __m256i codes = _mm256_set_m128i(_mm_unpackhi_epi8(next, v), _mm_unpacklo_epi8(next, v));
    syllable_lanes<L>((u16x16)codes, k, c.stop_at_nul, unit, refused_lanes);
    const uint32_t accepted = ~static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm256_castsi256_si128((__m256i)refused_lanes),
                                          _mm256_extracti128_si256((__m256i)refused_lanes, 1))));
    const uint32_t high = static_cast<uint32_t>(_mm_movemask_epi8(v));
    const uint32_t leads = lead_bytes(high);
    const uint32_t last_lead = leads >> (SHORT_WINDOW - 1);  // its trail is the byte after
    uint32_t starts = ~(leads << 1) & 0xFFFFu;
    size_t consumed = SHORT_WINDOW + last_lead;
    // A last lead byte without the byte after is incomplete here.
    uint32_t refused = (starts & ~accepted) | (byte_after ? 0 : last_lead << (SHORT_WINDOW - 1));
    patches list;
    const uint32_t patchable = byte_after ? refused : refused & 0x7FFFu;
    if (refused != 0 && __builtin_popcount(refused) <= MOST_UNCOVERED && patchable == refused)
        refused = patch_positions(c, starts, refused, list);
    if (refused != 0) {
        consumed = static_cast<unsigned>(__builtin_ctz(refused));
        starts &= (1u << consumed) - 1;
        if (starts == 0) return false;
    }
    const __m256i gathered =
        _mm256_shuffle_epi8((__m256i)unit, gather_shuffles(starts & 0xFF, starts >> 8));
    const size_t units = static_cast<size_t>(__builtin_popcount(starts));
    unsigned char *const first = c.out;
    unsigned char *const end = first + 2 * units;
    const __m128i beyond = _mm_loadu_si128(reinterpret_cast<const __m128i *>(end));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(first), _mm256_castsi256_si128(gathered));
    const size_t first_half = static_cast<size_t>(__builtin_popcount(starts & 0xFF));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(first + 2 * first_half),
                     _mm256_extracti128_si256(gathered, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(end), beyond);
    write_patches(first, list);
    advance(c, consumed, units);
    return refused == 0;
}

// After an ASCII window: more ASCII, two windows a step, while both fit and
// hold no byte with the high bit set (nor a NUL of a one-shot conversion).
ICV_ALWAYS_INLINE void ascii_run(cursor &c) {
    const __m256i zero = _mm256_setzero_si256();
    while (static_cast<size_t>(c.in_end - c.in) >= 2 * WINDOW + 1 && c.room >= 2 * WINDOW + 8) {
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c.in));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c.in + WINDOW));
        __m256i stops = _mm256_or_si256(v0, v1);
        if (c.stop_at_nul)
            stops = _mm256_or_si256(stops, _mm256_cmpeq_epi8(_mm256_min_epu8(v0, v1), zero));
        if (_mm256_movemask_epi8(stops) != 0) return;
        ascii_window(c, v0);
        ascii_window(c, v1);
    }
}

// Windows one after another while each converts all its characters and the
// next one fits; false when one stopped early.
ICV_ALWAYS_INLINE bool windows(cursor &c, const lane_constants<L> &k) {
    const __m256i zero = _mm256_setzero_si256();
    do {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c.in));
        const uint32_t high = static_cast<uint32_t>(_mm256_movemask_epi8(v));
        if (high == 0 && !(c.stop_at_nul && _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, zero)))) {
            ascii_window(c, v);
            ascii_run(c);
        } else if ((high & 0x55555555u) == 0x55555555u) {
            // A lead byte at every even position: 16 two-byte codes.
            if (!pairs_window(c, k, v)) return false;
        } else if (!mixed_window(c, k, v, high)) {
            return false;
        }
    } while (window_fits_at(c));
    return true;
}

// A small call: short windows, then characters one by one. The lane
// constants come from read-only data as memory operands: built from
// immediates, they cost a third of a 16-byte call.
cursor convert_small(cursor c) {
    const lane_constants<L> &k = icv_fused::opaque(LANE_CONSTANTS);
    while (short_window_fits_at(c) && short_window(c, k)) {
    }
    convert_one_by_one(c);
    return c;
}

// Windows where they fit, short windows where only those fit, characters
// one by one elsewhere, up to the first character that the character step
// must see. The cursor is the caller's copy, held in registers.
ICV_ALWAYS_INLINE void convert_loop(cursor &c, const lane_constants<L> &k) {
    window_schedule schedule(c);
    while (c.room != 0 && c.in != c.in_end) {
        const unsigned char *const window_start = c.in;
        if (schedule.window_fits(c)) {
            if (windows(c, k)) {
                schedule.window_done();
                continue;
            }
            schedule.window_stopped(c, window_start);
        } else if (schedule.short_window_fits(c)) {
            if (short_window(c, k)) continue;
            schedule.window_stopped(c, window_start);
        }
        if (!convert_next(c)) break;
    }
}

// Calls with this much input or more take the lane constants into a copy on
// the stack, which their many windows reach more cheaply than read-only
// data behind a pointer; shorter calls do not pay for the copy.
constexpr size_t LONG_CALL = 512;

// The cursor comes in registers and goes back into the caller's, field by
// field: a copy of the whole record through memory would stall on its
// stores.
__attribute__((noinline)) void convert(const unsigned char *in, const unsigned char *in_end,
                                       unsigned char *out, size_t room, bool stop_at_nul,
                                       cursor &result) {
    // A copy of the loop for each value of stop_at_nul, where it is a
    // constant: the windows then spend no register or test on it (measured:
    // about an eighth faster on real text).
    cursor c{in, in_end, out, room, false};
    if (static_cast<size_t>(in_end - in) >= LONG_CALL) {
        lane_constants<L> k = LANE_CONSTANTS;
        hide(k);
        if (stop_at_nul) {
            c.stop_at_nul = true;
            convert_loop(c, k);
        } else {
            convert_loop(c, k);
        }
    } else if (stop_at_nul) {
        c.stop_at_nul = true;
        convert_loop(c, icv_fused::opaque(LANE_CONSTANTS));
    } else {
        convert_loop(c, icv_fused::opaque(LANE_CONSTANTS));
    }
    result.in = c.in;
    result.out = c.out;
    result.room = c.room;
}

// The width's entry: small calls by short windows, the others by windows.
ICV_ALWAYS_INLINE void convert_call(conv_state *st, call_buffers *io) {
    cursor c;
    if (!begin(st, *io, c)) return;
    if (io->in_left < SMALL_CALL) {
        // A cursor of its own, whose address is never taken: it stays in
        // registers.
        finish(st, *io, convert_small(c));
        return;
    }
    cursor done = c;
    convert(c.in, c.in_end, c.out, c.room, c.stop_at_nul, done);
    finish(st, *io, done);
}

}  // namespace
}  // namespace ICV_FUSED_WIDTH
}  // namespace johap92_ucs2be_fused

#endif
