// Checks njh2utf_tbl against a table derived here, at test time, from the
// system's EUC-KR converter, and checks the shape the lookup relies on.

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "JOHAP92_table.h"
#include "tests/support/adjusted_symbols.h"

namespace {

constexpr const njh2utf_entry *kTableBegin = njh2utf_tbl;
constexpr const njh2utf_entry *kTableEnd = njh2utf_tbl + NJH2UTF_TBL_LEN;

std::string hex(uint32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(code));
    return text;
}

std::string code_point(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(value));
    return text;
}

std::optional<uint32_t> table_lookup(uint32_t johab) {
    const auto *it = std::lower_bound(
        kTableBegin, kTableEnd, johab,
        [](const njh2utf_entry &entry, uint32_t code) { return entry.johab < code; });
    if (it == kTableEnd || it->johab != johab) return std::nullopt;
    return it->ucs4;
}

using JohabValue = johab_tables::adjusted_symbol;
constexpr const auto &kJohabValues = johab_tables::kAdjustedSymbols;

const JohabValue *find_johab_value(unsigned char c1, unsigned char c2) {
    for (const auto &v : kJohabValues)
        if (v.euc[0] == c1 && v.euc[1] == c2) return &v;
    return nullptr;
}

// Row 2 characters added to KS X 1001 after 1992 (euro, registered, and the
// 2002 circled ieung u); converters of the later editions know them.
bool added_after_1992(unsigned char c1, unsigned char c2) {
    return c1 == 0xA2 && c2 >= 0xE6 && c2 <= 0xE8;
}

// Two EUC rows share a Johab lead byte; the first fills trail bytes
// 0x31-0x7E and 0x91-0xA0, the second repeats its own trail bytes 0xA1-0xFE.
uint32_t johab_from_euc(unsigned char c1, unsigned char c2) {
    const unsigned row_in_area = c1 <= 0xAC ? c1 - 0xA1u : c1 - 0xCAu;
    const unsigned lead = (c1 <= 0xAC ? 0xD9u : 0xE0u) + row_in_area / 2;
    unsigned trail = c2;
    if (row_in_area % 2 == 0) trail = c2 <= 0xEE ? c2 - 0x70u : c2 - 0x5Eu;
    return lead << 8 | trail;
}

// The system's EUC-KR decoder, one two-byte character at a time.
class EucKrConverter {
public:
    EucKrConverter() {
        cd_ = iconv_open("UCS-4BE", "EUC-KR");
        if (cd_ != kNoConverter) return;
        static_assert(sizeof(wchar_t) == 4, "WCHAR_T fallback assumes UCS-4 wchar_t");
        cd_ = iconv_open("WCHAR_T", "EUC-KR");
        native_order_ = true;
    }
    ~EucKrConverter() {
        if (cd_ != kNoConverter) iconv_close(cd_);
    }
    EucKrConverter(const EucKrConverter &) = delete;
    EucKrConverter &operator=(const EucKrConverter &) = delete;

    bool available() const { return cd_ != kNoConverter; }

    // The code points the converter gives for c1 c2; empty if it rejects them.
    std::vector<uint32_t> decode(unsigned char c1, unsigned char c2) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char in[2] = {static_cast<char>(c1), static_cast<char>(c2)};
        char out[32];
        char *inp = in, *outp = out;
        size_t inleft = sizeof in, outleft = sizeof out;
        if (iconv(cd_, &inp, &inleft, &outp, &outleft) == static_cast<size_t>(-1) || inleft != 0)
            return {};
        std::vector<uint32_t> code_points;
        for (const char *p = out; p + 4 <= outp; p += 4) {
            uint32_t value;
            if (native_order_) {
                wchar_t wc;
                std::memcpy(&wc, p, sizeof wc);
                value = static_cast<uint32_t>(wc);
            } else {
                const auto *b = reinterpret_cast<const unsigned char *>(p);
                value = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
            }
            code_points.push_back(value);
        }
        return code_points;
    }

private:
    static inline const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
    iconv_t cd_;
    bool native_order_ = false;
};

// The whole table rebuilt from the converter: rows 1-12 and 42-93, each
// converted cell at its Johab code, with the Johab adjustments applied.
std::map<uint32_t, uint32_t> derive_from_euc_kr(EucKrConverter &converter) {
    std::map<uint32_t, uint32_t> derived;
    auto derive_row = [&](unsigned char c1) {
        for (unsigned c2i = 0xA1; c2i <= 0xFE; ++c2i) {
            const auto c2 = static_cast<unsigned char>(c2i);
            if (added_after_1992(c1, c2)) continue;
            const std::vector<uint32_t> decoded = converter.decode(c1, c2);
            const std::string where = "EUC " + hex(c1) + " " + hex(c2);
            EXPECT_LE(decoded.size(), 1u) << where << " decodes to several characters";
            uint32_t value;
            if (c1 == 0xA4) {
                // Compatibility jamo in cell order; the converter's own value
                // must agree wherever it has one.
                value = 0x3131 + (c2 - 0xA1u);
                if (!decoded.empty()) {
                    EXPECT_EQ(code_point(decoded[0]), code_point(value)) << where;
                }
            } else if (const JohabValue *adjusted = find_johab_value(c1, c2)) {
                EXPECT_EQ(decoded, std::vector<uint32_t>{adjusted->euc_kr_value})
                    << where << ": the converter's mapping is not the one assumed";
                value = adjusted->johab_value;
            } else if (decoded.empty()) {
                continue;
            } else {
                value = decoded[0];
            }
            const bool inserted = derived.emplace(johab_from_euc(c1, c2), value).second;
            EXPECT_TRUE(inserted) << where << " lands on a Johab code already taken";
        }
    };
    for (unsigned c1 = 0xA1; c1 <= 0xAC; ++c1) derive_row(static_cast<unsigned char>(c1));
    for (unsigned c1 = 0xCA; c1 <= 0xFD; ++c1) derive_row(static_cast<unsigned char>(c1));
    return derived;
}

