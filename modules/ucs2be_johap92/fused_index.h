// The generated direct index from a UCS-2 value to its Johab code, for the
// values that the reverse table holds (symbols, compatibility jamo, Hanja and
// the one-way values); fused_index.cpp is written by
// generators/gen_johap92_reverse_index.py.
#ifndef UCS2BE_JOHAP92_FUSED_INDEX_H
#define UCS2BE_JOHAP92_FUSED_INDEX_H

#include <stdint.h>

namespace ucs2be_johap92_fused {

constexpr unsigned REVERSE_INDEX_BLOCK_BITS = 6;
constexpr unsigned REVERSE_INDEX_BLOCK = 1u << REVERSE_INDEX_BLOCK_BITS;

// REVERSE_INDEX_CODE[REVERSE_INDEX_PAGE[u >> 6] + (u & 63)] is the code of u,
// or 0. Each array ends in one padding value, so that a 32-bit load of its
// last value stays inside it.
extern const uint16_t REVERSE_INDEX_PAGE[];
extern const uint16_t REVERSE_INDEX_CODE[];

// Internal linkage: each instruction set's unit compiles its own copy.
namespace {
inline uint16_t indexed_code(uint16_t u) {
    return REVERSE_INDEX_CODE[REVERSE_INDEX_PAGE[u >> REVERSE_INDEX_BLOCK_BITS] +
                              (u & (REVERSE_INDEX_BLOCK - 1))];
}
}  // namespace

}  // namespace ucs2be_johap92_fused

#endif
