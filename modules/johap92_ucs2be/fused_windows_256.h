// The 32-byte windows in 256-bit vectors, written once over a window lane
// policy W of the width that compiles them: fused_avx2_lanes.h (AVX2) and
// fused_avx512_lanes.h (AVX-512, where the syllable fields are looked up by
// word permutations and the output gathered by compression). A policy gives
//
//   W::syllable_of_leads(code, k, syllable, refused)     as in fused_lanes.h
//   W::syllable_lanes(code, k, stop_at_nul, unit, refused)
//   W::take_table(codes, units, converted)    table characters of 16 codes
//                                             into units, their bits set
//   W::lead_lanes, W::even_leads(leads)       the lanes j whose byte 2j is a
//                                             lead byte, W::blend(m, a, b)
//                                             takes b there and a elsewhere
//   W::store_starting_units(out, v, high, lead_at_even, syllables, starts)
//
// in the width's namespace (johap92_ucs2be_fused::<width>::window_lanes).
// The width's entry is convert_call<W>, its plain call plain_call<W>;
// convert<W> converts a buffer whole
// (the JOHAP92 -> UTF-8 pair's blocks take their units from it). Internal
// linkage throughout: each instantiation is the width's own.
#ifndef JOHAP92_UCS2BE_FUSED_WINDOWS_256_H
#define JOHAP92_UCS2BE_FUSED_WINDOWS_256_H

#include <immintrin.h>

#include "fused.h"
#include "fused_lanes.h"

namespace johap92_ucs2be_fused {
namespace {

using L = icv_fused::vector_lanes<32>;
using u16x16 = L::u16;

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

// The gather shuffles of two lane groups, one for each 16-byte half.
ICV_ALWAYS_INLINE __m256i gather_shuffles(uint32_t first, uint32_t second) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_load_si128(static_cast<const __m128i *>(gather_shuffle(first)))),
        _mm_load_si128(static_cast<const __m128i *>(gather_shuffle(second))), 1);
}

// Lanes of a pairs window that more than this many characters of the table
// fail take the table by gathers; fewer are patched one by one.
constexpr int MOST_PATCHED_PAIRS = 3;

// 32 bytes that are 16 two-byte codes, as runs of Hangul, symbols and Hanja
// are: syllables by arithmetic, the table and user-defined area by gathers
// when many lanes need them, one by one when few do. Converts them up to the
// first that is neither; true when that is all of them.
template <typename W>
ICV_ALWAYS_INLINE bool pairs_window(cursor &c, const lane_constants<L> &k, __m256i v) {
    const __m256i codes = swap_bytes(v);
    u16x16 syllables, syllable_refused;
    W::syllable_of_leads((u16x16)codes, k, syllables, syllable_refused);
    __m256i units = (__m256i)syllables;
    uint32_t converted = ~static_cast<uint32_t>(_mm256_movemask_epi8((__m256i)syllable_refused));
    patches list;
    if (converted != 0xFFFFFFFFu && __builtin_popcount(~converted) > 2 * MOST_PATCHED_PAIRS) {
        W::take_table(codes, units, converted);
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

// 32 bytes of ASCII and two-byte codes: each position taken as an ASCII byte
// or as the lead byte of a syllable, the characters that really start there
// gathered; the few the lanes leave patched one by one, unless there are
// more than a few. Converts up to the first character that the character
// step must see, or that is left over; true when that is all.
template <typename W>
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
    const typename W::lead_lanes lead_at_even = W::even_leads(leads);
    const __m256i codes = W::blend(lead_at_even, swap_bytes(next), swap_bytes(v));
    u16x16 syllables, refused_lanes;
    W::syllable_of_leads((u16x16)codes, k, syllables, refused_lanes);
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
        cut_before_first(refused, starts, consumed);
        if (starts == 0) return false;
    }
    unsigned char *const first = c.out;
    const size_t units = W::store_starting_units(first, v, high, lead_at_even, syllables, starts);
    write_patches(first, list, units);
    advance(c, consumed, units);
    return refused == 0;
}

