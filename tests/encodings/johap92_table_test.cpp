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

#include "encodings/JOHAP92_table.h"
#include "tests/support/adjusted_symbols.h"
#include "tests/support/euc_kr_table.h"

namespace {

// Compares a sorted table of Johab codes and Unicode values with one derived at run time from the
// system's iconv, then checks its order, value range, row sizes and chosen entries. The derivation
// test is skipped where iconv lacks the converter; the others need only the table and the support
// headers. table_lookup searches by halves, so its answers count only while CodesStrictlyIncrease
// holds. The derivation test copies the entries into a map instead and does not depend on their
// order.
constexpr const njh2utf_entry *kTableBegin = njh2utf_tbl;
constexpr const njh2utf_entry *kTableEnd = njh2utf_tbl + NJH2UTF_TBL_LEN;

// Pads to at least four digits, so 0x41 prints as 0x0041. Sixteen characters hold the prefix,
// eight digits and the terminator.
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

// lower_bound gives the first entry not below the code, which may belong to another code: 0xD9E6
// lands on 0xDA31, so the equality test turns it into nullopt. The end must be tested first, since
// a code above 0xF9FE has no entry to read.
std::optional<uint32_t> table_lookup(uint32_t johab) {
    const auto *it = std::lower_bound(
        kTableBegin, kTableEnd, johab,
        [](const njh2utf_entry &entry, uint32_t code) { return entry.johab < code; });
    if (it == kTableEnd || it->johab != johab) return std::nullopt;
    return it->ucs4;
}

TEST(Johab92TableDerivation, EveryEntryMatchesTheSystemEucKrConverter) {
    const icvtest::euc_kr_derivation derivation = icvtest::derive_johab_table_from_euc_kr();
    if (!derivation.available) GTEST_SKIP() << "the system iconv has no EUC-KR converter";
    // Each doubt raised by the derivation is a failure of its own, so a questionable reference
    // cannot pass unnoticed.
    for (const std::string &doubt : derivation.doubts) ADD_FAILURE() << doubt;
    const std::map<uint32_t, uint32_t> &derived = derivation.values;
    EXPECT_EQ(derived.size(), NJH2UTF_TBL_LEN);

    std::map<uint32_t, uint32_t> table;
    for (const auto &entry : njh2utf_tbl) table.emplace(entry.johab, entry.ucs4);

    int reported = 0;
    // Prints the first 20 differences but goes on counting, so a shifted table does not flood the
    // log and the final check still gives the total.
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
    // The loop above finds missing and wrong entries; this one finds codes that the derivation
    // does not have.
    for (const auto &[johab, value] : table)
        if (!derived.count(johab))
            report(hex(johab) + " -> " + code_point(value) + " should not be in the table");
    EXPECT_EQ(reported, 0) << "differences in total";
}

TEST(Johab92TableShape, CodesStrictlyIncrease) {
    // The predicate is true for a pair that is out of order, so equal neighbours are found as well
    // as falling ones.
    const auto *out_of_order = std::adjacent_find(
        kTableBegin, kTableEnd,
        [](const njh2utf_entry &a, const njh2utf_entry &b) { return a.johab >= b.johab; });
    // The message reads through out_of_order, which is valid only because gtest evaluates the
    // streamed part on failure, when the pointer is not the end.
    EXPECT_EQ(out_of_order, kTableEnd)
        << "at index " << (out_of_order - kTableBegin) << ": " << hex(out_of_order->johab);
}

// Distinct values let the table be inverted without choosing between two codes for one character.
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
    // A full row has 78 + 110 = 188 trail bytes. Row 0xD9 ends at 0xE5, which gives 78 + 85 = 163.
    std::map<uint32_t, size_t> expected = {{0xD9, 163}, {0xDA, 188}, {0xDB, 136},
                                           {0xDC, 170}, {0xDD, 177}, {0xDE, 152}};
    for (uint32_t lead = 0xE0; lead <= 0xF9; ++lead) expected[lead] = 188;
    std::map<uint32_t, size_t> counted;
    for (const auto &entry : njh2utf_tbl) ++counted[entry.johab >> 8];
    // Comparing whole maps also catches a stray lead byte such as 0xDF, which would add a key to
    // counted.
    EXPECT_EQ(counted, expected);
}

TEST(Johab92TableShape, TrailBytesStayInTheJohabRanges) {
    for (const auto &entry : njh2utf_tbl) {
        const uint32_t trail = entry.johab & 0xFF;
        EXPECT_TRUE((trail >= 0x31 && trail <= 0x7E) || (trail >= 0x91 && trail <= 0xFE))
            << hex(entry.johab);
    }
}

// Checks first that the EUC cell leads to the listed Johab code, then that the table holds the
// Johab value there. Comparing optionals makes an absent code an ordinary mismatch.
TEST(Johab92TableValues, AdjustedSymbolsTakeTheirJohabValue) {
    for (const auto &v : johab_tables::kAdjustedSymbols) {
        EXPECT_EQ(icvtest::johab_of_euc_cell(v.euc[0], v.euc[1]), v.johab) << hex(v.johab);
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
    // Together with the strict order, these two ends rule out any code outside 0xD931 to 0xF9FE.
    EXPECT_EQ(njh2utf_tbl[0].johab, 0xD931u);
    EXPECT_EQ(njh2utf_tbl[NJH2UTF_TBL_LEN - 1].johab, 0xF9FEu);
}

// The last two codes test the limits of the search: 0xD930 lands on the first entry without
// matching it, and 0xF9FF runs to the end of the table.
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
