// The plain scalar width: every processor runs it, and it takes the small
// calls of the vector widths, whose set-up would cost more than it saves.
// It reads the input 8 bytes at a time in 64-bit words where 12 units'
// room is left, and one character at a time (convert_one_by_one, the
// reference that the vector widths use for what their windows leave) at
// the end of the buffers.
#include "fused.h"
#include "fused_scalar.h"

namespace johap92_ucs2be_fused {
namespace {

using icv_fused::EVERY_BYTE_HIGH_BIT;

// A word reads 8 bytes and the one after (the trail of a lead byte at its
// end), and writes 8 units and puts back the 8 bytes after its last one.
constexpr size_t BLOCK = 8;
constexpr size_t BLOCK_INPUT = BLOCK + 1;
constexpr size_t BLOCK_ROOM = BLOCK + 4;  // units

// ---- where a word's characters start ---------------------------------------------------

// The high bits of a word's 8 bytes as 8 bits, byte k at bit k: each high
// bit lands by the multiplication at its own place of the top byte, and
// no two products overlap, so nothing carries.
ICV_ALWAYS_INLINE constexpr unsigned high_bits(uint64_t word) {
    return static_cast<unsigned>(((word & EVERY_BYTE_HIGH_BIT) * 0x0002040810204081u) >> 56);
}

constexpr bool high_bits_gathered() {
    for (unsigned bits = 0; bits < 256; ++bits) {
        uint64_t word = 0;
        for (unsigned k = 0; k < 8; ++k)
            if (bits >> k & 1) word |= uint64_t{0x80} << (8 * k);
        if (high_bits(word | 0x1F7F3F005A017F41u) != bits) return false;
    }
    return true;
}
static_assert(high_bits_gathered());

// Lead bytes at all four even places make a word four two-byte codes.
constexpr unsigned EVEN_BYTES = 0x55;

// The characters that start in a word, given its bytes' high bits: from the
// first byte on, a byte with its high bit set is a lead byte and takes the
// byte after it. Slot k of a word converts the character that starts at
// byte start[k] into unit k; slots past the last character repeat the last
// one, so that every word is 8 slots with no test on how many it has, and
// they refuse no word that its characters would not.
struct word_layout {
    uint8_t start[BLOCK];
    uint8_t count;   // characters that start in the word, 4 to 8
    uint8_t length;  // bytes they take: 8, or 9 when the last is a lead byte
    uint8_t unused[6];
};
static_assert(sizeof(word_layout) == 16);

constexpr const_table<word_layout, 256> make_word_layouts() {
    const_table<word_layout, 256> t{};
    for (unsigned bits = 0; bits < 256; ++bits) {
        word_layout &w = t.value[bits];
        unsigned at = 0, count = 0;
        while (at < BLOCK) {
            w.start[count++] = static_cast<uint8_t>(at);
            at += (bits >> at & 1) ? 2 : 1;
        }
        for (unsigned k = count; k < BLOCK; ++k) w.start[k] = w.start[count - 1];
        w.count = static_cast<uint8_t>(count);
        w.length = static_cast<uint8_t>(at);
    }
    return t;
}
constexpr auto WORD_LAYOUT = make_word_layouts();

// ---- every character's unit by one lookup ----------------------------------------------

// The unit of the character that two input bytes start with, indexed by the
// two bytes as a 16-bit value in memory order (the first at bits 0-7): an
// ASCII byte's, whatever the byte after it (which then belongs to the next
// character), or a two-byte code's, as the scalar converter gives it. An
// entry holds the unit's two output bytes, big-endian, as a value in memory
// order too, ready to be placed in a word of output; 0 where the character
// step must see the code, and for NUL (whose unit is also 0), which the
// words leave to the characters one by one.
constexpr const_table<uint16_t, 65536> make_output_units() {
    const_table<uint16_t, 65536> t{};
    for (unsigned pair = 0; pair < 65536; ++pair) {
        const unsigned first = pair & 0xFF, second = pair >> 8;
        const uint32_t unit = first < 0x80 ? first : two_byte_value(first, second);
        t.value[pair] = static_cast<uint16_t>((unit >> 8) | (unit & 0xFF) << 8);
    }
    return t;
}
constexpr auto OUTPUT_UNIT = make_output_units();

ICV_ALWAYS_INLINE uint64_t output_unit(const unsigned char *p) {
    return OUTPUT_UNIT[icv_fused::load_in_order<uint16_t>(p)];
}

// The high bit of each 16-bit unit of w that is 0, exact up to the first
// one: nonzero when any unit is 0.
ICV_ALWAYS_INLINE uint64_t zero_units(uint64_t w) {
    return (w - 0x0001000100010001u) & ~w & 0x8000800080008000u;
}

// ---- the words --------------------------------------------------------------------------

// A word with a NUL or a code that the character step must see, one
// character at a time by the scalar converter's own lookup; false at the
// first that the character step must see.
ICV_ALWAYS_INLINE bool convert_word_by_characters(const unsigned char *&in, unsigned char *&out,
                                                  bool stop_at_nul) {
    const unsigned char *const word_end = in + BLOCK;
    while (in < word_end) {
        const unsigned b = in[0];
        if (stop_at_nul && b == 0) return false;
        uint32_t u = b;
        if (b >= 0x80) {
            u = two_byte_value(b, in[1]);
            if (u == 0) return false;
        }
        icv_fused::store_big_endian_unit(out, u);
        in += 1 + (b >> 7);
        out += 2;
    }
    return true;
}

// While 8 bytes and the one after are left, and room for 12 units: 8 ASCII
// bytes by one widening of the word, four two-byte codes by four lookups
// into one word of output; otherwise the word's 8 slots by its layout, each
// unit by one lookup, with no branch on which character is ASCII and which
// a two-byte code; then characters one by one up to the end.
ICV_ALWAYS_INLINE void convert_by_words(cursor &caller, bool stop_at_nul) {
    cursor c = caller;  // in registers: the caller's is in memory
    if (c.room >= BLOCK_ROOM && static_cast<size_t>(c.in_end - c.in) >= BLOCK_INPUT) {
        const unsigned char *in = c.in;
        unsigned char *out = c.out;
        const unsigned char *const in_stop = c.in_end - BLOCK_INPUT;
        unsigned char *const out_stop = c.out + 2 * (c.room - BLOCK_ROOM);
        while (in <= in_stop && out <= out_stop) {
            const uint64_t word = icv_fused::load_word(in);
            if ((word & EVERY_BYTE_HIGH_BIT) == 0 &&
                !(stop_at_nul && icv_fused::zero_bytes(word) != 0)) {
                icv_fused::store_word(
                    out, icv_fused::widen_to_big_endian_units(static_cast<uint32_t>(word)));
                icv_fused::store_word(out + 8, icv_fused::widen_to_big_endian_units(
                                                   static_cast<uint32_t>(word >> 32)));
                in += BLOCK;
                out += 2 * BLOCK;
                continue;
            }
            const unsigned bits = high_bits(word);
            if ((bits & EVEN_BYTES) == EVEN_BYTES) {
                // Four two-byte codes: their units as one word of output.
                uint64_t units = 0;
#pragma GCC unroll 4
                for (unsigned k = 0; k < 4; ++k) units |= output_unit(in + 2 * k) << (16 * k);
                if (zero_units(units) == 0) {
                    icv_fused::store_word(out, units);
                    in += BLOCK;
                    out += BLOCK;
                    continue;
                }
            }
            const word_layout &layout = WORD_LAYOUT[bits];
            // Units 0-3 and 4-7 of the word's slots as two words of output.
            uint64_t units[2] = {0, 0};
#pragma GCC unroll 8
            for (unsigned k = 0; k < BLOCK; ++k)
                units[k / 4] |= output_unit(in + layout.start[k]) << (16 * (k % 4));
            if ((zero_units(units[0]) | zero_units(units[1])) != 0) {
                if (!convert_word_by_characters(in, out, stop_at_nul)) break;
                continue;
            }
            // The two words write 8 units whole; the bytes past the word's
            // last unit are put back, so that nothing beyond the output is
            // touched.
            unsigned char *const end = out + 2 * layout.count;
            const uint64_t beyond = icv_fused::load_word(end);
            icv_fused::store_word(out, units[0]);
            icv_fused::store_word(out + 8, units[1]);
            icv_fused::store_word(end, beyond);
            in += layout.length;
            out += 2 * layout.count;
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