// Writes the units of the positions in starts (0-15, unit holds them in
// order), and nothing beyond; the number of units.
ICV_ALWAYS_INLINE size_t store_few_units(unsigned char *out, u16x16 unit, uint32_t starts) {
    const __m256i gathered =
        _mm256_shuffle_epi8((__m256i)unit, gather_shuffles(starts & 0xFF, starts >> 8));
    const size_t units = static_cast<size_t>(__builtin_popcount(starts));
    unsigned char *const end = out + 2 * units;
    // The stores write whole vectors; the bytes past the last unit are put
    // back.
    const __m128i beyond = _mm_loadu_si128(reinterpret_cast<const __m128i *>(end));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(gathered));
    const size_t first_half = static_cast<size_t>(__builtin_popcount(starts & 0xFF));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * first_half),
                     _mm256_extracti128_si256(gathered, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(end), beyond);
    return units;
}

// Shuffles that move the last n bytes of 16 to the front, zero after them:
// the one for n starts at TAIL_SHUFFLE + 16 - n.
constexpr const_table<uint8_t, 2 * SHORT_WINDOW> make_tail_shuffles() {
    const_table<uint8_t, 2 * SHORT_WINDOW> t{};
    for (unsigned k = 0; k < 2 * SHORT_WINDOW; ++k)
        t.value[k] = static_cast<uint8_t>(k < SHORT_WINDOW ? k : 0x80);
    return t;
}
constexpr auto TAIL_SHUFFLE = make_tail_shuffles();

// The `length` bytes at the cursor, zero past them: the input's last bytes,
// read as the 16 bytes that end it (the caller's input holds them all, see
// tail_window_fits_at), moved to the front.
ICV_ALWAYS_INLINE __m128i tail_bytes(const cursor &c, unsigned length) {
    const __m128i last =
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(c.in_end - SHORT_WINDOW));
    return _mm_shuffle_epi8(last, _mm_loadu_si128(reinterpret_cast<const __m128i *>(
                                      &TAIL_SHUFFLE.value[SHORT_WINDOW - length])));
}

// What the lanes make of the first `length` bytes at the cursor (2 to 16;
// v holds them, zero past them): the unit of each position, the positions
// where characters start, those of them that the lanes refused, and the
// input the window takes. A last lead byte takes the byte after (read where
// byte_after says there is one); without it, it is incomplete here and the
// window ends before it.
struct few_bytes {
    u16x16 unit;  // positions 0-15 in order
    uint32_t starts, refused;
    size_t consumed;
};

template <typename W>
ICV_ALWAYS_INLINE few_bytes few_bytes_lanes(const cursor &c, const lane_constants<L> &k, __m128i v,
                                            unsigned length, bool byte_after) {
    const __m128i after = _mm_cvtsi32_si128(byte_after ? c.in[SHORT_WINDOW] : 0);
    const __m128i next = _mm_alignr_epi8(after, v, 1);
    few_bytes w;
    u16x16 refused_lanes;
    const __m256i codes = _mm256_set_m128i(_mm_unpackhi_epi8(next, v), _mm_unpacklo_epi8(next, v));
    W::syllable_lanes((u16x16)codes, k, c.stop_at_nul, w.unit, refused_lanes);
    const uint32_t refused_positions = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm256_castsi256_si128((__m256i)refused_lanes),
                                          _mm256_extracti128_si256((__m256i)refused_lanes, 1))));
    const uint32_t leads = lead_bytes(static_cast<uint32_t>(_mm_movemask_epi8(v)));
    const unsigned last = length - 1;
    const uint32_t last_lead = leads >> last & 1;
    const uint32_t cut_lead = byte_after ? 0 : last_lead;
    w.starts = ~(leads << 1) & ((2u << last) - 1) & ~(cut_lead << last);
    w.consumed = length + last_lead - 2 * cut_lead;
    w.refused = w.starts & refused_positions;
    return w;
}

