// What JOHAP92 text should convert to, built at test time without any of the
// module's code: the table part from the system's EUC-KR converter
// (tests/support/euc_kr_table.h), Hangul
// from the Unicode syllable and compatibility-jamo arithmetic, and the
// user-defined area by its offset into the private use area.
#ifndef PROOF_JOHAB_MODEL_H
#define PROOF_JOHAB_MODEL_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "loaded_module.h"
#include "tests/support/adjusted_symbols.h"

namespace proof {

class johab_model {
public:
    johab_model();

    // False when the system has no EUC-KR converter to build the table part from.
    bool available() const { return available_; }
    // Where the system converter disagreed with the assumptions made about it.
    const std::vector<std::string> &reference_doubts() const { return doubts_; }

    // Unicode value of a two-byte code (lead byte 0x80 and up), or 0 for none.
    uint32_t value(uint16_t code) const { return values_[code]; }
    size_t assigned_codes() const;

    // What a fresh handle with the flag word writes for the input, given
    // ample room, in one call.
    call_outcome expected(const bytes &input, uint32_t flags) const;

private:
    void add_combination_area();
    void add_user_defined_area();
    void add_table_part();

    bool available_ = false;
    std::vector<std::string> doubts_;
    std::array<uint32_t, 0x10000> values_{};
};

// UCS-4 values of a Johab combination code by the syllable and jamo rules;
// 0 when the code is neither a syllable nor a lone jamo.
uint32_t combination_value(uint16_t code);

// The illegal-input escape text of the bytes, as UCS-2BE.
bytes illegal_escape_ucs2(const bytes &offending);

// The ten symbols whose value in Johab text is not the EUC-KR one.
using johab_tables::adjusted_symbol;
using johab_tables::kAdjustedSymbols;

}  // namespace proof

#endif
