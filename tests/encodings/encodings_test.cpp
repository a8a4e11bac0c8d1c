// The two encodings through their descriptors, in process.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <vector>

#include "encodings/JOHAP92.h"
#include "encodings/encoding_common.h"
#include "descriptor_checks.h"
#include "generic_iconv/generic_iconv.h"

// Calls the function pointers of two encoding descriptors directly and checks each step of a
// conversion by itself: bytes to a code, a code to a scalar value, a scalar value back to a code,
// and a code to bytes. Readers and writers return a byte count and leave the reason for a refusal
// in the status of the conv_state they are given. The Johab tests get by with a zeroed state,
// while the UCS-2 reader and writer tests first set up its per-encoding data through init_udata.
// The last test covers a helper that packs bytes into a code.
extern "C" const encoding_desc johap92_desc;
extern "C" const encoding_desc ucs2be_desc;

namespace {

using descriptor_check::expect_reads;
using descriptor_check::read_case;

// Each row gives the input, the byte count returned, the status and the code. An illegal pair
// counts as one byte when its second byte is ASCII, so that byte can still be read as a character
// of its own: 0xD4 0x41 gives 1, while 0xD8 0x90 gives 2. A lone lead byte gives 0 with EINVAL, as
// more input could complete it.
TEST(Johap92Reader, ReadsOneCharacter) {
    const read_case cases[] = {
        {{0x41}, 1, 0, 0x41},
        {{0x00}, 1, 0, 0x00},
        {{0x7F, 0x88}, 1, 0, 0x7F},
        {{0x88, 0x61}, 2, 0, 0x8861},
        {{0x88, 0x41}, 2, 0, 0x8841},  // a lone jamo
        {{0xD9, 0x31}, 2, 0, 0xD931},  // a symbol, ASCII second byte
        {{0xE0, 0x31}, 2, 0, 0xE031},  // a Hanja, ASCII second byte
        {{0xD8, 0x31}, 2, 0, 0xD831},
        {{0xD8, 0xFE}, 2, 0, 0xD8FE},
        // A non-ASCII second byte reads as a pair; the converter decides.
        {{0xFF, 0xFF}, 2, 0, 0xFFFF},
        {{0x88, 0xFF}, 2, 0, 0x88FF},
        {{0xD4, 0xA1}, 2, 0, 0xD4A1},
        {{0xD9, 0xE6}, 2, 0, 0xD9E6},
        {{0xD3, 0xFF}, 2, 0, 0xD3FF},
        {{0x88}, 0, EINVAL, INC_NO_CHAR},
        // A pair that is no character with an ASCII second byte: the lead
        // byte alone is illegal.
        {{0xD4, 0x41}, 1, EILSEQ, INC_NO_CHAR},
        {{0x84, 0x41}, 1, EILSEQ, INC_NO_CHAR},  // all fills
        {{0xE0, 0x30}, 1, EILSEQ, INC_NO_CHAR},
        {{0x88, 0x00}, 1, EILSEQ, INC_NO_CHAR},
        {{0xDA, 0x7F}, 1, EILSEQ, INC_NO_CHAR},
        {{0xFF, 0x0A}, 1, EILSEQ, INC_NO_CHAR},
        // The user-defined area's trail check: one byte or two by the same rule.
        {{0xD8, 0x20}, 1, EILSEQ, INC_NO_CHAR},
        {{0xD8, 0x30}, 1, EILSEQ, INC_NO_CHAR},
        {{0xD8, 0x7F}, 1, EILSEQ, INC_NO_CHAR},
        {{0xD8, 0x90}, 2, EILSEQ, INC_NO_CHAR},
        {{0xD8, 0xFF}, 2, EILSEQ, INC_NO_CHAR},
    };
    for (const read_case &c : cases) expect_reads(johap92_desc, c);
}

// The scalar value of a Johab code, 0 where it has none.
uint32_t to_ucs4(inc_t inc) { return descriptor_check::to_ucs4(johap92_desc, inc, 0); }

// An expected value of 0 means that the code does not convert. The rows starting at 0xD831 follow
// the user-defined area across its gap in trail bytes: 0x31 to 0x7E are 78 places, so 0xD87E gives
// 0xF700 + 77 = 0xF74D and 0xD891 continues with 0xF74E.
TEST(Johap92ToUcs4, ConvertsEachArea) {
    const std::pair<inc_t, uint32_t> cases[] = {
        {0x41, 0x41},     {0x5C, 0x5C},     {0x8861, 0xAC00}, {0x8862, 0xAC01}, {0xD3BD, 0xD7A3},
        {0xD831, 0xF700}, {0xD87E, 0xF74D}, {0xD891, 0xF74E}, {0xD8FE, 0xF7BB}, {0xD931, 0x3000},
        {0xF9FE, 0x8A70}, {0xDAA1, 0x3131}, {0xD934, 0x30FB}, {0xD9E6, 0},      {0xD9E7, 0},
        {0xDF31, 0},      {0xD3FF, 0},      {0xD441, 0},      {0xFA31, 0},      {0xD830, 0},
        {0x8441, 0},      {0x8001, 0},      {0xD87F, 0},      {0xD890, 0},      {0xD8FF, 0},
        {0xD800, 0},
    };
    for (const auto &[inc, ucs4] : cases) EXPECT_EQ(to_ucs4(inc), ucs4) << std::hex << inc;
}

// Every code of the combination area: the syllables exactly once each, and the
// three families of lone jamo; nothing else converts.
TEST(Johap92ToUcs4, CombinationAreaHoldsSyllablesAndLoneJamo) {
    // Separate sets are needed because an initial and a final can share a value: 0xD041 and 0x845D
    // both give U+314E.
    std::set<uint32_t> syllables, initials, vowels, finals;
    size_t valid = 0;
    for (inc_t code = 0x8000; code <= 0xD3FE; ++code) {
        const uint32_t u = to_ucs4(code);
        if (u == 0) continue;
        ++valid;
        // Below the top bit, a code holds three five-bit fields for initial, vowel and final.
        // 0x8861 splits into 2, 3 and 1, which is U+AC00. The fill values are 1, 2 and 1, so a
        // lone jamo has fills in the other two fields: 0x8841 is 2, 2, 1 and 0x8461 is 1, 3, 1.
        const unsigned i = (code >> 10) & 31, m = (code >> 5) & 31, f = code & 31;
        if (u >= 0xAC00 && u <= 0xD7A3) {
            EXPECT_TRUE(syllables.insert(u).second) << std::hex << code;
        } else if (i != 1 && m == 2 && f == 1) {
            initials.insert(u);
        } else if (i == 1 && f == 1) {
            vowels.insert(u);
        } else {
            // What is left must be a lone final, with fills for both initial and vowel. Any other
            // combination that converts fails here.
            EXPECT_EQ(i, 1u);
            EXPECT_EQ(m, 2u);
            finals.insert(u);
        }
    }
    // The total counts codes and the sets count values. As 11172 + 19 + 21 + 27 = 11239, no jamo
    // can repeat within its family unnoticed.
    EXPECT_EQ(valid, 11239u);
    EXPECT_EQ(syllables.size(), 11172u);
    EXPECT_EQ(initials.size(), 19u);
    EXPECT_EQ(vowels.size(), 21u);
    // With 21 distinct values, these two ends leave no gap: 0x3163 - 0x314F + 1 = 21.
    EXPECT_EQ(*vowels.begin(), 0x314Fu);
    EXPECT_EQ(*vowels.rbegin(), 0x3163u);
    EXPECT_EQ(finals.size(), 27u);
    EXPECT_EQ(to_ucs4(0x8841), 0x3131u);
    EXPECT_EQ(to_ucs4(0x8461), 0x314Fu);
    EXPECT_EQ(to_ucs4(0x8444), 0x3133u);
    EXPECT_EQ(to_ucs4(0xD041), 0x314Eu);  // last initial consonant
    EXPECT_EQ(to_ucs4(0x845D), 0x314Eu);  // last final consonant
    // Every initial and every final consonant jamo is a compatibility jamo.
    for (uint32_t u : initials) EXPECT_TRUE(u >= 0x3131 && u <= 0x314E);
    for (uint32_t u : finals) EXPECT_TRUE(u >= 0x3131 && u <= 0x314E);
}

// Going back through to_ucs4 also proves that no two values share a code. ASSERT stops at the
// first mismatch instead of reporting thousands.
TEST(Johap92FromUcs4, SyllablesAndUserDefinedAreaRoundTrip) {
    for (uint32_t u = 0xAC00; u <= 0xD7A3; ++u) {
        inc_t inc = 0;
        ASSERT_EQ(johap92_desc.ucs4_to_inc(&inc, &u, 4), 4);
        ASSERT_EQ(to_ucs4(inc), u);
    }
    for (uint32_t u = 0xF700; u <= 0xF7BB; ++u) {
        inc_t inc = 0;
        ASSERT_EQ(johap92_desc.ucs4_to_inc(&inc, &u, 4), 4);
        ASSERT_EQ(to_ucs4(inc), u);
    }
    // U+3000, U+4F3D and U+3131 do have Johab codes in the other direction, yet this entry must
    // return 0 for them. 0xF7BC is the first value past the user-defined area.
    for (const uint32_t u : {0xF7BCu, 0xF8FFu, 0x3000u, 0x4F3Du, 0x3131u, 0x10000u}) {
        inc_t inc = 0;
        EXPECT_EQ(johap92_desc.ucs4_to_inc(&inc, &u, 4), 0) << std::hex << u;
    }
}

TEST(Johap92Writer, WritesOneOrTwoBytes) {
    conv_state st{};
    unsigned char out[4] = {};
    EXPECT_EQ(johap92_desc.output_char(&st, 0x41, out, 4), 1);
    EXPECT_EQ(out[0], 0x41);
    EXPECT_EQ(johap92_desc.output_char(&st, 0x8861, out, 4), 2);
    EXPECT_EQ(out[0], 0x88);
    EXPECT_EQ(out[1], 0x61);
    // The marker shows that a two-byte code refused for lack of room leaves no lead byte behind.
    out[0] = 0xA5;
    EXPECT_EQ(johap92_desc.output_char(&st, 0x8861, out, 1), 0);
    EXPECT_EQ(st.status, E2BIG);
    EXPECT_EQ(out[0], 0xA5);
}

// The rejected codes are the direct neighbours of the three digit ranges, plus two large ones.
// 0x130 would pass as the digit 0 if the code were cut to its low byte.
TEST(HexDigits, OnlyAsciiHexDigitsHaveValues) {
    for (const encoding_desc *d : {&johap92_desc, &ucs2be_desc}) {
        for (inc_t code : {0x2Fu, 0x3Au, 0x40u, 0x47u, 0x60u, 0x67u, 0xFFFFFFFFu, 0x130u})
            EXPECT_EQ(d->hex_to_int(code), -1) << std::hex << code;
        EXPECT_EQ(d->hex_to_int(0x30), 0);
        EXPECT_EQ(d->hex_to_int(0x39), 9);
        EXPECT_EQ(d->hex_to_int(0x41), 10);
        EXPECT_EQ(d->hex_to_int(0x61), 10);
        EXPECT_EQ(d->hex_to_int(0x66), 15);
    }
}

// Owns the data that init_udata sets up for both directions and releases it with free. The
// constructor uses EXPECT because the ASSERT macros return from the function, which a constructor
// does not allow.
struct ucs2_handle {
    conv_state st{};
    ucs2_handle() {
        EXPECT_EQ(ucs2be_desc.init_udata(&st.from_enc_udata), 1);
        EXPECT_EQ(ucs2be_desc.init_udata(&st.to_enc_udata), 1);
    }
    ~ucs2_handle() {
        free(st.from_enc_udata);
        free(st.to_enc_udata);
    }
};

// A byte order mark is consumed without giving a character: two bytes, status 0 and INC_NO_CHAR.
// Only the status tells it from a rejected unit such as 0xFFFE.
TEST(Ucs2Reader, SkipsByteOrderMarksAndRejectsNonCharacters) {
    const read_case cases[] = {
        {{0x00, 0x41}, 2, 0, 0x41},
        {{0xFE, 0xFF}, 2, 0, INC_NO_CHAR},
        {{0xFF, 0xFD}, 2, 0, 0xFFFD},
        {{0xFF, 0xFE}, 2, EILSEQ, INC_NO_CHAR},
        {{0xFF, 0xFF}, 2, EILSEQ, INC_NO_CHAR},
        {{0xD8, 0x00}, 2, EILSEQ, INC_NO_CHAR},
        {{0xDF, 0xFF}, 2, EILSEQ, INC_NO_CHAR},
        {{0x41}, 0, EINVAL, INC_NO_CHAR},
    };
    for (const read_case &c : cases) {
        // expect_reads copies the state but not the data behind its pointers, so a new handle for
        // each case keeps one read from affecting the next.
        const ucs2_handle h;
        expect_reads(ucs2be_desc, c, h.st);
    }
}

TEST(Ucs2Writer, WritesBigEndianWithoutByteOrderMark) {
    ucs2_handle h;
    unsigned char out[2] = {0xEE, 0xEE};
    EXPECT_EQ(ucs2be_desc.output_char(&h.st, 0x41, out, 1), 0);
    EXPECT_EQ(h.st.status, E2BIG);
    EXPECT_EQ(out[0], 0xEE);
    // Clears the E2BIG left by the refused write before the state is used again.
    h.st.status = 0;
    EXPECT_EQ(ucs2be_desc.output_char(&h.st, 0xAC00, out, 2), 2);
    EXPECT_EQ(out[0], 0xAC);
    EXPECT_EQ(out[1], 0x00);
    // A reset re-initialises the state; the next write is again plain big-endian.
    EXPECT_EQ(ucs2be_desc.init_udata(&h.st.to_enc_udata), 1);
    EXPECT_EQ(ucs2be_desc.output_char(&h.st, 0x0041, out, 2), 2);
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0x41);
}