struct window_end {
    cursor c;
    bool all;  // every character of the window converted
};

// A few-bytes window some of whose positions the lanes refused (rare in
// real text, so out of line, its lanes computed again): those patched one
// by one when there are few, the window cut before the first left.
template <typename W>
__attribute__((noinline, cold)) window_end few_bytes_refused(cursor c, const lane_constants<L> *k,
                                                             unsigned length, bool byte_after) {
    const __m128i v = length == SHORT_WINDOW
                          ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(c.in))
                          : tail_bytes(c, length);
    few_bytes w = few_bytes_lanes<W>(c, *k, v, length, byte_after);
    patches list;
    if (__builtin_popcount(w.refused) <= MOST_UNCOVERED)
        w.refused = patch_positions(c, w.starts, w.refused, list);
    if (w.refused != 0) {
        cut_before_first(w.refused, w.starts, w.consumed);
        if (w.starts == 0) return {c, false};
    }
    const size_t units = store_few_units(c.out, w.unit, w.starts);
    write_patches(c.out, list);
    advance(c, w.consumed, units);
    return {c, w.refused == 0};
}

// The characters that start among the first `length` bytes at the cursor,
// as few_bytes_lanes takes them: all at once when the lanes take them all,
// else by few_bytes_refused. True when all converted.
template <typename W>
ICV_ALWAYS_INLINE bool few_bytes_window(cursor &c, const lane_constants<L> &k, __m128i v,
                                        unsigned length, bool byte_after) {
    const few_bytes w = few_bytes_lanes<W>(c, k, v, length, byte_after);
    if (w.refused != 0) {
        const window_end done = few_bytes_refused<W>(c, &k, length, byte_after);
        c = done.c;
        return done.all;
    }
    advance(c, w.consumed, store_few_units(c.out, w.unit, w.starts));
    return true;
}

// 16 bytes of ASCII (and no NUL of a one-shot conversion) at the cursor,
// each the low byte of its unit, in one store; false for other bytes.
ICV_ALWAYS_INLINE bool short_ascii_window(cursor &c, __m128i v) {
    if (_mm_movemask_epi8(v) != 0 ||
        (c.stop_at_nul && _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()))))
        return false;
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(c.out),
                        _mm256_slli_epi16(_mm256_cvtepu8_epi16(v), 8));
    advance(c, SHORT_WINDOW, SHORT_WINDOW);
    return true;
}

// 16 bytes where no full window fits, as in small calls: ASCII in one store,
// other bytes by few_bytes_window. True when all converted.
template <typename W>
ICV_ALWAYS_INLINE bool short_window(cursor &c, const lane_constants<L> &k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c.in));
    return short_ascii_window(c, v) ||
           few_bytes_window<W>(c, k, v, SHORT_WINDOW,
                               static_cast<size_t>(c.in_end - c.in) > SHORT_WINDOW);
}

// The last bytes of the input, fewer than a short window.
template <typename W>
ICV_ALWAYS_INLINE bool tail_window(cursor &c, const lane_constants<L> &k) {
    const unsigned length = static_cast<unsigned>(c.in_end - c.in);
    return few_bytes_window<W>(c, k, tail_bytes(c, length), length, false);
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
template <typename W>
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
            if (!pairs_window<W>(c, k, v)) return false;
        } else if (!mixed_window<W>(c, k, v, high)) {
            return false;
        }
    } while (window_fits_at(c));
    return true;
}

