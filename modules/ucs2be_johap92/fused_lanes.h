// Width-generic lane code of the pair's vector widths, written once against
// a lane policy P (fused_lanes_common.h's vector_lanes, or its scalar_lanes,
// the compile-time twin checked against the scalar converter): UCS-2 units in
// 16-bit lanes turned into Johab codes by arithmetic (ASCII, Hangul
// syllables, the user-defined area), with the lane constants in one record.
// Then the window loop, written once against a width policy W (see
// "windows" below) that the instruction sets' files supply.
#ifndef UCS2BE_JOHAP92_FUSED_LANES_H
#define UCS2BE_JOHAP92_FUSED_LANES_H

#include <stdint.h>
#include <string.h>

#include "../fused_lanes_common.h"
#include "fused_scalar.h"

namespace ucs2be_johap92_fused {
namespace {

using icv_fused::scalar_lanes;

// ---- the lane constants ------------------------------------------------------------------

template <typename P>
struct lane_constants {
    using U = typename P::u16;
    U ascii_bits;  // the bits of a UCS-2BE unit, loaded as it lies in memory, that ASCII lacks
    U ascii_last;
    U syllable_base, syllable_last;
    U initial_reciprocal, initial_step, medial_reciprocal, medial_step, medial_gap_reciprocal;
    U final_gap, one, syllable_code_base;
    U user_defined_base, user_defined_last, user_defined_gap_after, user_defined_gap,
        user_defined_code_base;
};

template <typename P>
constexpr lane_constants<P> make_lane_constants() {
    using U = typename P::u16;
    auto all = [](unsigned v) { return (U)(U{} + static_cast<uint16_t>(v)); };
    // Loaded as little-endian 16-bit lanes, a unit's high byte is the low
    // byte of the lane.
    constexpr unsigned ascii_bits = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 0x80FF : 0xFF80;
    return {.ascii_bits = all(ascii_bits),
            .ascii_last = all(0x7F),
            .syllable_base = all(johap92::SYLLABLE_BASE),
            .syllable_last = all(SYLLABLE_COUNT - 1),
            .initial_reciprocal = all(14267),
            .initial_step = all(johap92::SYLLABLES_PER_INITIAL),
            .medial_reciprocal = all(2341),
            .medial_step = all(johap92::FINAL_COUNT),
            .medial_gap_reciprocal = all(10923),
            .final_gap = all(johap92::FINAL_GAP_AFTER),
            .one = all(1),
            // the code of the first syllable: the fields' offsets
            .syllable_code_base = all(johap92::syllable_code(0)),
            .user_defined_base = all(johap92::USER_DEFINED_BASE),
            .user_defined_last = all(USER_DEFINED_COUNT - 1),
            .user_defined_gap_after = all(johap92::USER_DEFINED_FIRST_RUN_LENGTH - 1),
            .user_defined_gap = all(johap92::USER_DEFINED_RUN_GAP),
            .user_defined_code_base = all(johap92::USER_DEFINED_FIRST_CODE)};
}

template <typename P>
alignas(32) constexpr lane_constants<P> LANE_CONSTANTS = make_lane_constants<P>();

// The medial field's gaps counted as (M + 1) / 6, by the reciprocal above.
constexpr bool medial_gaps_counted_by_sixths() {
    for (unsigned M = 0; M < johap92::MEDIAL_COUNT; ++M) {
        unsigned gaps = 0;
        for (const unsigned after : johap92::MEDIAL_GAPS_AFTER) gaps += M > after;
        if ((M + 1) / 6 != gaps || ((M + 1) * 10923u) >> 16 != gaps) return false;
    }
    return true;
}
static_assert(medial_gaps_counted_by_sixths());

// ---- units to codes ----------------------------------------------------------------------

// All ones where a <= b (unsigned).
template <typename P>
ICV_ALWAYS_INLINE constexpr typename P::u16 at_most(typename P::u16 a, typename P::u16 b) {
    using U = typename P::u16;
    return P::mask(P::above(a, b) == U{});
}

// Johab code of syllable number s, in the lanes where s < 11172: the
// initial I = s / 588, medial M = s % 588 / 28 and final F = s % 28 by
// multiplying with rounded-up reciprocals, exact over these ranges (checked
// below). The medial field is M + 3 with two unused values after indices
// 4, 10 and 16, so M + 3 + 2 * ((M + 1) / 6); the final field is F + 1 with
// one unused after 16. With r = s % 588 = 28 * M + F, the code
//   0x8000 | (I + 2) << 10 | (M + 3 + 2 * ((M + 1) / 6)) << 5 | (F + 1 + (F > 16))
// is base + (I << 10) + r + 4 * M + 64 * ((M + 1) / 6) + (F > 16).
template <typename P>
ICV_ALWAYS_INLINE constexpr typename P::u16 syllable_codes(typename P::u16 s,
                                                           const lane_constants<P> &k) {
    using U = typename P::u16;
    using S = typename P::s16;
    const U I = (U)(P::mulhi(s, k.initial_reciprocal) >> 7);
    const U r = (U)(s - I * k.initial_step);
    const U M = P::mulhi(r, k.medial_reciprocal);
    const U F = (U)(r - M * k.medial_step);
    const U medial_gaps = P::mulhi((U)(M + k.one), k.medial_gap_reciprocal);
    const U past_final_gap = P::mask((S)F > (S)k.final_gap);  // all ones: subtracting adds 1
    return (U)(((I << 10) + r) + ((M << 2) + (medial_gaps << 6)) +
               (k.syllable_code_base - past_final_gap));
}

// Johab code of the user-defined character U+F700 + d, where d < 188.
template <typename P>
ICV_ALWAYS_INLINE constexpr typename P::u16 user_defined_codes(typename P::u16 d,
                                                               const lane_constants<P> &k) {
    using U = typename P::u16;
    using S = typename P::s16;
    const U gap = (U)(P::mask((S)d > (S)k.user_defined_gap_after) & k.user_defined_gap);
    return (U)(d + k.user_defined_code_base + gap);
}

// What arithmetic makes of each unit u (s = u - 0xAC00): its code (the unit itself for
// ASCII), whether it is one byte of output, and whether it converted, for
// ASCII and the syllables, the bulk of text. The rarer ones follow from
// add_user_defined, and the table's characters from the width; the ones
// the character step must see are left to the caller.
template <typename P>
struct unit_result {
    typename P::u16 code, single, ok;
};
// The lanes of ASCII, one byte of output each.
template <typename P>
ICV_ALWAYS_INLINE constexpr typename P::u16 one_byte_lanes(typename P::u16 u,
                                                           const lane_constants<P> &k,
                                                           bool stop_at_nul) {
    using U = typename P::u16;
    U single = at_most<P>(u, k.ascii_last);
    if (stop_at_nul) single = (U)(single & ~P::mask(u == U{}));
    return single;
}
template <typename P>
ICV_ALWAYS_INLINE constexpr unit_result<P> convert_units(typename P::u16 u, typename P::u16 s,
                                                         const lane_constants<P> &k,
                                                         bool stop_at_nul) {
    using U = typename P::u16;
    const U single = one_byte_lanes<P>(u, k, stop_at_nul);
    const U syllable = at_most<P>(s, k.syllable_last);
    return {P::select(syllable, syllable_codes<P>(s, k), u), single, (U)(single | syllable)};
}

// The user-defined characters among the units, added to r.
template <typename P>
ICV_ALWAYS_INLINE constexpr void add_user_defined(typename P::u16 u, const lane_constants<P> &k,
                                                  unit_result<P> &r) {
    using U = typename P::u16;
    const U d = (U)(u - k.user_defined_base);
    const U user_defined = at_most<P>(d, k.user_defined_last);
    r.code = P::select(user_defined, user_defined_codes<P>(d, k), r.code);
    r.ok = (U)(r.ok | user_defined);
}

// ---- the compile-time twin ---------------------------------------------------------------

// The twin against the scalar converter at one unit.
constexpr bool twin_agrees_at(unsigned u) {
    using P = scalar_lanes;
    constexpr lane_constants<P> k = make_lane_constants<P>();
    for (int nul_stops = 0; nul_stops < 2; ++nul_stops) {
        const bool stop_at_nul = nul_stops != 0;
        unit_result<P> r =
            convert_units<P>(static_cast<uint16_t>(u),
                             static_cast<uint16_t>(u - johap92::SYLLABLE_BASE), k, stop_at_nul);
        add_user_defined<P>(static_cast<uint16_t>(u), k, r);
        const bool ascii = u < 0x80 && !(u == 0 && stop_at_nul);
        const unsigned s = u - johap92::SYLLABLE_BASE, d = u - johap92::USER_DEFINED_BASE;
        const unsigned expected = u < 0x80                 ? u
                                  : s < SYLLABLE_COUNT     ? syllable_code(s)
                                  : d < USER_DEFINED_COUNT ? user_defined_code(d)
                                                           : 0;
        if (r.single != (ascii ? 0xFFFF : 0)) return false;
        if (r.ok != (ascii || (u >= 0x80 && expected != 0) ? 0xFFFF : 0)) return false;
        if ((r.ok != 0 || u < 0x80) && r.code != expected) return false;
    }
    // A unit is ASCII where the bits of ascii_bits are clear in it as loaded.
    const uint16_t loaded = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
                                ? static_cast<uint16_t>((u & 0xFF) << 8 | u >> 8)
                                : static_cast<uint16_t>(u);
    return ((loaded & k.ascii_bits) == 0) == (u < 0x80);
}

// ... at every stride-th unit from first to last, and at the edges of the
// ranges. Samples keep every compiler within its evaluation limits; the
// tests check all units.
constexpr bool twin_agrees(unsigned first, unsigned last, unsigned stride) {
    for (unsigned u = first; u <= last; u += stride)
        if (!twin_agrees_at(u)) return false;
    return true;
}
constexpr unsigned EDGES[] = {0x0000, 0x0001, 0x007F, 0x0080, 0x0100, 0xABFF, 0xAC00,
                              0xAC1B, 0xAC1C, 0xD7A3, 0xD7A4, 0xF6FF, 0xF700, 0xF74D,
                              0xF74E, 0xF7BB, 0xF7BC, 0xFF00, 0xFFFF};
constexpr bool twin_agrees_at_edges() {
    for (const unsigned u : EDGES)
        if (!twin_agrees_at(u)) return false;
    return true;
}
static_assert(twin_agrees_at_edges());
static_assert(twin_agrees(0x0000, 0xFFFF, 97));
static_assert(twin_agrees(0xAC00, 0xB6FF, 7));  // the syllables, in parts
static_assert(twin_agrees(0xB700, 0xC1FF, 7));
static_assert(twin_agrees(0xC200, 0xCCFF, 7));
static_assert(twin_agrees(0xCD00, 0xD7A3, 7));

// ---- packing -----------------------------------------------------------------------------

// One row for each shape of eight 16-bit lanes (little-endian in memory),
// the mask of its one-byte lanes (bit k: lane k): a byte shuffle that packs
// the lanes into Johab bytes (the low byte of a one-byte lane, the high and
// then the low byte of a two-byte lane; 0x80 clears), then the number of
// bytes packed. A row takes 32 bytes, so that the mask times 16, as the
// widths find it, is half the row's offset.
constexpr size_t PACK_ROW = 32;
constexpr size_t PACK_ROW_COUNT = 16;  // where the row keeps its count
constexpr const_table<uint8_t, 256 * PACK_ROW> make_pack_rows() {
    const_table<uint8_t, 256 * PACK_ROW> t{};
    for (unsigned single = 0; single < 256; ++single) {
        uint8_t *const row = t.value + single * PACK_ROW;
        unsigned j = 0;
        for (unsigned lane = 0; lane < 8; ++lane) {
            if (!(single >> lane & 1)) row[j++] = static_cast<uint8_t>(2 * lane + 1);
            row[j++] = static_cast<uint8_t>(2 * lane);
        }
        row[PACK_ROW_COUNT] = static_cast<uint8_t>(j);
        while (j < 16) row[j++] = 0x80;
    }
    return t;
}
alignas(64) constexpr auto PACK_ROWS = make_pack_rows();

// The rows of a window's two halves, lanes 0-7 and 8-15, each as 16 times
// its mask of one-byte lanes.
struct pack_layout {
    uint32_t low, high;
    const uint8_t *low_row() const { return PACK_ROWS.value + 2 * size_t{low}; }
    const uint8_t *high_row() const { return PACK_ROWS.value + 2 * size_t{high}; }
    unsigned low_bytes() const { return low_row()[PACK_ROW_COUNT]; }
    unsigned bytes() const { return low_bytes() + high_row()[PACK_ROW_COUNT]; }
    uint32_t single_bits() const { return low >> 4 | high >> 4 << 8; }
};

// Output bytes of the first `lanes` lanes, given which are one byte.
constexpr unsigned packed_bytes(uint32_t single, unsigned lanes) {
    const uint32_t taken = lanes >= 32 ? ~0u : (1u << lanes) - 1;
    return 2 * lanes - static_cast<unsigned>(__builtin_popcount(single & taken));
}

// A row's count is its bytes, and its shuffle the scalar packing's.
constexpr bool pack_rows_agree() {
    for (unsigned single = 0; single < 256; ++single) {
        const uint8_t *const row = PACK_ROWS.value + single * PACK_ROW;
        if (row[PACK_ROW_COUNT] != packed_bytes(single, 8)) return false;
        if (single & 1 ? row[0] != 0 : row[0] != 1 || row[1] != 0) return false;
    }
    return true;
}
static_assert(pack_rows_agree());

// ---- windows -----------------------------------------------------------------------------

// A window is 16 units (32 input bytes) in W::VECTORS vectors, converted up
// to the first unit that the character step must see. The width policy W:
//
//   W::P, W::VECTORS            the lane policy, vectors to a window
//   W::swap(v)                  the two bytes of every lane swapped
//   W::none(v), W::none_of(v, m)  whether no bit of v (of v & m) is set
//   W::none_outside(m, w)       whether w is zero in every lane where the
//                               window of masks m is clear
//   W::lane_bits(w)             a window of lane masks, one bit per lane
//   W::layout(single)           the pack rows of a window whose one-byte
//                               lanes are set in single
//   W::narrow(out, raw)         the low bytes of a window's ASCII units
//                               (as loaded) to out: 16 bytes
//   W::narrow_two(out, a, b)    the same for two windows: 32 bytes
//   W::pack(out, code, layout, low_bytes)
//                               lanes 0-7 packed to out by their row, lanes
//                               8-15 after them (low_bytes on, the low
//                               row's count) by theirs; whole vectors are
//                               stored, up to 32 bytes from out
//   W::add_table_codes(u, code, ok, ok_bits)
//                               the table's codes for the lanes not ok, in
//                               order up to the first it lacks, added to
//                               code, ok and ok_bits
constexpr size_t WINDOW_INPUT = 32;
constexpr size_t WINDOW_UNITS = 16;
// Output of a window is at most 32 bytes; the bytes just past it are read
// and put back, 16 of them.
constexpr size_t WINDOW_ROOM = 32 + 16;

template <typename W>
struct window_units {
    typename W::P::u16 v[W::VECTORS];
};

// A vector from or to bytes anywhere.
template <typename V>
ICV_ALWAYS_INLINE V load(const unsigned char *p) {
    V v;
    memcpy(&v, p, sizeof v);
    return v;
}
template <typename V>
ICV_ALWAYS_INLINE void store(unsigned char *p, V v) {
    memcpy(p, &v, sizeof v);
}

template <typename W>
ICV_ALWAYS_INLINE window_units<W> load_window(const unsigned char *p) {
    window_units<W> w;
    for (unsigned j = 0; j < W::VECTORS; ++j)
        w.v[j] = load<typename W::P::u16>(p + j * WINDOW_INPUT / W::VECTORS);
    return w;
}

// Whether all units of Count windows, as loaded, are ASCII (and not a NUL
// that stops), tested before any byte swap.
template <typename W, bool StopAtNul, unsigned Count = 1>
ICV_ALWAYS_INLINE bool ascii_only(const window_units<W> *raw, typename W::P::u16 ascii_bits) {
    using U = typename W::P::u16;
    U all = raw[0].v[0];
    for (unsigned w = 0; w < Count; ++w)
        for (unsigned j = 0; j < W::VECTORS; ++j) all |= raw[w].v[j];
    if (!W::none_of(all, ascii_bits)) return false;
    if constexpr (StopAtNul) {
        U nul = U{};
        for (unsigned w = 0; w < Count; ++w)
            for (unsigned j = 0; j < W::VECTORS; ++j) nul |= W::P::mask(raw[w].v[j] == U{});
        if (!W::none(nul)) return false;
    }
    return true;
}

// The number of whole windows of `input` bytes in, `output` bytes out,
// that fit in the cursor's buffers: the runs count them down, one test a
// window.
ICV_ALWAYS_INLINE size_t windows_that_fit(const cursor &c, size_t input, size_t output) {
    const size_t by_input = static_cast<size_t>(c.in_end - c.in) / input;
    const size_t by_room = static_cast<size_t>(c.out_end - c.out) / output;
    return by_input < by_room ? by_input : by_room;
}

// ASCII windows, four at a time and then one by one, while they last. The
// mask is copied out of the record: kept in a register, not read again
// after each store.
constexpr size_t ASCII_GROUP = 4;

template <typename W, bool StopAtNul>
ICV_ALWAYS_INLINE void ascii_run(cursor &c, const lane_constants<typename W::P> &k) {
    const typename W::P::u16 ascii_bits = k.ascii_bits;
    const unsigned char *const in = c.in;
    unsigned char *const out = c.out;
    size_t done = 0;  // output bytes, half the input
    for (size_t n = windows_that_fit(c, ASCII_GROUP * WINDOW_INPUT, ASCII_GROUP * WINDOW_UNITS);
         n-- != 0;) {
        window_units<W> group[ASCII_GROUP];
        for (unsigned g = 0; g < ASCII_GROUP; ++g)
            group[g] = load_window<W>(in + 2 * done + g * WINDOW_INPUT);
        if (!ascii_only<W, StopAtNul, ASCII_GROUP>(group, ascii_bits)) break;
        for (unsigned g = 0; g < ASCII_GROUP; g += 2)
            W::narrow_two(out + done + g * WINDOW_UNITS, group[g], group[g + 1]);
        done += ASCII_GROUP * WINDOW_UNITS;
    }
    c.in = in + 2 * done;
    c.out = out + done;
    for (size_t n = windows_that_fit(c, WINDOW_INPUT, WINDOW_UNITS); n-- != 0;) {
        const window_units<W> raw = load_window<W>(c.in);
        if (!ascii_only<W, StopAtNul>(&raw, ascii_bits)) return;
        W::narrow(c.out, raw);
        c.in += WINDOW_INPUT;
        c.out += WINDOW_UNITS;
    }
}

// The window's units in lanes, and their numbers among the syllables.
template <typename W>
ICV_ALWAYS_INLINE void units_and_syllables(const window_units<W> &raw,
                                           const lane_constants<typename W::P> &k,
                                           window_units<W> &u, window_units<W> &s) {
    for (unsigned j = 0; j < W::VECTORS; ++j) {
        u.v[j] = W::swap(raw.v[j]);
        s.v[j] = u.v[j] - k.syllable_base;
    }
}

template <typename W>
ICV_ALWAYS_INLINE bool all_syllables(const window_units<W> &s,
                                     const lane_constants<typename W::P> &k) {
    typename W::P::u16 beyond = W::P::above(s.v[0], k.syllable_last);
    for (unsigned j = 1; j < W::VECTORS; ++j) beyond |= W::P::above(s.v[j], k.syllable_last);
    return W::none(beyond);
}

template <typename W>
ICV_ALWAYS_INLINE bool no_lane_set(const window_units<W> &m) {
    typename W::P::u16 any = m.v[0];
    for (unsigned j = 1; j < W::VECTORS; ++j) any |= m.v[j];
    return W::none(any);
}

template <typename W>
ICV_ALWAYS_INLINE void store_codes(unsigned char *out, const window_units<W> &code) {
    for (unsigned j = 0; j < W::VECTORS; ++j)
        store(out + j * 2 * WINDOW_UNITS / W::VECTORS, W::swap(code.v[j]));
}

// Hangul windows while they last, the bulk of Korean text, from the one at
// the cursor, whose syllable numbers are s.
template <typename W>
ICV_ALWAYS_INLINE void hangul_run(cursor &c, window_units<W> s,
                                  const lane_constants<typename W::P> &k) {
    const unsigned char *const in = c.in;
    unsigned char *const out = c.out;
    size_t done = 0;  // input and output bytes alike
    size_t n = windows_that_fit(c, WINDOW_INPUT, WINDOW_INPUT);
    do {
        window_units<W> code;
        for (unsigned j = 0; j < W::VECTORS; ++j)
            code.v[j] = syllable_codes<typename W::P>(s.v[j], k);
        store_codes<W>(out + done, code);
        done += WINDOW_INPUT;
        if (--n == 0) break;
        window_units<W> u;
        units_and_syllables<W>(load_window<W>(in + done), k, u, s);
    } while (all_syllables<W>(s, k));
    c.in = in + done;
    c.out = out + done;
}

// A window converted whole, to out: packed by the rows of its shape, whole
// vectors stored and the bytes past the output put back; returns the end
// of its output. The counts are read before the stores, which the compiler
// could not otherwise tell from the rows.
template <typename W>
ICV_ALWAYS_INLINE unsigned char *store_window(unsigned char *out, const window_units<W> &code,
                                              const pack_layout &layout) {
    const unsigned low_bytes = layout.low_bytes();
    unsigned char *const end = out + low_bytes + layout.high_row()[PACK_ROW_COUNT];
    unsigned char beyond[WINDOW_ROOM - 2 * WINDOW_UNITS];
    memcpy(beyond, end, sizeof beyond);
    W::pack(out, code, layout, low_bytes);
    memcpy(end, beyond, sizeof beyond);
    return end;
}

// A window with units that neither ASCII nor the syllables hold, given its
// units: the user-defined area and the table, then the window whole, or up
// to the first unit the character step must see the slow way, for it is
// the last. Kept out of line, so that the common window spends nothing on
// it, and reached before the syllables' arithmetic, which windows of
// symbols and Hanja need little. Returns the end of the output and the
// units converted.
struct window_end {
    unsigned char *out;
    unsigned units;
};
template <typename W, bool StopAtNul>
__attribute__((noinline)) window_end uncommon_window(unsigned char *out, window_units<W> u,
                                                     const lane_constants<typename W::P> &k) {
    using P = typename W::P;
    window_units<W> s, code, ok, single, syllables;
    for (unsigned j = 0; j < W::VECTORS; ++j) {
        s.v[j] = u.v[j] - k.syllable_base;
        syllables.v[j] = at_most<P>(s.v[j], k.syllable_last);
    }
    // convert_units, its arithmetic spared where no unit is a syllable.
    const bool any_syllable = !no_lane_set<W>(syllables);
    for (unsigned j = 0; j < W::VECTORS; ++j) {
        unit_result<P> r{u.v[j], one_byte_lanes<P>(u.v[j], k, StopAtNul), syllables.v[j]};
        r.ok |= r.single;
        if (any_syllable) r.code = P::select(syllables.v[j], syllable_codes<P>(s.v[j], k), u.v[j]);
        add_user_defined<P>(u.v[j], k, r);
        code.v[j] = r.code;
        ok.v[j] = r.ok;
        single.v[j] = r.single;
    }
    uint32_t ok_bits = W::lane_bits(ok);
    if (ok_bits != 0xFFFF) W::add_table_codes(u, code, ok, ok_bits);
    const unsigned count = static_cast<unsigned>(__builtin_ctz(~ok_bits));
    // Symbols and Hanja, maybe with Hangul, but no ASCII: the codes as they
    // are.
    if (count == WINDOW_UNITS && no_lane_set<W>(single)) {
        store_codes<W>(out, code);
        return {out + 2 * WINDOW_UNITS, count};
    }
    const pack_layout layout = W::layout(single);
    if (count == WINDOW_UNITS) return {store_window<W>(out, code, layout), count};
    unsigned char buffer[2 * WINDOW_ROOM];
    W::pack(buffer, code, layout, layout.low_bytes());
    const unsigned bytes = packed_bytes(layout.single_bits(), count);
    memcpy(out, buffer, bytes);
    return {out + bytes, count};
}

// A window of anything else: whether it converted all its units, or
// stopped before one that the character step must see (or converted
// nothing).
template <typename W, bool StopAtNul>
ICV_ALWAYS_INLINE bool mixed_window(cursor &c, const window_units<W> &u, const window_units<W> &s,
                                    const lane_constants<typename W::P> &k) {
    using P = typename W::P;
    // convert_units, where every unit is ASCII or a syllable: the codes
    // taken by the one-byte lanes' mask, which the pack needs anyway.
    window_units<W> code, single, beyond;
    for (unsigned j = 0; j < W::VECTORS; ++j) {
        single.v[j] = one_byte_lanes<P>(u.v[j], k, StopAtNul);
        beyond.v[j] = P::above(s.v[j], k.syllable_last);
    }
    // That is so where each lane not one byte is a syllable.
    if (__builtin_expect(!W::none_outside(single, beyond), 0)) {
        const window_end end = uncommon_window<W, StopAtNul>(c.out, u, k);
        c.in += 2 * end.units;
        c.out = end.out;
        return end.units == WINDOW_UNITS;
    }
    for (unsigned j = 0; j < W::VECTORS; ++j)
        code.v[j] = P::select(single.v[j], u.v[j], syllable_codes<P>(s.v[j], k));
    c.out = store_window<W>(c.out, code, W::layout(single));
    c.in += WINDOW_INPUT;
    return true;
}

// Windows while they fit: runs of ASCII or Hangul from a window of them,
// runs of other windows up to a window of ASCII or one of Hangul, and the
// scalar converter from the first window that stops. A run counts down the windows
// that fit, each taken as 32 bytes of output.
template <typename W, bool StopAtNul>
ICV_ALWAYS_INLINE void convert_windows_with(cursor &caller,
                                            const lane_constants<typename W::P> &k) {
    // A copy whose address is never taken stays in registers: the stores
    // of output bytes could otherwise reach the caller's cursor.
    cursor c = caller;
    for (;;) {
        if (static_cast<size_t>(c.out_end - c.out) < WINDOW_ROOM) break;
        size_t n = windows_that_fit(c, WINDOW_INPUT, 2 * WINDOW_UNITS);
        if (n == 0) break;
        window_units<W> raw = load_window<W>(c.in);
        if (ascii_only<W, StopAtNul>(&raw, k.ascii_bits)) {
            ascii_run<W, StopAtNul>(c, k);
            continue;
        }
        window_units<W> u, s;
        units_and_syllables<W>(raw, k, u, s);
        if (all_syllables<W>(s, k)) {
            hangul_run<W>(c, s, k);
            continue;
        }
        // The last window's output may need 16 bytes more.
        if (2 * WINDOW_UNITS * n + (WINDOW_ROOM - 2 * WINDOW_UNITS) >
            static_cast<size_t>(c.out_end - c.out))
            --n;
        // The test for Hangul alone takes what the syllables' mask needs
        // anyway, but one instruction.
        while (mixed_window<W, StopAtNul>(c, u, s, k)) {
            if (--n == 0) goto next;
            raw = load_window<W>(c.in);
            if (ascii_only<W, StopAtNul>(&raw, k.ascii_bits)) goto next;
            units_and_syllables<W>(raw, k, u, s);
            if (all_syllables<W>(s, k)) {
                hangul_run<W>(c, s, k);
                goto next;
            }
        }
        break;  // a stop
    next:;
    }
    caller = c;
    convert_scalar(caller);
}

// The loops of a width, one copy for each value of stop_at_nul, with the
// lane constants as memory operands from read-only data.
template <typename W>
__attribute__((noinline)) void convert_by_windows(cursor &c) {
    const lane_constants<typename W::P> &k = icv_fused::opaque(LANE_CONSTANTS<typename W::P>);
    if (c.stop_at_nul)
        convert_windows_with<W, true>(c, k);
    else
        convert_windows_with<W, false>(c, k);
}

// A call too short for a window goes the scalar way at once.
template <typename W>
ICV_ALWAYS_INLINE void convert_windows(cursor &c) {
    if (static_cast<size_t>(c.in_end - c.in) < WINDOW_INPUT)
        convert_scalar(c);
    else
        convert_by_windows<W>(c);
}

}  // namespace
}  // namespace ucs2be_johap92_fused

#endif
