// Width-generic lane code of the pair's vector widths: UCS-2 units in 16-bit
// lanes turned into Johab codes by arithmetic (ASCII, Hangul syllables, the
// user-defined area), written once against a lane-width policy L:
//
//   L::vec                        one vector of 16-bit lanes
//   L::splat(x)                   x in every lane
//   L::add, sub, mullo, mulhi     lane arithmetic (mulhi: unsigned, high half)
//   L::shl(a, n), L::shr(a, n)    logical shifts by a constant
//   L::band, bor, select(m, a, b) bitwise; select takes a where m is all ones
//   L::gt(a, b)                   signed a > b: all ones or 0
//   L::eq(a, b), L::le_u(a, b)    a == b, unsigned a <= b: all ones or 0
//
// The instruction sets' units supply the vector policies; scalar_twin below
// is the same arithmetic on one lane at compile time, checked against the
// scalar converter on sample units. The byte shuffles that pack a group of
// eight lanes into Johab bytes are shared data, and so is the window loop,
// written once against a window policy (see "windows" below).
#ifndef UCS2BE_JOHAP92_FUSED_LANES_H
#define UCS2BE_JOHAP92_FUSED_LANES_H

#include <stdint.h>
#include <string.h>

#include "fused_scalar.h"

namespace ucs2be_johap92_fused {
namespace {

template <typename L>
struct unit_lanes {
    using V = typename L::vec;

    // Johab code of syllable number s, in the lanes where s < 11172:
    // s / 588 and r / 28 by multiplying with rounded-up reciprocals, exact
    // over these ranges (checked below).
    __attribute__((always_inline)) static constexpr V syllable_codes(V s) {
        const V I = L::shr(L::mulhi(s, L::splat(14267)), 7);
        const V r = L::sub(s, L::mullo(I, L::splat(MEDIALS_TIMES_FINALS)));
        const V M = L::mulhi(r, L::splat(2341));
        const V F = L::sub(r, L::mullo(M, L::splat(FINALS)));
        // The medial field is M + 3 with two unused values after indices 4,
        // 10 and 16; the final field is F + 1 with one after index 16. The
        // comparisons give -1 where they hold.
        const V medial_gaps =
            L::add(L::add(L::gt(M, L::splat(4)), L::gt(M, L::splat(10))), L::gt(M, L::splat(16)));
        const V medial = L::sub(L::add(M, L::splat(3)), L::add(medial_gaps, medial_gaps));
        const V final = L::sub(L::add(F, L::splat(1)), L::gt(F, L::splat(16)));
        // 0x8000 | (I + 2) << 10 | medial << 5 | final
        return L::add(L::add(L::shl(I, 10), L::splat(0x8800)), L::add(L::shl(medial, 5), final));
    }

    // Johab code of the user-defined character U+F700 + d, where d < 188.
    __attribute__((always_inline)) static constexpr V user_defined_codes(V d) {
        const V gap = L::band(L::gt(d, L::splat(0x4D)), L::splat(0x91 - 0x7F));
        return L::add(L::add(d, L::splat(johap92::USER_DEFINED_LEAD << 8 | 0x31)), gap);
    }

    // Where each unit stands among the syllables, and which lanes hold one.
    __attribute__((always_inline)) static constexpr V syllable_numbers(V u) {
        return L::sub(u, L::splat(johap92::SYLLABLE_BASE));
    }
    __attribute__((always_inline)) static constexpr V syllables(V s) {
        return L::le_u(s, L::splat(SYLLABLE_COUNT - 1));
    }