// Windows where they fit, short windows where only those fit, a tail window
// where only that fits, characters one by one elsewhere, up to the first
// character that the character step must see; for 16 bytes of input or
// more. The cursor is the caller's copy, held in registers.
template <typename W>
ICV_ALWAYS_INLINE void convert_loop(cursor &c, const lane_constants<L> &k) {
    window_schedule schedule(c);
    while (c.room != 0 && c.in != c.in_end) {
        const unsigned char *const window_start = c.in;
        if (schedule.window_fits(c)) {
            if (windows<W>(c, k)) {
                schedule.window_done();
                continue;
            }
            schedule.window_stopped(c, window_start);
        } else if (schedule.short_window_fits(c)) {
            if (short_window<W>(c, k)) continue;
            schedule.window_stopped(c, window_start);
        } else if (schedule.tail_window_fits(c)) {
            if (tail_window<W>(c, k)) continue;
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
template <typename W>
__attribute__((noinline)) void convert(const unsigned char *in, const unsigned char *in_end,
                                       unsigned char *out, size_t room, bool stop_at_nul,
                                       cursor &result) {
    // A copy of the loop for each value of stop_at_nul, where it is a
    // constant: the windows then spend no register or test on it (measured:
    // about an eighth faster on real text).
    cursor c{in, in_end, out, room, false};
    if (static_cast<size_t>(in_end - in) < SHORT_WINDOW) {
        c.stop_at_nul = stop_at_nul;
        convert_one_by_one(c);
    } else if (static_cast<size_t>(in_end - in) >= LONG_CALL) {
        lane_constants<L> k = LANE_CONSTANTS<L>;
        hide(k);
        if (stop_at_nul) {
            c.stop_at_nul = true;
            convert_loop<W>(c, k);
        } else {
            convert_loop<W>(c, k);
        }
    } else if (stop_at_nul) {
        c.stop_at_nul = true;
        convert_loop<W>(c, icv_fused::opaque(LANE_CONSTANTS<L>));
    } else {
        convert_loop<W>(c, icv_fused::opaque(LANE_CONSTANTS<L>));
    }
    result.in = c.in;
    result.out = c.out;
    result.room = c.room;
}

// Short windows where they fit, a tail window where only that fits, then
// characters one by one, with the lane constants from read-only data as
// memory operands (built from immediates, they would cost a third of a
// 16-byte call); for 16 bytes of input or more.
template <typename W>
ICV_ALWAYS_INLINE void small_call_windows(cursor &c, const lane_constants<L> &k) {
    for (;;) {
        if (short_window_fits_at(c)) {
            if (short_window<W>(c, k)) continue;
        } else if (tail_window_fits_at(c)) {
            tail_window<W>(c, k);
        }
        break;
    }
    convert_one_by_one(c);
}

// The rest of a small call from a window where the lanes refused some
// characters (rare in real text): out of line, so that the common path keeps
// no patch lists and no values across a call.
template <typename W>
__attribute__((noinline, cold)) cursor convert_small_rest(cursor c) {
    small_call_windows<W>(c, icv_fused::opaque(LANE_CONSTANTS<L>));
    return c;
}

// A small call of 16 bytes or more, with stop_at_nul a constant: each
// window's characters at once where the lanes take them all, else the rest
// of the call out of line.
template <typename W, bool StopAtNul>
ICV_ALWAYS_INLINE void small_call(cursor &c) {
    c.stop_at_nul = StopAtNul;
    const lane_constants<L> &k = icv_fused::opaque(LANE_CONSTANTS<L>);
    for (;;) {
        few_bytes w;
        if (short_window_fits_at(c)) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c.in));
            if (short_ascii_window(c, v)) {
                if (c.in == c.in_end) return;
                continue;
            }
            w = few_bytes_lanes<W>(c, k, v, SHORT_WINDOW,
                                   static_cast<size_t>(c.in_end - c.in) > SHORT_WINDOW);
        } else if (tail_window_fits_at(c)) {
            const unsigned length = static_cast<unsigned>(c.in_end - c.in);
            w = few_bytes_lanes<W>(c, k, tail_bytes(c, length), length, false);
        } else {
            break;
        }
        if (w.refused != 0) {
            c = convert_small_rest<W>(c);
            return;
        }
        advance(c, w.consumed, store_few_units(c.out, w.unit, w.starts));
        if (c.in == c.in_end) return;  // as most small calls end
    }
    convert_one_by_one(c);
}

