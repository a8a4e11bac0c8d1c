// Every character that JOHAP92@UCS-2BE produces goes forward, back through
// UCS-2BE@JOHAP92, and forward again to the same character; and every value
// that converts back identically is one the forward module produces, but
// for the standard values of the adjusted symbols, which convert one way.
#include <gtest/gtest.h>

#include <set>

#include "reverse_model.h"
#include "tests/support/adjusted_symbols.h"

namespace proof {
namespace {

// A two-byte code of a lone initial consonant: vowel fill, no final.
bool lone_initial_code(const bytes &code) {
    // The mask keeps the low ten bits, the vowel and final fields, and 0x41 is vowel 2 with final
    // 1. For 88 41, 0x8841 & 0x3FF is 0x41, so it matches; 88 61 gives 0x61 and does not.
    return code.size() == 2 && code[0] >= 0x88 && code[0] <= 0xD3 &&
           ((code[0] << 8 | code[1]) & 0x3FF) == 0x41;
}

// A two-byte code of a lone final consonant: initial and vowel fill.
bool lone_final_code(const bytes &code) {
    // Lead byte 84 holds initial 1 and the two high vowel bits, both zero. The top three bits of
    // the second byte must be 010, which completes vowel 2, while its low five bits, the final,
    // stay free: 84 42 is final 2.
    return code.size() == 2 && code[0] == 0x84 && (code[1] & 0xE0) == 0x40;
}

bool row_4_combination_jamo(const bytes &code) {
    return code.size() == 2 && code[0] == 0xDA && code[1] >= 0xA1 && code[1] <= 0xD3;
}

// The codes that are not their character's canonical code, and why.
struct non_canonical {
    const char *what;
    bool (*applies)(const bytes &code, const bytes &canonical);
};

// The forward test counts a code under the first entry that applies, and it checks the counts by
// index, so the order here must match moved[0] and moved[1].
const non_canonical kNonCanonical[] = {
    {"DA A1-DA D3, row 4's compatibility jamo that the combination area codes too: they go back "
     "to the lone-jamo codes",
     [](const bytes &code, const bytes &canonical) {
         return row_4_combination_jamo(code) && canonical.size() == 2 && canonical[0] < 0xD4;
     }},
    {"a lone final consonant that is an initial consonant too goes back to the initial's code",
     [](const bytes &code, const bytes &canonical) {
         return lone_final_code(code) && lone_initial_code(canonical);
     }},
};

// Holds one open handle for each direction. Both are reset before every conversion, so no state
// passes from one code to the next.
class ReverseRoundTripTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(built_module().loaded()) << built_module().error();
        ASSERT_TRUE(built_reverse_module().loaded()) << built_reverse_module().error();
        forward_cd_ = forward().open();
        reverse_cd_ = reverse().open();
        ASSERT_NE(forward_cd_, failed_open());
        ASSERT_NE(reverse_cd_, failed_open());
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp fails, so a handle may still be null or
        // hold the failed-open value; neither may be closed.
        if (forward_cd_ != nullptr && forward_cd_ != failed_open()) forward().close(forward_cd_);
        if (reverse_cd_ != nullptr && reverse_cd_ != failed_open()) reverse().close(reverse_cd_);
    }
    static const module_entries &forward() { return built_module().entries(); }
    static const module_entries &reverse() { return built_reverse_module().entries(); }

    // The UCS-2BE character a Johab code gives alone, or nothing.
    std::optional<bytes> forward_character(const bytes &code) {
        ::proof::reset(forward(), forward_cd_);
        const call_outcome c = convert_once(forward(), forward_cd_, code, 8);
        // A failure, a nonzero irreversible count, or output other than one two-byte unit all mean
        // that the code has no character.
        if (c.result != 0 || c.output.size() != 2) return std::nullopt;
        return c.output;
    }
    call_outcome back(const bytes &character) {
        ::proof::reset(reverse(), reverse_cd_);
        return convert_once(reverse(), reverse_cd_, character, 8);
    }

    void *forward_cd_ = nullptr;
    void *reverse_cd_ = nullptr;
};

