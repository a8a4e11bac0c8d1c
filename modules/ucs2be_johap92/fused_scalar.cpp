// The scalar width of the pair's fused converter, compiled for any
// processor. It reads the input 8 bytes (four units) at a time in 64-bit
// words where their output fits, and one unit at a time (convert_scalar, the
// reference that the vector widths use for what their windows leave) at the
// end of the buffers.
#include "fused.h"
#include "fused_scalar.h"

namespace ucs2be_johap92_fused {
namespace {

// A block reads four units and writes at most 8 bytes.
constexpr size_t BLOCK = 8;

// In a word of four big-endian units: each unit's high byte and the high
// bit of its low byte, which are all zero where every unit is ASCII.
constexpr uint64_t NON_ASCII_BITS = 0x80FF80FF80FF80FFu;
// The low byte of each unit.
constexpr uint64_t LOW_BYTES = 0xFF00FF00FF00FF00u;

// The units of the block at the cursor, up to the first that the character
// step must see: four ASCII units by one narrowing of the whole word, others
// one by one. True when all of them converted.
ICV_ALWAYS_INLINE bool convert_block(cursor &c, bool stop_at_nul) {
    const uint64_t word = icv_fused::load_word(c.in);
    // A NUL unit of an ASCII word is a zero low byte: with every high byte
    // set, only a low byte can show as zero.
    const bool ascii = (word & NON_ASCII_BITS) == 0 &&
                       !(stop_at_nul && icv_fused::zero_bytes(word | ~LOW_BYTES) != 0);
    if (ascii) {
        icv_fused::store_half_word(c.out, icv_fused::narrow_big_endian_units(word));
        c.in += BLOCK;
        c.out += BLOCK / 2;
        return true;
    }
    const unsigned char *in = c.in;
    unsigned char *out = c.out;
    const unsigned char *const block_end = in + BLOCK;
    bool whole = true;
    for (; in < block_end; in += 2) {
        const uint16_t u = static_cast<uint16_t>(in[0] << 8 | in[1]);
        if (u < 0x80) {
            if (u == 0 && stop_at_nul) {
                whole = false;
                break;
            }
            *out++ = static_cast<unsigned char>(u);
            continue;
        }
        const uint16_t code = two_byte_code(u);
        if (code == 0) {
            whole = false;
            break;
        }
        out[0] = static_cast<unsigned char>(code >> 8);
        out[1] = static_cast<unsigned char>(code);
        out += 2;
    }
    c.in = in;
    c.out = out;
    return whole;
}

ICV_ALWAYS_INLINE void convert_by_words(cursor &c, bool stop_at_nul) {
    while (static_cast<size_t>(c.in_end - c.in) >= BLOCK &&
           static_cast<size_t>(c.out_end - c.out) >= BLOCK && convert_block(c, stop_at_nul)) {
    }
    convert_scalar(c);
}

// A copy of the loops for each value of stop_at_nul.
void convert(cursor &c) {
    icv_fused::with_constant_stop_at_nul(
        c, [](cursor &k, bool stop_at_nul)
               ICV_ALWAYS_INLINE_LAMBDA { convert_by_words(k, stop_at_nul); });
}

}  // namespace
}  // namespace ucs2be_johap92_fused

extern "C" void ucs2be_johap92_fused_scalar(conv_state *st, call_buffers *io) {
    icv_fused::fused_call<ucs2be_johap92_fused::cursor>(st, io, ucs2be_johap92_fused::convert);
}
