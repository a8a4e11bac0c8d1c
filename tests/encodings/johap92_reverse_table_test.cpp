// Checks the generated utf2njh_tbl against a reverse table derived here: the
// inverse of njh2utf_tbl, the lone-jamo codes the system's JOHAB converter
// gives for the compatibility jamo it also codes by combination, and the
// standard values of the adjusted symbols one way.

#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "encodings/JOHAP92_table.h"
#include "tests/support/adjusted_symbols.h"

namespace {

std::string code_point(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(value));
    return text;
}

std::string hex(uint32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(code));
    return text;
}

// The system's encoder of one BMP character into JOHAB; empty when it has none.
std::optional<uint32_t> system_johab_code(uint16_t unit) {
    iconv_t cd = iconv_open("JOHAB", "UCS-2BE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    char in[2] = {static_cast<char>(unit >> 8), static_cast<char>(unit & 0xFF)};
    unsigned char out[8];
    char *inp = in, *outp = reinterpret_cast<char *>(out);
    size_t inleft = sizeof in, outleft = sizeof out;
    const size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || sizeof out - outleft != 2) return std::nullopt;
    return uint32_t{out[0]} << 8 | out[1];
}

constexpr uint32_t kFirstCombinationJamo = 0x3131, kLastCombinationJamo = 0x3163;

std::map<uint32_t, uint32_t> derive_reverse_table() {
    std::map<uint32_t, uint32_t> derived;
    for (const auto &entry : njh2utf_tbl) {
        uint32_t code = entry.johab;
        if (entry.ucs4 >= kFirstCombinationJamo && entry.ucs4 <= kLastCombinationJamo) {
            const std::optional<uint32_t> system =
                system_johab_code(static_cast<uint16_t>(entry.ucs4));
            EXPECT_TRUE(system.has_value()) << code_point(entry.ucs4);
            if (!system) continue;
            EXPECT_LE(*system, 0xD3FFu)
                << code_point(entry.ucs4) << " outside the combination area";
            code = *system;
        }
        EXPECT_TRUE(derived.emplace(entry.ucs4, code).second) << code_point(entry.ucs4);
    }
    for (const auto &s : johab_tables::kAdjustedSymbols)
        derived.emplace(s.euc_kr_value, s.johab);  // never over a round-trip value
    return derived;
}

TEST(Johab92ReverseTable, MatchesTheTableDerivedFromTheForwardOne) {
    if (!system_johab_code(0xAC00)) GTEST_SKIP() << "the system iconv has no JOHAB converter";
    const std::map<uint32_t, uint32_t> derived = derive_reverse_table();
    std::map<uint32_t, uint32_t> table;
    for (size_t i = 0; i < utf2njh_tbl_len; ++i)
        EXPECT_TRUE(table.emplace(utf2njh_tbl[i].ucs4, utf2njh_tbl[i].johab).second)
            << code_point(utf2njh_tbl[i].ucs4) << " repeated";
    int reported = 0;
    for (const auto &[value, code] : derived) {
        const auto it = table.find(value);
        if (it == table.end() || it->second != code)
            if (++reported <= 20)
                ADD_FAILURE() << code_point(value) << ": expected " << hex(code) << ", table has "
                              << (it == table.end() ? "nothing" : hex(it->second));
    }
    EXPECT_EQ(table.size(), derived.size());
    EXPECT_EQ(reported, 0);
}

TEST(Johab92ReverseTable, SortedByValueForTheBinarySearch) {
    for (size_t i = 1; i < utf2njh_tbl_len; ++i)
        ASSERT_LT(utf2njh_tbl[i - 1].ucs4, utf2njh_tbl[i].ucs4) << "at index " << i;
}

TEST(Johab92ReverseTable, CanonicalChoices) {
    struct choice {
        uint32_t value, code;
    };
    constexpr choice kChoices[] = {
        {0x3131, 0x8841},  // initial consonant before the final one (0x8442)
        {0x3133, 0x8444},  // a final only
        {0x314F, 0x8461},  // first vowel
        {0x3164, 0xDAD4},  // filler: only in row 4
        {0xFF5E, 0xD93D},  // the round trip wins over the standard value of 0xD9A6
        {0x02DC, 0xD9A6}, {0x00B7, 0xD934},  // standard value of an adjusted symbol, one way
    };
    std::map<uint32_t, uint32_t> table;
    for (size_t i = 0; i < utf2njh_tbl_len; ++i)
        table.emplace(utf2njh_tbl[i].ucs4, utf2njh_tbl[i].johab);
    for (const auto &c : kChoices) {
        ASSERT_TRUE(table.count(c.value)) << code_point(c.value);
        EXPECT_EQ(hex(table[c.value]), hex(c.code)) << code_point(c.value);
    }
}

}  // namespace