TEST(Johab92TableDerivation, EveryEntryMatchesTheSystemEucKrConverter) {
    EucKrConverter converter;
    if (!converter.available()) GTEST_SKIP() << "the system iconv has no EUC-KR converter";
    const std::map<uint32_t, uint32_t> derived = derive_from_euc_kr(converter);
    EXPECT_EQ(derived.size(), NJH2UTF_TBL_LEN);

    std::map<uint32_t, uint32_t> table;
    for (const auto &entry : njh2utf_tbl) table.emplace(entry.johab, entry.ucs4);

    int reported = 0;
    auto report = [&](const std::string &what) {
        if (++reported <= 20) ADD_FAILURE() << what;
    };
    for (const auto &[johab, value] : derived) {
        const auto it = table.find(johab);
        if (it == table.end())
            report(hex(johab) + " missing from the table, expected " + code_point(value));
        else if (it->second != value)
            report(hex(johab) + " maps to " + code_point(it->second) + ", expected " +
                   code_point(value));
    }
    for (const auto &[johab, value] : table)
        if (!derived.count(johab))
            report(hex(johab) + " -> " + code_point(value) + " should not be in the table");
    EXPECT_EQ(reported, 0) << "differences in total";
}

TEST(Johab92TableShape, CodesStrictlyIncrease) {
    const auto *out_of_order = std::adjacent_find(
        kTableBegin, kTableEnd,
        [](const njh2utf_entry &a, const njh2utf_entry &b) { return a.johab >= b.johab; });
    EXPECT_EQ(out_of_order, kTableEnd)
        << "at index " << (out_of_order - kTableBegin) << ": " << hex(out_of_order->johab);
}

TEST(Johab92TableShape, ValuesAreDistinctBmpCharactersInRange) {
    std::set<uint32_t> seen;
    for (const auto &entry : njh2utf_tbl) {
        EXPECT_TRUE(seen.insert(entry.ucs4).second)
            << code_point(entry.ucs4) << " repeated at " << hex(entry.johab);
        EXPECT_GE(entry.ucs4, 0x00A1u) << hex(entry.johab);
        EXPECT_LE(entry.ucs4, 0xFFE6u) << hex(entry.johab);
        EXPECT_FALSE(entry.ucs4 >= 0xD800 && entry.ucs4 <= 0xDFFF)
            << hex(entry.johab) << " maps to a surrogate";
    }
}

TEST(Johab92TableShape, EntriesPerLeadByte) {
    std::map<uint32_t, size_t> expected = {{0xD9, 163}, {0xDA, 188}, {0xDB, 136},
                                           {0xDC, 170}, {0xDD, 177}, {0xDE, 152}};
    for (uint32_t lead = 0xE0; lead <= 0xF9; ++lead) expected[lead] = 188;
    std::map<uint32_t, size_t> counted;
    for (const auto &entry : njh2utf_tbl) ++counted[entry.johab >> 8];
    EXPECT_EQ(counted, expected);
}

TEST(Johab92TableShape, TrailBytesStayInTheJohabRanges) {
    for (const auto &entry : njh2utf_tbl) {
        const uint32_t trail = entry.johab & 0xFF;
        EXPECT_TRUE((trail >= 0x31 && trail <= 0x7E) || (trail >= 0x91 && trail <= 0xFE))
            << hex(entry.johab);
    }
}

TEST(Johab92TableValues, AdjustedSymbolsTakeTheirJohabValue) {
    for (const auto &v : kJohabValues) {
        EXPECT_EQ(johab_from_euc(v.euc[0], v.euc[1]), v.johab) << hex(v.johab);
        EXPECT_EQ(table_lookup(v.johab), std::optional<uint32_t>{v.johab_value}) << hex(v.johab);
    }
}

TEST(Johab92TableValues, SampleEntries) {
    struct Sample {
        uint32_t johab, ucs4;
    };
    constexpr Sample kSamples[] = {
        {0xD931, 0x3000},  // first symbol
        {0xD9E5, 0x2121},  // last symbol of row 2 in the 1992 edition
        {0xDAA1, 0x3131},  // first compatibility jamo
        {0xDAD3, 0x3163},  // last of the jamo Johab also codes by combination
        {0xDAD4, 0x3164},  // Hangul filler
        {0xDAFE, 0x318E},  // last compatibility jamo
        {0xE031, 0x4F3D},  // first Hanja
        {0xF9FE, 0x8A70},  // last Hanja
    };
    for (const auto &s : kSamples)
        EXPECT_EQ(table_lookup(s.johab), std::optional<uint32_t>{s.ucs4}) << hex(s.johab);
    EXPECT_EQ(njh2utf_tbl[0].johab, 0xD931u);
    EXPECT_EQ(njh2utf_tbl[NJH2UTF_TBL_LEN - 1].johab, 0xF9FEu);
}

TEST(Johab92TableValues, CodesWithoutCharacterAreAbsent) {
    constexpr uint32_t kAbsent[] = {
        0xD9E6, 0xD9E7,  // euro and registered sign, added in 1998
        0xDF31,          // no table lead byte between symbols and Hanja
        0xD97F, 0xD990,  // trail bytes between the two Johab ranges
        0xD930, 0xF9FF,  // just outside the first and last entries
    };
    for (uint32_t johab : kAbsent) EXPECT_EQ(table_lookup(johab), std::nullopt) << hex(johab);
}


}  // namespace