// A call of fewer bytes than a window's input.
template <typename W>
ICV_ALWAYS_INLINE void convert_small(cursor &c) {
    if (static_cast<size_t>(c.in_end - c.in) < SHORT_WINDOW) {
        // No window fits, nor can a tail window read 16 bytes.
        convert_one_by_one(c);
    } else if (c.stop_at_nul) {
        small_call<W, true>(c);
    } else {
        small_call<W, false>(c);
    }
}

// A call of a window's input or more: up to LONG_CALL the windows' loop in
// the call's own function, its cursor in registers; longer calls by convert.
template <typename W>
ICV_ALWAYS_INLINE void convert_long(cursor &c) {
    if (static_cast<size_t>(c.in_end - c.in) < LONG_CALL) {
        const lane_constants<L> &k = icv_fused::opaque(LANE_CONSTANTS<L>);
        icv_fused::with_constant_stop_at_nul(
            c, [&k](cursor &w, bool stop_at_nul) ICV_ALWAYS_INLINE_LAMBDA {
                w.stop_at_nul = stop_at_nul;
                convert_loop<W>(w, k);
            });
        return;
    }
    cursor done = c;
    convert<W>(c.in, c.in_end, c.out, c.room, c.stop_at_nul, done);
    c = done;
}

// Small and long calls each in a function of their own, so that its frame
// is the only one a small call pays for.
template <typename W>
__attribute__((noinline)) void convert_small_call(conv_state *st, call_buffers *io) {
    icv_fused::fused_call<cursor>(st, io,
                                  [](cursor &c) ICV_ALWAYS_INLINE_LAMBDA { convert_small<W>(c); });
}

template <typename W>
__attribute__((noinline)) void convert_long_call(conv_state *st, call_buffers *io) {
    icv_fused::fused_call<cursor>(st, io,
                                  [](cursor &c) ICV_ALWAYS_INLINE_LAMBDA { convert_long<W>(c); });
}

// The width's entry: small calls by short windows, the others by windows;
// each goes straight to its own function.
template <typename W>
ICV_ALWAYS_INLINE void convert_call(conv_state *st, call_buffers *io) {
    if (io->in_left < SMALL_CALL)
        convert_small_call<W>(st, io);
    else
        convert_long_call<W>(st, io);
}

// The same as plain calls (fused_plain_call_fn_t), each in a function of
// its own too: the entry only chooses, so that no call pays for the other's
// frame.
template <typename W>
__attribute__((noinline)) size_t plain_small_call(ICV_FUSED_PLAIN_CALL_PARAMS) {
    return icv_fused::plain_call<cursor>(st, inbuf, inbytesleft, outbuf, outbytesleft,
                                         [](cursor &c)
                                             ICV_ALWAYS_INLINE_LAMBDA { convert_small<W>(c); });
}

template <typename W>
__attribute__((noinline)) size_t plain_long_call(ICV_FUSED_PLAIN_CALL_PARAMS) {
    return icv_fused::plain_call<cursor>(st, inbuf, inbytesleft, outbuf, outbytesleft,
                                         [](cursor &c)
                                             ICV_ALWAYS_INLINE_LAMBDA { convert_long<W>(c); });
}

template <typename W>
ICV_ALWAYS_INLINE size_t plain_call(ICV_FUSED_PLAIN_CALL_PARAMS) {
    if (*inbytesleft < SMALL_CALL)
        return plain_small_call<W>(st, inbuf, inbytesleft, outbuf, outbytesleft);
    return plain_long_call<W>(st, inbuf, inbytesleft, outbuf, outbytesleft);
}

}  // namespace
}  // namespace johap92_ucs2be_fused

#endif
