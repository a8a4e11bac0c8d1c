// The table part of JOHAP92 (the symbols, the compatibility jamo and the
// Hanja of KS X 1001, 1992 edition), derived at test time from the system's
// EUC-KR converter without any of the module's code: each converted cell at
// its Johab code, the jamo row in cell order and the ten adjusted symbols at
// their Johab values. The table tests and the proof model both take it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace icvtest {

// Two EUC rows share a Johab lead byte; the first fills trail bytes
// 0x31-0x7E and 0x91-0xA0, the second repeats its own trail bytes 0xA1-0xFE.
uint16_t johab_of_euc_cell(uint8_t c1, uint8_t c2);

// Cells that later editions of KS X 1001 added to row 2 (the euro and the
// registered sign in 1998, a circled syllable in 2002); JOHAP92 follows the
// 1992 edition.
bool added_after_1992(uint8_t c1, uint8_t c2);

struct euc_kr_derivation {
    bool available = false;               // false without a system EUC-KR converter
    std::map<uint32_t, uint32_t> values;  // Johab code -> Unicode value
    // Where the system converter disagreed with what is assumed about it.
    std::vector<std::string> doubts;
};

euc_kr_derivation derive_johab_table_from_euc_kr();

}  // namespace icvtest
