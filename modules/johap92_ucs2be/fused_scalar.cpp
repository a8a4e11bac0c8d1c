// The plain scalar width: every processor runs it, and it takes the small
// calls of the vector widths, whose set-up would cost more than it saves.
// It reads the input 8 bytes at a time in 64-bit words where 8 characters'
// room is left, and one character at a time (convert_one_by_one, the
// reference that the vector widths use for what their windows leave) at
// the end of the buffers.
#include "fused.h"
#include "fused_scalar.h"

namespace johap92_ucs2be_fused {
namespace {

using icv_fused::EVERY_BYTE_HIGH_BIT;

// The high bits of the bytes at even places: lead bytes at all four make
// the word four two-byte codes.
constexpr uint64_t EVEN_HIGH_BITS = 0x0080008000800080u;

// A block reads 8 bytes and the one after (the trail of a lead byte at its
// end) and writes at most 8 units.
constexpr size_t BLOCK = 8;
constexpr size_t BLOCK_INPUT = BLOCK + 1;

// The syllable split at the final field again, for one addition without a
// test: SYLLABLE_SUM's entry plus FINAL_SUM's is the syllable's unit, and is
// past 0xFFFF when either field carries no jamo or the lead byte is past the
// combination area (the entry, indexed by the lead byte's low 7
// bits and the trail's top 3, is then that of a lead byte).
constexpr uint32_t NOT_A_SYLLABLE = 1u << 16;
constexpr const_table<uint32_t, 1024> make_syllable_sums() {
    const_table<uint32_t, 1024> t{};
    for (unsigned k = 0; k < 1024; ++k) {
        const unsigned lead = 0x80 | k >> 3;
        const unsigned head = SYLLABLE_HEAD[k];
        t.value[k] = lead > LAST_COMBINATION_LEAD || head == 0 ? NOT_A_SYLLABLE : head - 1;
    }
    return t;
}
constexpr auto SYLLABLE_SUM = make_syllable_sums();

constexpr const_table<uint32_t, 32> make_final_sums() {
    const_table<uint32_t, 32> t{};
    for (unsigned f = 0; f < 32; ++f)
        t.value[f] = FINAL_STEP[f] == 0 ? NOT_A_SYLLABLE : FINAL_STEP[f];
    return t;
}
constexpr auto FINAL_SUM = make_final_sums();

constexpr bool sums_agree_with_steps() {
    for (unsigned lead = 0x80; lead < 0x100; ++lead)
        for (unsigned f = 0; f < 32; ++f)
            for (unsigned high = 0; high < 8; ++high) {
                const unsigned trail = high << 5 | f, code = lead << 8 | trail;
                const uint32_t sum = SYLLABLE_SUM[(code >> 5) & 1023] + FINAL_SUM[code & 31];
                const bool syllable = lead <= LAST_COMBINATION_LEAD &&
                                      SYLLABLE_HEAD[(code >> 5) & 1023] != 0 &&
                                      FINAL_STEP[code & 31] != 0;
                if (syllable ? sum != combination_value(code) : sum <= 0xFFFF) return false;
            }
    return true;
}
static_assert(sums_agree_with_steps());

// While 8 bytes and the one after are left, and room for 8 units: 8 ASCII
// bytes by one widening of the word, four syllables by their fields at
// once, otherwise four characters, each ASCII or a two-byte code with no branch
// on which (both values computed, one taken); then characters one by one
// up to the end.
ICV_ALWAYS_INLINE void convert_by_words(cursor &caller, bool stop_at_nul) {
    cursor c = caller;  // in registers: the caller's is in memory
    if (c.room >= BLOCK && static_cast<size_t>(c.in_end - c.in) >= BLOCK_INPUT) {
        const unsigned char *in = c.in;
        unsigned char *out = c.out;
        const unsigned char *const in_stop = c.in_end - BLOCK_INPUT;
        unsigned char *const out_stop = c.out + 2 * (c.room - BLOCK);
        while (in <= in_stop && out <= out_stop) {
            const uint64_t word = icv_fused::load_word(in);
            uint64_t stops = word & EVERY_BYTE_HIGH_BIT;
            if (stop_at_nul) stops |= icv_fused::zero_bytes(word);
            if (stops == 0) {
                icv_fused::store_word(
                    out, icv_fused::widen_to_big_endian_units(static_cast<uint32_t>(word)));
                icv_fused::store_word(out + 8, icv_fused::widen_to_big_endian_units(
                                                   static_cast<uint32_t>(word >> 32)));
                in += BLOCK;
                out += 2 * BLOCK;
                continue;
            }
            if ((word & EVEN_HIGH_BITS) == EVEN_HIGH_BITS) {
                // Four two-byte codes: syllables all, written as one word.
                uint64_t units = 0;
                uint32_t refused = 0;
                for (unsigned k = 0; k < 4; ++k) {
                    const unsigned code = static_cast<unsigned>((word >> (16 * k) & 0xFF) << 8 |
                                                                (word >> (16 * k + 8) & 0xFF));
                    const uint32_t u = SYLLABLE_SUM[(code >> 5) & 1023] + FINAL_SUM[code & 31];
                    refused |= u;
                    units |= static_cast<uint64_t>(((u >> 8) & 0xFF) | ((u & 0xFF) << 8))
                             << (16 * k);
                }
                if ((refused >> 16) == 0) {
                    icv_fused::store_word(out, units);
                    in += BLOCK;
                    out += BLOCK;
                    continue;
                }
            }
            bool stopped = false;
#pragma GCC unroll 4
            for (unsigned k = 0; k < 4; ++k) {
                const unsigned code = icv_fused::load_big_endian_unit(in);
                const unsigned b = code >> 8;
                if (stop_at_nul && b == 0) {
                    stopped = true;
                    break;
                }
                const unsigned lead = b >> 7;
                uint32_t u = SYLLABLE_SUM[(code >> 5) & 1023] + FINAL_SUM[code & 31];
                if (((u >> 16) & (0u - lead)) != 0) {
                    // The table, the user-defined area or a lone jamo.
                    u = two_byte_value(b, code & 0xFF);
                    if (u == 0) {
                        stopped = true;
                        break;
                    }
                }
                u = lead ? u : b;
                icv_fused::store_big_endian_unit(out, u);
                in += 1 + lead;
                out += 2;
            }
            if (stopped) break;
        }
        c.room -= static_cast<size_t>(out - c.out) / 2;
        c.in = in;
        c.out = out;
    }
    convert_one_by_one(c);
    caller = c;
}

// A copy of the loops for each value of stop_at_nul.
void convert(cursor &c) {
    icv_fused::with_constant_stop_at_nul(
        c, [](cursor &k, bool stop_at_nul)
               ICV_ALWAYS_INLINE_LAMBDA { convert_by_words(k, stop_at_nul); });
}

}  // namespace
}  // namespace johap92_ucs2be_fused

extern "C" void johap92_ucs2be_fused_scalar(conv_state *st, call_buffers *io) {
    icv_fused::fused_call<johap92_ucs2be_fused::cursor>(st, io, johap92_ucs2be_fused::convert);
}