// The rows sit on both sides of each limit: 0xD7FF and 0xE000 enclose the surrogates, and 0xFFFD
// is the last value accepted.
TEST(Ucs2FromUcs4, AcceptsTheBmpWithoutSurrogatesAndNonCharacters) {
    const std::pair<uint32_t, int> cases[] = {
        {0x0000, 4}, {0xFFFD, 4}, {0xD7FF, 4}, {0xE000, 4},  {0xFFFE, 0},
        {0xFFFF, 0}, {0xD800, 0}, {0xDFFF, 0}, {0x10000, 0},
    };
    for (const auto &[u, result] : cases) {
        inc_t inc = 0xDEAD;
        EXPECT_EQ(ucs2be_desc.ucs4_to_inc(&inc, &u, 4), result) << std::hex << u;
        if (result) {
            EXPECT_EQ(inc, u);
        }
    }
}

TEST(Ucs2FromUcs4, ConvertsTheFirstValueOfALongerText) {
    const uint32_t text[2] = {0x41, 0x42};
    inc_t inc = 0;
    // The length is in bytes, so 8 are offered and the result 4 means that one value was taken.
    EXPECT_EQ(ucs2be_desc.ucs4_to_inc(&inc, text, sizeof text), 4);
    EXPECT_EQ(inc, 0x41u);
}

TEST(Ucs2ToUcs4, RejectsTheNoCharacterMarker) {
    uint32_t u = 0;
    size_t len = 0;
    EXPECT_EQ(ucs2be_desc.inc_to_ucs4(&u, &len, 0x41), 4);
    EXPECT_EQ(u, 0x41u);
    EXPECT_LE(ucs2be_desc.inc_to_ucs4(&u, &len, INC_NO_CHAR), 0);
}

using SharedHelpersDeathTest = ::testing::Test;

// The first byte becomes the highest, and four bytes already fill 32 bits. EXPECT_DEATH runs the
// call in a child process and matches the pattern against its error output.
TEST_F(SharedHelpersDeathTest, MultiByteCodeTakesAtMostFourBytes) {
    const unsigned char bytes[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(mb_to_inc(bytes, 2), 0x0102u);
    EXPECT_EQ(mb_to_inc(bytes, 4), 0x01020304u);
    EXPECT_DEATH(mb_to_inc(bytes, 5), "len <= 4");
}

}  // namespace
