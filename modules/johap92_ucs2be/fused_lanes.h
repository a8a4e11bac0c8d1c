// Lane code of the pair's vector windows, written once for every width: a
// lane-width policy gives the lane types, and the scalar policy makes the
// same code a compile-time twin, checked here against the scalar converter.
// The Hangul syllable formula works on 16-bit lanes, the table lookup on
// 32-bit lanes; the window sizes and schedule are the same for every width;
// the instruction-set files add the loads, stores and gathers. Internal
// linkage throughout, as in fused_scalar.h.
#ifndef JOHAP92_UCS2BE_FUSED_LANES_H
#define JOHAP92_UCS2BE_FUSED_LANES_H

#include "../fused_lanes_common.h"
#include "fused_scalar.h"

namespace johap92_ucs2be_fused {
namespace {

// The lane policies are fused_lanes_common.h's.
using icv_fused::scalar_lanes;

// ---- Hangul syllables and ASCII on 16-bit lanes --------------------------------------

template <typename P>
struct lane_constants {
    using U = typename P::u16;
    U five_bits, final_gap, final_excluded, initial_step, medial_step, base, initial_first,
        initial_last, medial_first, medial_last, medial_bits, final_first, final_last;
};

template <typename P>
constexpr lane_constants<P> make_lane_constants() {
    using U = typename P::u16;
    auto all = [](unsigned v) { return (U)(U{} + static_cast<uint16_t>(v)); };
    using namespace johap92;
    // The code's top six bits (the combination bit and the initial's field)
    // taken whole, so the combination bit needs no test of its own.
    constexpr unsigned initial_first = COMBINATION_BIT >> INITIAL_SHIFT | initial_field(0);
    constexpr unsigned initial_last =
        COMBINATION_BIT >> INITIAL_SHIFT | initial_field(INITIAL_COUNT - 1);
    // The medial's field with its two-value gaps taken out (m - 2 * (m / 8)),
    // and the final's with its one-value gap.
    constexpr unsigned medial_first = FIRST_MEDIAL_FIELD;
    constexpr unsigned medial_last = medial_field(MEDIAL_COUNT - 1) - MEDIAL_GAP * 3;
    constexpr unsigned final_gap = final_field(FINAL_GAP_AFTER);
    static_assert(final_field(FINAL_GAP_AFTER + 1) == final_gap + 2);
    // SYLLABLE_BASE less the three fields' first values: the offsets below.
    constexpr unsigned base = (SYLLABLE_BASE - initial_first * SYLLABLES_PER_INITIAL -
                               medial_first * FINAL_COUNT - FIRST_FINAL_FIELD) &
                              0xFFFF;
    return {.five_bits = all(FIELD_MASK),
            .final_gap = all(final_gap),
            .final_excluded = all(final_gap + 1),
            .initial_step = all(SYLLABLES_PER_INITIAL),
            .medial_step = all(FINAL_COUNT),
            .base = all(base),
            .initial_first = all(initial_first),
            .initial_last = all(initial_last),
            .medial_first = all(medial_first),
            .medial_last = all(medial_last),
            .medial_bits = all(6),
            .final_first = all(FIRST_FINAL_FIELD),
            .final_last = all(final_field(FINAL_COUNT - 1) - 1)};
}

// The Hangul syllable of each lane's code taken as a lead byte (high) and its
// trail (low); refused is all ones where it is no well-formed syllable, by
// the encoding's field values: initial t - 0x20 in 2-20; medial m in 3-7,
// 10-15, 18-23, 26-29, which is medial = m - 2 * (m / 8) in 3-23 with m % 8
// not 0 or 1; final f in 1-17, 19-29, which is final = f - (f > 17) in 1-28
// with f not 18. The syllable is
// 0xAC00 + (t - 0x22) * 588 + (medial - 3) * 28 + (final - 1).
// Every test is one comparison with no negation, as vectors do them best.
// Windows that know where the lead bytes are take this part alone.
template <typename P>
ICV_ALWAYS_INLINE constexpr void syllable_of_leads(typename P::u16 code, const lane_constants<P> &k,
                                                   typename P::u16 &syllable,
                                                   typename P::u16 &refused) {
    using U = typename P::u16;
    using S = typename P::s16;
    const U t = (U)(code >> johap92::INITIAL_SHIFT);
    const U m = (U)((code >> johap92::MEDIAL_SHIFT) & k.five_bits);
    const U f = (U)(code & k.five_bits);
    const U medial = (U)(m - ((m >> 3) << 1));
    const U final = (U)(f + (U)P::mask16((S)f > (S)k.final_gap));  // adds -1 past 17
    syllable = (U)(t * k.initial_step + medial * k.medial_step + final + k.base);
    refused =
        (U)(P::mask16((S)k.initial_first > (S)t) | P::mask16((S)t > (S)k.initial_last) |
            P::mask16((S)k.medial_first > (S)medial) | P::mask16((S)medial > (S)k.medial_last) |
            P::mask16((S)(m & k.medial_bits) == 0) | P::mask16((S)k.final_first > (S) final) |
            P::mask16((S) final > (S)k.final_last) | P::mask16((S)f == (S)k.final_excluded));
}

// The lane constants of a vector policy, in read-only data.
template <typename P>
constexpr lane_constants<P> LANE_CONSTANTS = make_lane_constants<P>();

using icv_fused::opaque;
#if defined(__SSSE3__)
using icv_fused::swap_bytes;
#endif

// The code that would start at each lane's position (its byte high, the next
// one low), taken as the lead byte of a Hangul syllable or as an ASCII byte;
// refused is all ones where it is neither.
template <typename P>
ICV_ALWAYS_INLINE constexpr void syllable_lanes(typename P::u16 code, const lane_constants<P> &k,
                                                bool stop_at_nul, typename P::u16 &unit,
                                                typename P::u16 &refused) {
    using U = typename P::u16;
    using S = typename P::s16;
    U syllable, bad_fields;
    syllable_of_leads<P>(code, k, syllable, bad_fields);
    const S lead = P::mask16((S)code < 0);
    const U ascii = (U)(code >> 8);
    unit = (U)((lead & (S)syllable) | (~lead & (S)ascii));
    S bad = (S)(lead & (S)bad_fields);
    if (stop_at_nul) bad = (S)(bad | P::mask16((S)ascii == 0));  // a NUL byte
    refused = (U)bad;
}

// ---- the user-defined area and the table on 32-bit lanes ------------------------------

// The value of the two-byte code in each lane from the direct index (load
// gives the index's places at the lanes' positions) or the user-defined
// area; ok is all ones where it is one of them.
template <typename P, typename Load>
ICV_ALWAYS_INLINE constexpr void table_lanes(typename P::u32 code, Load load,
                                             typename P::u32 &value, typename P::u32 &ok) {
    using U = typename P::u32;
    using S = typename P::s32;
    const S lead = (S)(code >> 8);
    const S trail = (S)(code & 0xFF);
    // The index's row layout, lane by lane.
    constexpr int low_first = johap92::TABLE_ROW_LOW_FIRST, low_last = johap92::TABLE_ROW_LOW_LAST;
    constexpr int high_first = johap92::TABLE_ROW_HIGH_FIRST;
    constexpr int high_last = johap92::TABLE_ROW_HIGH_LAST;
    const S low_trail = P::mask32(trail > low_first - 1) & P::mask32(trail < low_last + 1);
    const S high_trail = P::mask32(trail > high_first - 1) & P::mask32(trail < high_last + 1);
    const S place = trail - ((low_trail & static_cast<int>(johap92::TABLE_ROW_LOW_OFFSET)) |
                             (high_trail & static_cast<int>(johap92::TABLE_ROW_HIGH_OFFSET)));
    const S trail_ok = low_trail | high_trail;
    constexpr int first_lead = johap92::TABLE_INDEX_FIRST_LEAD;
    constexpr int last_lead = johap92::TABLE_INDEX_LAST_LEAD;
    const S in_index =
        trail_ok & P::mask32(lead > first_lead - 1) & P::mask32(lead < last_lead + 1);
    const S user = trail_ok & P::mask32(lead == static_cast<int>(johap92::USER_DEFINED_LEAD));
    const S at =
        ((lead - first_lead) * static_cast<int>(johap92::TABLE_INDEX_PLACES) + place) & in_index;
    const S looked_up = (S)load((U)at);
    const S found = in_index & P::mask32(looked_up != 0);
    value =
        (U)((looked_up & found) | ((place + static_cast<int>(johap92::USER_DEFINED_BASE)) & user));
    ok = (U)(found | user);
}

// ---- window bookkeeping ------------------------------------------------------------------

// Lead bytes among the bytes with the high bit set (bit p for byte p): the
// first of each run is a lead byte, and in a run leads and trails alternate.
ICV_ALWAYS_INLINE constexpr uint32_t lead_bytes(uint32_t high) {
    const uint32_t run_starts = high & ~(high << 1);
    // Adding a run's start bit clears a run that starts at an even position.
    const uint32_t odd_runs = (high + (run_starts & 0x55555555u)) & high;
    const uint32_t even_runs = high & ~odd_runs;
    return (even_runs & 0x55555555u) | (odd_runs & 0xAAAAAAAAu);
}
static_assert(lead_bytes(0b0110) == 0b0010 && lead_bytes(0b1111) == 0b0101 &&
              lead_bytes(0b1110) == 0b0010 + 0b1000 && lead_bytes(0b111) == 0b101);

// Shuffles that gather the selected 16-bit lanes of 16 bytes to the front,
// each high byte first.
constexpr const_table<uint8_t, 256 * 16> make_gather_shuffles() {
    const_table<uint8_t, 256 * 16> t{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned j = 0;
        for (unsigned lane = 0; lane < 8; ++lane) {
            if (!(mask >> lane & 1)) continue;
            t.value[mask * 16 + j++] = static_cast<uint8_t>(2 * lane + 1);
            t.value[mask * 16 + j++] = static_cast<uint8_t>(2 * lane);
        }
        while (j < 16) t.value[mask * 16 + j++] = 0x80;
    }
    return t;
}
alignas(16) constexpr auto GATHER_SHUFFLE = make_gather_shuffles();

// ---- windows ----------------------------------------------------------------------------

// Each window takes 32 input bytes, each position as an ASCII byte and as the
// lead byte of a two-byte code, and gathers the characters that really start
// there into UCS-2BE output. A window stops at the first character that the
// character step must see, and the converter takes over one by one.
constexpr size_t WINDOW = 32;
constexpr size_t WINDOW_INPUT = WINDOW + 1;  // a lead byte at the end brings its trail
// Output of a window is at most 32 units; the last store reaches 8 further.
constexpr size_t WINDOW_ROOM = WINDOW + 8;
// Calls with less input than this take no full windows: measured on real
// text in calls of 36 to 128 bytes, windows win from the first size where
// one fits.
constexpr size_t SMALL_CALL = WINDOW_INPUT;
// A short window takes 16 bytes where a full one does not fit (widths that
// have one); its output is at most 16 units, and its stores reach 8 further.
constexpr size_t SHORT_WINDOW = 16;
constexpr size_t SHORT_WINDOW_ROOM = SHORT_WINDOW + 8;
// Where fewer bytes than a short window end the input, the last of them
// (this many at least) are taken as one, read with the bytes before them.
constexpr size_t TAIL_WINDOW = 4;
// Windows with more characters than this that the lanes do not cover stop
// at the first of them: text made of such characters goes faster one by one.
constexpr int MOST_UNCOVERED = 6;

// The value of a character that the lanes do not cover (a symbol, Hanja,
// lone jamo or user-defined character) at window position p, or 0 when the
// character step must see it.
ICV_ALWAYS_INLINE uint32_t uncovered_value(const cursor &c, unsigned p) {
    const unsigned lead = c.in[p];
    return lead >= 0x80 ? two_byte_value(lead, c.in[p + 1]) : 0;
}

// Characters that the lanes leave, converted one by one and written over
// their places in the output once the window's vectors are stored.
struct patches {
    unsigned rank[WINDOW];  // place among the window's output units
    uint16_t unit[WINDOW];
    unsigned count = 0;
};

// Values for the window positions in `pending` (in order, each the start of
// a character, rank counted in `starts`) while each has one; returns the
// positions left, the first of them where the window stops.
ICV_ALWAYS_INLINE uint32_t patch_positions(const cursor &c, uint32_t starts, uint32_t pending,
                                           patches &list) {
    // The count stays in a register: stores to the lists could alias it.
    unsigned count = list.count;
    for (; pending != 0; pending &= pending - 1) {
        const unsigned p = static_cast<unsigned>(__builtin_ctz(pending));
        const uint32_t u = uncovered_value(c, p);
        if (u == 0) break;
        list.rank[count] = static_cast<unsigned>(__builtin_popcount(starts & ((1u << p) - 1)));
        list.unit[count++] = static_cast<uint16_t>(u);
    }
    list.count = count;
    return pending;
}

// A window cut before the first position of `refused`: the starts it keeps
// and the input it consumes.
ICV_ALWAYS_INLINE void cut_before_first(uint32_t refused, uint32_t &starts, size_t &consumed) {
    consumed = static_cast<unsigned>(__builtin_ctz(refused));
    starts &= (1u << consumed) - 1;
}

// Writes the patches that lie among the first `units` output units (a
// window that stops early leaves the others out).
ICV_ALWAYS_INLINE void write_patches(unsigned char *out, const patches &list,
                                     size_t units = WINDOW) {
    const unsigned count = list.count;  // the output could alias it
    for (unsigned k = 0; k < count; ++k)
        if (list.rank[k] < units) put_unit(out + 2 * list.rank[k], list.unit[k]);
}

// Moves the cursor past what a window read and wrote.
ICV_ALWAYS_INLINE void advance(cursor &c, size_t in_bytes, size_t units) {
    c.in += in_bytes;
    c.out += 2 * units;
    c.room -= units;
}

// Whether a window fits the input and the room at the cursor.
ICV_ALWAYS_INLINE bool window_fits_at(const cursor &c) {
    return static_cast<size_t>(c.in_end - c.in) >= WINDOW_INPUT && c.room >= WINDOW_ROOM;
}

ICV_ALWAYS_INLINE bool short_window_fits_at(const cursor &c) {
    return static_cast<size_t>(c.in_end - c.in) >= SHORT_WINDOW && c.room >= SHORT_WINDOW_ROOM;
}

// Whether the input's last bytes at the cursor, fewer than a short window,
// are enough for a tail window: at least TAIL_WINDOW of them, and the short
// window's room. A tail window reads the 16 bytes that end the input: only
// loops over an input of 16 bytes or more ask.
ICV_ALWAYS_INLINE bool tail_window_fits_at(const cursor &c) {
    const size_t left = static_cast<size_t>(c.in_end - c.in);
    return left >= TAIL_WINDOW && left < SHORT_WINDOW && c.room >= SHORT_WINDOW_ROOM;
}

ICV_ALWAYS_INLINE const void *gather_shuffle(uint32_t lanes) {
    return &GATHER_SHUFFLE.value[lanes * 16];
}

// Where windows may run: while they fit the input and the room, except for
// a stretch of bytes after one that stopped early (fused_lanes_common.h).
struct window_schedule : icv_fused::window_schedule<WINDOW> {
    using icv_fused::window_schedule<WINDOW>::window_schedule;
    ICV_ALWAYS_INLINE bool window_fits(const cursor &c) const {
        return open(c) && window_fits_at(c);
    }
    ICV_ALWAYS_INLINE bool short_window_fits(const cursor &c) const {
        return open(c) && short_window_fits_at(c);
    }
    ICV_ALWAYS_INLINE bool tail_window_fits(const cursor &c) const {
        return open(c) && tail_window_fits_at(c);
    }
};

// Windows where they fit, characters one by one elsewhere, up to the first
// character that the character step must see. The cursor is the caller's
// copy, held in registers: nothing outside the loop sees it.
template <typename Window>
ICV_ALWAYS_INLINE cursor convert_with_windows(cursor c, Window window) {
    window_schedule schedule(c);
    while (c.room != 0 && c.in != c.in_end) {
        if (schedule.window_fits(c)) {
            const unsigned char *const window_start = c.in;
            if (window(c)) {
                schedule.window_done();
                continue;
            }
            schedule.window_stopped(c, window_start);
        }
        if (!convert_next(c)) break;
    }
    return c;
}

// ---- the scalar twin against the scalar converter -----------------------------------------

// Every sampled code: where the lanes accept it, their value is the scalar
// converter's; every syllable and ASCII byte is accepted; a NUL of a
// one-shot conversion is not.
constexpr bool syllable_twin_agrees(unsigned first, unsigned last, unsigned stride) {
    constexpr auto k = make_lane_constants<scalar_lanes>();
    for (unsigned code = first; code <= last; code += stride) {
        for (int pass = 0; pass < 2; ++pass) {
            const bool stop_at_nul = pass == 1;
            uint16_t unit = 0, refused = 0;
            syllable_lanes<scalar_lanes>(static_cast<uint16_t>(code), k, stop_at_nul, unit,
                                         refused);
            const uint16_t ok = static_cast<uint16_t>(~refused);
            const unsigned lead = code >> 8;
            if (lead < 0x80) {
                if (ok != (stop_at_nul && lead == 0 ? 0 : 0xFFFF) || unit != lead) return false;
                continue;
            }
            const uint32_t expected = two_byte_value(lead, code & 0xFF);
            const bool syllable =
                expected >= johap92::SYLLABLE_BASE && expected <= johap92::SYLLABLE_LAST;
            if ((ok != 0 && unit != expected) || (syllable && ok == 0)) return false;
        }
    }
    return true;
}
// Strides prime to 32 reach every value of every field; each evaluation stays
// within a compiler's step limit.
static_assert(syllable_twin_agrees(0x0000, 0x7FFF, 37));
static_assert(syllable_twin_agrees(0x8000, 0xA9FF, 7));
static_assert(syllable_twin_agrees(0x8003, 0xA9FF, 7));
static_assert(syllable_twin_agrees(0xAA00, 0xD3FF, 7));
static_assert(syllable_twin_agrees(0xAA05, 0xD3FF, 7));
static_assert(syllable_twin_agrees(0xD400, 0xFFFF, 23));

// Every code with a lead byte from 0xD4 up: the lanes accept exactly the
// codes that the scalar converter converts, with its value.
constexpr bool table_twin_agrees(unsigned first_lead, unsigned last_lead) {
    auto load = [](uint32_t at) -> uint32_t { return johap92::TABLE_INDEX[at]; };
    for (unsigned lead = first_lead; lead <= last_lead; ++lead) {
        for (unsigned trail = 0; trail < 256; ++trail) {
            uint32_t value = 0, ok = 0;
            table_lanes<scalar_lanes>(lead << 8 | trail, load, value, ok);
            const uint32_t expected = two_byte_value(lead, trail);
            if (ok != (expected != 0 ? 0xFFFFFFFFu : 0) || (ok != 0 && value != expected))
                return false;
        }
    }
    return true;
}
static_assert(icv_fused::holds_in_slices<table_twin_agrees, 0xD4, 0xFF, 8>());

}  // namespace
}  // namespace johap92_ucs2be_fused

#endif