TEST_F(ReverseRoundTripTest, EveryForwardCharacterComesBackToItself) {
    std::vector<bytes> codes;
    for (unsigned b = 0; b < 0x80; ++b) codes.push_back({uint8_t(b)});
    // Every two-byte value with a lead byte from 80 up is tried, assigned or not;
    // forward_character drops the ones that give no character.
    for (unsigned c = 0x8000; c <= 0xFFFF; ++c) codes.push_back({uint8_t(c >> 8), uint8_t(c)});

    size_t characters = 0, failures = 0;
    std::vector<size_t> moved(std::size(kNonCanonical));
    for (const bytes &code : codes) {
        const std::optional<bytes> character = forward_character(code);
        if (!character) continue;
        ++characters;
        const call_outcome canonical = back(*character);
        // The second forward step runs only on a successful result, since otherwise there is no
        // canonical code to convert.
        const std::optional<bytes> again =
            canonical.result == 0 ? forward_character(canonical.output) : std::nullopt;
        if (canonical.result != 0 || canonical.consumed != 2 || again != character) {
            if (++failures <= 20)
                ADD_FAILURE() << "Johab [" << hex_bytes(code) << "] -> UCS-2BE ["
                              << hex_bytes(*character) << "] -> " << describe(canonical)
                              << " -> UCS-2BE [" << (again ? hex_bytes(*again) : "none") << "]";
            continue;
        }
        // The code was already the canonical one. What remains has kept its character but changed
        // its code, and needs a reason from the list.
        if (canonical.output == code) continue;
        size_t kind = 0;
        // When no entry applies, kind ends at the size of the list, which the next test takes as
        // unexplained.
        while (kind < std::size(kNonCanonical) &&
               !kNonCanonical[kind].applies(code, canonical.output))
            ++kind;
        if (kind < std::size(kNonCanonical))
            ++moved[kind];
        else if (++failures <= 20)
            ADD_FAILURE() << "Johab [" << hex_bytes(code) << "] comes back as ["
                          << hex_bytes(canonical.output) << "], which no listed reason explains";
    }
    EXPECT_EQ(failures, 0u) << "of " << characters << " characters";
    // Without a lower bound, a forward module that rejected every code would pass with no
    // failures.
    EXPECT_GT(characters, 17000u);
    // 51 jamo of row 4, and the 16 consonants that are initials as well as finals.
    EXPECT_EQ(moved[0], 51u) << kNonCanonical[0].what;
    EXPECT_EQ(moved[1], 16u) << kNonCanonical[1].what;
}

TEST_F(ReverseRoundTripTest, WhatConvertsBackIsWhatTheForwardModuleProduces) {
    std::set<uint32_t> produced;
    for (unsigned c = 0; c <= 0xFFFF; ++c) {
        // Skips values that are neither a single byte below 80 nor a pair whose lead byte is at
        // least 80. So 0x41 is tried as 41, 0x8861 as 88 61, and 0x0141 not at all.
        if (c >= 0x80 && c < 0x8000) continue;
        const bytes code = c < 0x80 ? bytes{uint8_t(c)} : bytes{uint8_t(c >> 8), uint8_t(c)};
        if (const std::optional<bytes> character = forward_character(code))
            produced.insert(uint32_t((*character)[0]) << 8 | (*character)[1]);
    }
    std::set<uint32_t> one_way;
    for (const auto &s : johab_tables::kAdjustedSymbols) one_way.insert(s.euc_kr_value);
    // U+FF5E is an adjusted symbol's standard value that the forward module produces as well, so
    // it is no one-way value. Removing it leaves the nine checked at the end.
    one_way.erase(0xFF5E);  // the table's value of D9 3D: both ways

    size_t wrong = 0;
    for (uint32_t u = 0; u <= 0xFFFF; ++u) {
        const call_outcome c = back(ucs2be({u}));
        // Success with empty output does not count as a conversion: a byte-order mark is dropped
        // without an error.
        const bool converts = c.result == 0 && !c.output.empty();
        const bool expected = produced.count(u) || one_way.count(u);
        // The comparison works both ways, so a unit that converts without cause and one that
        // should convert but does not are both counted.
        if (converts != expected && ++wrong <= 20)
            ADD_FAILURE() << "U+" << std::hex << u << std::dec << ": " << describe(c)
                          << ", yet the forward module "
                          << (produced.count(u) ? "produces it" : "never produces it");
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(one_way.size(), 9u);
}

}  // namespace
}  // namespace proof
