/*
 * Builds a map from Johab codes to Unicode values by putting two-byte EUC-KR cells one at a time
 * through the system's iconv. Each decoded value may be replaced, first by the computed jamo and
 * then by an adjusted symbol, before it is stored under the code that johab_of_euc_cell
 * calculates. Disagreements with the converter are collected as doubts and do not stop the run. If
 * no converter opens, the result comes back empty and marked unavailable.
 */
#include "tests/support/euc_kr_table.h"

#include <iconv.h>

#include <cstdio>
#include <cstring>

#include "tests/support/adjusted_symbols.h"

namespace icvtest {

namespace {

constexpr uint8_t kJamoRow = 0xA4;

// The system's EUC-KR decoder, one two-byte character at a time.
class euc_kr_decoder {
public:
    // UCS-4BE has a fixed byte order; the WCHAR_T fallback writes in the host's order, which
    // native_order_ records for decode. The assertion is checked at compile time, so it applies
    // even where the fallback is never taken.
    euc_kr_decoder() {
        cd_ = iconv_open("UCS-4BE", "EUC-KR");
        if (ok()) return;
        static_assert(sizeof(wchar_t) == 4, "WCHAR_T fallback assumes UCS-4 wchar_t");
        cd_ = iconv_open("WCHAR_T", "EUC-KR");
        native_order_ = true;
    }
    ~euc_kr_decoder() {
        if (ok()) iconv_close(cd_);
    }
    // The object owns cd_; a copy would close the same descriptor twice.
    euc_kr_decoder(const euc_kr_decoder &) = delete;
    euc_kr_decoder &operator=(const euc_kr_decoder &) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The code points the converter gives for c1 c2; empty if it rejects them.
    std::vector<uint32_t> decode(uint8_t c1, uint8_t c2) {
        // Returns the descriptor to its initial state, so that a cell rejected earlier cannot
        // affect this one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char in[2] = {static_cast<char>(c1), static_cast<char>(c2)};
        char out[32];
        char *inp = in, *outp = out;
        size_t inleft = sizeof in, outleft = sizeof out;
        std::vector<uint32_t> values;
        if (iconv(cd_, &inp, &inleft, &outp, &outleft) == static_cast<size_t>(-1) || inleft != 0)
            return values;
        // Each code point takes four bytes, so the 32-byte buffer holds eight. In big-endian order
        // 00 00 AC 00 gives 0xAC00.
        for (const char *p = out; p + 4 <= outp; p += 4) {
            if (native_order_) {
                wchar_t wc;
                std::memcpy(&wc, p, sizeof wc);
                values.push_back(static_cast<uint32_t>(wc));
            } else {
                const auto *b = reinterpret_cast<const unsigned char *>(p);
                values.push_back(uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 |
                                 b[3]);
            }
        }
        return values;
    }

private:
    iconv_t cd_;
    bool native_order_ = false;
};

std::string hex4(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(v));
    return text;
}

}  // namespace

// Valid only for rows 0xA1-0xAC and 0xCA-0xFD. A1 A1 is row 0 of its area and gives D931; A1 EF
// passes the gap in the trail bytes and gives D991; A2 A1 is the odd row of the same lead and
// gives D9A1. CA A1 starts the second area at E031.
uint16_t johab_of_euc_cell(uint8_t c1, uint8_t c2) {
    const bool symbols = c1 <= 0xAC;
    const unsigned row_in_area = symbols ? c1 - 0xA1u : c1 - 0xCAu;
    const unsigned lead = (symbols ? 0xD9u : 0xE0u) + row_in_area / 2;
    unsigned trail = c2;
    if (row_in_area % 2 == 0) trail = c2 <= 0xEE ? c2 - 0x70u : c2 - 0x5Eu;
    return static_cast<uint16_t>(lead << 8 | trail);
}

bool added_after_1992(uint8_t c1, uint8_t c2) { return c1 == 0xA2 && c2 >= 0xE6 && c2 <= 0xE8; }

euc_kr_derivation derive_johab_table_from_euc_kr() {
    euc_kr_derivation d;
    euc_kr_decoder euc;
    d.available = euc.ok();
    if (!d.available) return d;
    auto add_row = [&](uint8_t c1) {
        for (unsigned c2i = 0xA1; c2i <= 0xFE; ++c2i) {
            const uint8_t c2 = static_cast<uint8_t>(c2i);
            if (added_after_1992(c1, c2)) continue;
            const std::vector<uint32_t> decoded = euc.decode(c1, c2);
            const std::string cell = "EUC " + hex4(static_cast<uint32_t>(c1 << 8 | c2));
            if (decoded.size() > 1) d.doubts.push_back(cell + " decodes to several characters");
            // Zero stands for "no value" from here on, and covers cells the converter rejects.
            uint32_t value = decoded.empty() ? 0 : decoded[0];
            // A4 A1 gives U+3131 and A4 FE gives U+318E. The computed value is stored even where
            // the converter has none.
            if (c1 == kJamoRow) {
                // The compatibility jamo in cell order; the converter's own
                // value must agree wherever it has one.
                const uint32_t jamo = 0x3131 + (c2 - 0xA1u);
                if (value != 0 && value != jamo)
                    d.doubts.push_back(cell + " is U+" + hex4(value) + ", not U+" + hex4(jamo));
                value = jamo;
            }
            for (const johab_tables::adjusted_symbol &a : johab_tables::kAdjustedSymbols) {
                if (a.euc[0] != c1 || a.euc[1] != c2) continue;
                // The whole decoded list is compared, so a rejected cell or one with several
                // characters raises a doubt too; the Johab value is used regardless.
                if (decoded != std::vector<uint32_t>{a.euc_kr_value})
                    d.doubts.push_back(cell + " is U+" + hex4(value) + ", assumed U+" +
                                       hex4(a.euc_kr_value));
                value = a.johab_value;
            }
            if (value == 0) continue;
            // emplace keeps the first value on a collision, so a later cell never overwrites an
            // earlier one.
            if (!d.values.emplace(johab_of_euc_cell(c1, c2), value).second)
                d.doubts.push_back(cell + " lands on a Johab code already taken");
        }
    };
    // Rows 0xAD-0xC9 are left out; johab_of_euc_cell has no mapping for them.
    for (unsigned c1 = 0xA1; c1 <= 0xAC; ++c1) add_row(static_cast<uint8_t>(c1));
    for (unsigned c1 = 0xCA; c1 <= 0xFD; ++c1) add_row(static_cast<uint8_t>(c1));
    return d;
}

}  // namespace icvtest
