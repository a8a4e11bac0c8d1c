// What UCS-2BE text should convert to in JOHAP92, built at test time without
// any of the module's code: the codes the system's JOHAB converter gives,
// and the rules of JOHAP92 where they differ from it (ASCII kept whole, the
// user-defined area, the 1992 edition, the adjusted symbols, one canonical
// code per compatibility jamo).
#ifndef PROOF_REVERSE_MODEL_H
#define PROOF_REVERSE_MODEL_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "loaded_module.h"
#include "reverse_module.h"

namespace proof {

class reverse_model {
public:
    static constexpr uint32_t kNoCode = 0xFFFFFFFF;

    reverse_model();

    // False when the system iconv has no JOHAB converter to start from.
    bool available() const { return available_; }
    // Where the system converter disagreed with what the model assumes of it.
    const std::vector<std::string> &reference_doubts() const { return doubts_; }

    // The Johab code of a UCS-4 value (a byte below 0x80, else two bytes),
    // or kNoCode when JOHAP92 has no identical character.
    uint32_t code(uint32_t value) const { return value < codes_.size() ? codes_[value] : kNoCode; }
    size_t assigned_values() const;

    // What a fresh handle with the flag word writes for the UCS-2BE input in
    // one call with ample room, no restore flag set; `translit` is the
    // library the handle found, or null.
    call_outcome expected(const bytes &input, uint32_t flags, transliterate_fn translit) const;

private:
    void add_system_codes();
    void add_rules();
    void add_compatibility_jamo();

    bool available_ = false;
    std::vector<std::string> doubts_;
    std::array<uint32_t, 0x10000> codes_;
};

// Code units that a UCS-2BE reader rejects: surrogates, U+FFFE and U+FFFF.
inline bool illegal_unit(uint32_t unit) {
    return (unit >= 0xD800 && unit <= 0xDFFF) || unit == 0xFFFE || unit == 0xFFFF;
}
constexpr uint32_t kByteOrderMark = 0xFEFF;

// The text of an escape ("IL--" or "NI--" and two digits per byte) in Johab.
bytes escape_text(const char *prefix, const bytes &offending);

// Appends a Johab code's bytes: one below 0x100, else two.
void put_johab(bytes &out, uint32_t code);

// UCS-2BE bytes of the units.
bytes ucs2be(const std::vector<uint32_t> &units);

}  // namespace proof

#endif