    // What arithmetic makes of each unit: its code (the unit itself for
    // ASCII), whether it is one byte of output, and whether it converted.
    // Units it does not take (the table's characters, the ones the character
    // step must see) are left to the caller.
    struct result {
        V code, single, ok;
    };
    __attribute__((always_inline)) static constexpr result convert(V u, bool stop_at_nul) {
        V single = L::le_u(u, L::splat(0x7F));
        if (stop_at_nul) single = L::select(L::eq(u, L::splat(0)), L::splat(0), single);
        const V s = syllable_numbers(u);
        const V syllable = syllables(s);
        const V d = L::sub(u, L::splat(johap92::USER_DEFINED_BASE));
        const V user_defined = L::le_u(d, L::splat(USER_DEFINED_COUNT - 1));
        const V code = L::select(syllable, syllable_codes(s),
                                 L::select(user_defined, user_defined_codes(d), u));
        return {code, single, L::bor(single, L::bor(syllable, user_defined))};
    }
};

// ---- the compile-time twin ---------------------------------------------------------------

struct scalar_twin {
    struct vec {
        uint16_t x;
    };
    static constexpr vec make(unsigned x) { return {static_cast<uint16_t>(x)}; }
    static constexpr vec mask(bool b) { return make(b ? 0xFFFF : 0); }
    static constexpr vec splat(unsigned x) { return make(x); }
    static constexpr vec add(vec a, vec b) { return make(a.x + b.x); }
    static constexpr vec sub(vec a, vec b) { return make(a.x - b.x); }
    static constexpr vec mullo(vec a, vec b) { return make(unsigned{a.x} * b.x); }
    static constexpr vec mulhi(vec a, vec b) { return make(unsigned{a.x} * b.x >> 16); }
    static constexpr vec shl(vec a, int n) { return make(unsigned{a.x} << n); }
    static constexpr vec shr(vec a, int n) { return make(a.x >> n); }
    static constexpr vec band(vec a, vec b) { return make(a.x & b.x); }
    static constexpr vec bor(vec a, vec b) { return make(a.x | b.x); }
    static constexpr vec select(vec m, vec a, vec b) { return make((m.x & a.x) | (~m.x & b.x)); }
    static constexpr vec gt(vec a, vec b) {
        return mask(static_cast<int16_t>(a.x) > static_cast<int16_t>(b.x));
    }
    static constexpr vec eq(vec a, vec b) { return mask(a.x == b.x); }
    static constexpr vec le_u(vec a, vec b) { return mask(a.x <= b.x); }
};

// The twin against the scalar converter at one unit.
constexpr bool twin_agrees_at(unsigned u) {
    using lanes = unit_lanes<scalar_twin>;
    for (int nul_stops = 0; nul_stops < 2; ++nul_stops) {
        const bool stop_at_nul = nul_stops != 0;
        const lanes::result r = lanes::convert(scalar_twin::make(u), stop_at_nul);
        const bool ascii = u < 0x80 && !(u == 0 && stop_at_nul);
        const unsigned s = u - johap92::SYLLABLE_BASE, d = u - johap92::USER_DEFINED_BASE;
        const unsigned expected = u < 0x80                 ? u
                                  : s < SYLLABLE_COUNT     ? syllable_code(s)
                                  : d < USER_DEFINED_COUNT ? user_defined_code(d)
                                                           : 0;
        if (r.single.x != (ascii ? 0xFFFF : 0)) return false;
        if (r.ok.x != (ascii || (u >= 0x80 && expected != 0) ? 0xFFFF : 0)) return false;
        if ((r.ok.x != 0 || u < 0x80) && r.code.x != expected) return false;
    }
    return true;
}

// ... at every stride-th unit from first to last, and at the edges of the
// ranges. Samples keep every compiler within its evaluation limits; the
// tests check all units.
constexpr bool twin_agrees(unsigned first, unsigned last, unsigned stride) {
    for (unsigned u = first; u <= last; u += stride)
        if (!twin_agrees_at(u)) return false;
    return true;
}
constexpr unsigned EDGES[] = {0x0000, 0x0001, 0x007F, 0x0080, 0xABFF, 0xAC00,
                              0xAC1B, 0xAC1C, 0xD7A3, 0xD7A4, 0xF6FF, 0xF700,
                              0xF74D, 0xF74E, 0xF7BB, 0xF7BC, 0xFFFF};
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

// Byte shuffles that pack eight 16-bit lanes (little-endian in memory) into
// Johab bytes: the low byte of a one-byte lane (bit k of the index set), or
// the high byte and then the low byte of a two-byte lane. 0x80 clears.
constexpr const_table<uint8_t, 256 * 16> make_pack_shuffles() {
    const_table<uint8_t, 256 * 16> t{};
    for (unsigned single = 0; single < 256; ++single) {
        unsigned j = 0;
        for (unsigned lane = 0; lane < 8; ++lane) {
            if (!(single >> lane & 1))
                t.value[single * 16 + j++] = static_cast<uint8_t>(2 * lane + 1);
            t.value[single * 16 + j++] = static_cast<uint8_t>(2 * lane);
        }
        while (j < 16) t.value[single * 16 + j++] = 0x80;
    }
    return t;
}
constexpr auto PACK_SHUFFLE = make_pack_shuffles();

// Output bytes of the first `lanes` lanes, given which are one byte.
constexpr unsigned packed_bytes(uint32_t single, unsigned lanes) {
    const uint32_t taken = lanes >= 32 ? ~0u : (1u << lanes) - 1;
    return 2 * lanes - static_cast<unsigned>(__builtin_popcount(single & taken));
}

// ---- windows -----------------------------------------------------------------------------

// A window is 16 units (32 input bytes), converted up to the first unit that
// the character step must see, written once against a width's window policy
// W (its vectors, the instruction set's loads and stores):
//
//   W::units                    the window's 16 units in lanes, host order
//   W::half                     16 bytes of output
//   W::load_units(p)            the units of the UCS-2BE bytes at p
//   W::ascii_only(u, nul)       whether all 16 are ASCII (and no NUL stops)
//   W::store_ascii(out, u)      their 16 bytes
//   W::syllable_numbers(u), W::syllable_codes(s)   unit_lanes, lane by lane
//   W::all_syllables(s)         whether all 16 are Hangul syllables
//   W::store_codes(out, v)      16 two-byte codes, high byte first
//   W::convert(u, nul)          unit_lanes::convert: .code, and .ok and
//                               .single as one bit per lane
//   W::add_table_codes(u, r)    the table's codes for lanes not in r.ok,
//                               added to r.code and r.ok
//   W::pack(code, single)       lanes 0-7 and 8-15 packed: .low and .high
//   W::load_half(p), W::store_half(p, h)
//   W::hangul_run(c)            the window's successors while they are all
//                               Hangul, as many at a time as suits the width
constexpr size_t WINDOW_INPUT = 32;
// Output of a window is at most 32 bytes; the bytes just past it are read
// and put back, 16 of them.
constexpr size_t WINDOW_ROOM = 32 + 16;

// What a window did: stopped before a unit the character step must see (or
// converted nothing), converted all 16 units, or found them all ASCII or all
// Hangul.
enum class window_outcome { stopped, converted, ascii, hangul };

template <typename W>
inline window_outcome window(cursor &c) {
    const typename W::units u = W::load_units(c.in);
    if (W::ascii_only(u, c.stop_at_nul)) {
        W::store_ascii(c.out, u);
        c.in += WINDOW_INPUT;
        c.out += 16;
        return window_outcome::ascii;
    }
    const typename W::units s = W::syllable_numbers(u);
    if (W::all_syllables(s)) {
        W::store_codes(c.out, W::syllable_codes(s));
        c.in += WINDOW_INPUT;
        c.out += 32;
        return window_outcome::hangul;
    }
    auto r = W::convert(u, c.stop_at_nul);
    if (r.ok != 0xFFFF) W::add_table_codes(u, r);
    const unsigned count = static_cast<unsigned>(__builtin_ctz(~r.ok));
    if (count == 16 && r.single == 0) {  // symbols, Hanja, Hangul among them
        W::store_codes(c.out, r.code);
        c.in += WINDOW_INPUT;
        c.out += 32;
        return window_outcome::converted;
    }
    const auto packed = W::pack(r.code, r.single);
    const unsigned bytes0 = packed_bytes(r.single, 8);
    if (count == 16) {
        // Whole vectors are stored; the bytes past the output are put back.
        unsigned char *const end = c.out + packed_bytes(r.single, 16);
        const typename W::half beyond = W::load_half(end);
        W::store_half(c.out, packed.low);
        W::store_half(c.out + bytes0, packed.high);
        W::store_half(end, beyond);
        c.in += WINDOW_INPUT;
        c.out = end;
        return window_outcome::converted;
    }
    // The window that meets a stop: its last, so it may go the slow way.
    unsigned char buffer[32];
    W::store_half(buffer, packed.low);
    W::store_half(buffer + bytes0, packed.high);
    const unsigned bytes = packed_bytes(r.single, count);
    memcpy(c.out, buffer, bytes);
    c.in += 2 * count;
    c.out += bytes;
    return window_outcome::stopped;
}

// Windows of ASCII, one after another while they last.
template <typename W>
inline void ascii_run(cursor &c) {
    while (static_cast<size_t>(c.in_end - c.in) >= WINDOW_INPUT &&
           static_cast<size_t>(c.out_end - c.out) >= WINDOW_INPUT / 2) {
        const typename W::units u = W::load_units(c.in);
        if (!W::ascii_only(u, c.stop_at_nul)) return;
        W::store_ascii(c.out, u);
        c.in += WINDOW_INPUT;
        c.out += WINDOW_INPUT / 2;
    }
}

// Windows while they fit, runs of ASCII or Hangul after a window of them,
// and the scalar converter from the first window that stops.
template <typename W>
inline void convert_windows(cursor &c) {
    while (static_cast<size_t>(c.in_end - c.in) >= WINDOW_INPUT &&
           static_cast<size_t>(c.out_end - c.out) >= WINDOW_ROOM) {
        const window_outcome done = window<W>(c);
        if (done == window_outcome::stopped) break;
        if (done == window_outcome::ascii) ascii_run<W>(c);
        if (done == window_outcome::hangul) W::hangul_run(c);
    }
    convert_scalar(c);
}

}  // namespace
}  // namespace ucs2be_johap92_fused

#endif
