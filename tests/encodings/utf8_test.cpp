// The UTF-8 encoding through its descriptor, in process.
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "encodings/UTF-8.h"
#include "descriptor_checks.h"
#include "generic_iconv/generic_iconv.h"

extern "C" const encoding_desc utf8_desc;

namespace {

using descriptor_check::read_case;

read_case read_one(const std::vector<unsigned char> &input) {
    return descriptor_check::read_one(utf8_desc, input);
}
void expect_reads(const read_case &expected) {
    descriptor_check::expect_reads(utf8_desc, expected);
}

TEST(Utf8Reader, ReadsWellFormedSequencesAsTheirBytes) {
    const read_case cases[] = {
        {{0x00}, 1, 0, 0x00},
        {{0x41, 0x80}, 1, 0, 0x41},
        {{0x7F}, 1, 0, 0x7F},
        {{0xC2, 0x80}, 2, 0, 0xC280},
        {{0xC3, 0xA9, 0x41}, 2, 0, 0xC3A9},
        {{0xDF, 0xBF}, 2, 0, 0xDFBF},
        {{0xE0, 0xA0, 0x80}, 3, 0, 0xE0A080},
        {{0xEA, 0xB0, 0x80}, 3, 0, 0xEAB080},
        {{0xED, 0x9F, 0xBF}, 3, 0, 0xED9FBF},  // U+D7FF, just below the surrogates
        {{0xEE, 0x80, 0x80}, 3, 0, 0xEE8080},  // U+E000, just above them
        {{0xEF, 0xBF, 0xBF}, 3, 0, 0xEFBFBF},  // U+FFFF is a scalar value
        {{0xF0, 0x90, 0x80, 0x80}, 4, 0, 0xF0908080},
        {{0xF0, 0x9F, 0x98, 0x80}, 4, 0, 0xF09F9880},
        {{0xF4, 0x8F, 0xBF, 0xBF}, 4, 0, 0xF48FBFBF},  // U+10FFFF
    };
    for (const read_case &c : cases) expect_reads(c);
}

// An ill-formed sequence is as long as its maximal subpart: the longest
// start of a well-formed sequence, at least one byte.
TEST(Utf8Reader, IllegalSequencesAreTheirMaximalSubparts) {
    const read_case cases[] = {
        {{0x80}, 1, EILSEQ, INC_NO_CHAR},
        {{0xBF, 0x80}, 1, EILSEQ, INC_NO_CHAR},
        {{0xC0, 0xAF}, 1, EILSEQ, INC_NO_CHAR},  // overlong
        {{0xC1, 0xBF}, 1, EILSEQ, INC_NO_CHAR},
        {{0xC2, 0x41}, 1, EILSEQ, INC_NO_CHAR},
        {{0xC2, 0xC2}, 1, EILSEQ, INC_NO_CHAR},
        {{0xE0, 0x80, 0x41}, 1, EILSEQ, INC_NO_CHAR},  // overlong
        {{0xE0, 0x9F, 0xBF}, 1, EILSEQ, INC_NO_CHAR},
        {{0xE0, 0xA0, 0x41}, 2, EILSEQ, INC_NO_CHAR},
        {{0xED, 0xA0, 0x80}, 1, EILSEQ, INC_NO_CHAR},  // a surrogate
        {{0xED, 0xBF, 0xBF}, 1, EILSEQ, INC_NO_CHAR},
        {{0xE1, 0x80, 0xC0}, 2, EILSEQ, INC_NO_CHAR},
        {{0xF0, 0x8F, 0xBF, 0xBF}, 1, EILSEQ, INC_NO_CHAR},  // overlong
        {{0xF0, 0x9F, 0x98, 0x41}, 3, EILSEQ, INC_NO_CHAR},
        {{0xF0, 0x9F, 0x41}, 2, EILSEQ, INC_NO_CHAR},
        {{0xF4, 0x90, 0x80, 0x80}, 1, EILSEQ, INC_NO_CHAR},  // past U+10FFFF
        {{0xF5, 0x80, 0x80, 0x80}, 1, EILSEQ, INC_NO_CHAR},
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, 1, EILSEQ, INC_NO_CHAR},
        {{0xFE}, 1, EILSEQ, INC_NO_CHAR},
        {{0xFF}, 1, EILSEQ, INC_NO_CHAR},
        // Cut short at the end of the input, but already ill-formed.
        {{0xE0, 0x80}, 1, EILSEQ, INC_NO_CHAR},
        {{0xED, 0xA0}, 1, EILSEQ, INC_NO_CHAR},
        {{0xF4, 0x90}, 1, EILSEQ, INC_NO_CHAR},
        {{0xF0, 0x80}, 1, EILSEQ, INC_NO_CHAR},
    };
    for (const read_case &c : cases) expect_reads(c);
}

TEST(Utf8Reader, InputEndingInsideAPossibleSequenceIsIncomplete) {
    const std::vector<std::vector<unsigned char>> inputs = {
        {0xC2},       {0xDF}, {0xE0},       {0xE0, 0xA0},       {0xED, 0x9F},
        {0xEF, 0xBB}, {0xF0}, {0xF0, 0x90}, {0xF0, 0x9F, 0x98}, {0xF4, 0x8F, 0xBF},
        {0xF3, 0xBF}};
    for (const auto &input : inputs) expect_reads({input, 0, EINVAL, INC_NO_CHAR});
}

TEST(Utf8Reader, ByteOrderMarkIsNoCharacterWhereverItStands) {
    expect_reads({{0xEF, 0xBB, 0xBF}, 3, 0, INC_NO_CHAR});
    expect_reads({{0xEF, 0xBB, 0xBF, 0x41}, 3, 0, INC_NO_CHAR});
    // U+FFFE, the mark's swapped form, is a scalar value and so a character.
    expect_reads({{0xEF, 0xBF, 0xBE}, 3, 0, 0xEFBFBE});
}

// The scalar value of a code, 0xDEADBEEF where it has none.
uint32_t to_ucs4(inc_t inc) { return descriptor_check::to_ucs4(utf8_desc, inc, 0xDEADBEEF); }

TEST(Utf8ToUcs4, ConvertsWellFormedCodesOnly) {
    const std::pair<inc_t, uint32_t> cases[] = {
        {0x00, 0x00},
        {0x41, 0x41},
        {0xC3A9, 0xE9},
        {0xEAB080, 0xAC00},
        {0xEFBBBF, 0xFEFF},
        {0xF09F9880, 0x1F600},
        {0xF48FBFBF, 0x10FFFF},
        {0x80, 0xDEADBEEF},
        {0xC0AF, 0xDEADBEEF},
        {0xC341, 0xDEADBEEF},
        {0xEDA080, 0xDEADBEEF},
        {0xE080BF, 0xDEADBEEF},
        {0xF4908080, 0xDEADBEEF},
        {0xF8888080, 0xDEADBEEF},
        {0xC3A941, 0xDEADBEEF},  // a character and one more byte
        {INC_NO_CHAR, 0xDEADBEEF},
    };
    for (const auto &[inc, ucs4] : cases) EXPECT_EQ(to_ucs4(inc), ucs4) << std::hex << inc;
}

// Every scalar value converts to its sequence and back; the surrogates and
// everything past U+10FFFF are not identical.
TEST(Utf8FromUcs4, EveryScalarValueRoundTrips) {
    for (uint32_t u = 0; u <= 0x110000; ++u) {
        inc_t inc = 0xDEADBEEF;
        const int result = utf8_desc.ucs4_to_inc(&inc, &u, 4);
        if (u >= 0xD800 && u <= 0xDFFF) {
            ASSERT_EQ(result, 0) << std::hex << u;
            continue;
        }
        if (u > 0x10FFFF) {
            ASSERT_EQ(result, 0) << std::hex << u;
            break;
        }
        ASSERT_EQ(result, 4) << std::hex << u;
        ASSERT_EQ(to_ucs4(inc), u) << std::hex << u;
        ASSERT_EQ(utf8::inc_length(inc), utf8::encoded_length(u)) << std::hex << u;
    }
    for (const uint32_t u : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x200000u}) {
        inc_t inc = 0;
        EXPECT_EQ(utf8_desc.ucs4_to_inc(&inc, &u, 4), 0) << std::hex << u;
    }
}

TEST(Utf8Writer, WritesOneToFourBytesAllOrNothing) {
    const std::pair<inc_t, std::vector<unsigned char>> cases[] = {
        {0x00, {0x00}},
        {0x41, {0x41}},
        {0xC3A9, {0xC3, 0xA9}},
        {0xEAB080, {0xEA, 0xB0, 0x80}},
        {0xF09F9880, {0xF0, 0x9F, 0x98, 0x80}},
    };
    for (const auto &[inc, bytes] : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        conv_state st{};
        std::vector<unsigned char> out(bytes.size(), 0xA5);
        EXPECT_EQ(utf8_desc.output_char(&st, inc, out.data(), bytes.size() - 1), 0);
        EXPECT_EQ(st.status, E2BIG);
        EXPECT_EQ(out, std::vector<unsigned char>(bytes.size(), 0xA5));
        st.status = 0;
        EXPECT_EQ(utf8_desc.output_char(&st, inc, out.data(), bytes.size()),
                  static_cast<int>(bytes.size()));
        EXPECT_EQ(st.status, 0);
        EXPECT_EQ(out, bytes);
    }
}

TEST(Utf8Descriptor, EscapesAndReplacementAreAscii) {
    EXPECT_EQ(utf8_desc.init_udata, nullptr);
    EXPECT_EQ(utf8_desc.output_reset, nullptr);
    EXPECT_EQ(utf8_desc.hex_to_int(0x41), 10);
    EXPECT_EQ(utf8_desc.hex_to_int(0x66), 15);
    EXPECT_EQ(utf8_desc.hex_to_int(0x47), -1);
    EXPECT_EQ(utf8_desc.hex_to_int(0xC3A9), -1);
    // Each prefix character is read back as the code the prefix holds.
    for (const inc_t *prefix : {utf8_desc.non_id_prefix, utf8_desc.illegal_prefix}) {
        for (int i = 0; i < 4; ++i) {
            const unsigned char byte = static_cast<unsigned char>(prefix[i]);
            EXPECT_EQ(read_one({byte}).inc, prefix[i]);
            inc_t inc = 0;
            EXPECT_EQ(utf8_desc.ucs4_to_inc(&inc, &prefix[i], 4), 4);
            EXPECT_EQ(inc, prefix[i]);
        }
    }
    ASSERT_EQ(utf8_desc.non_id_chars_len, 4u);
    EXPECT_EQ(utf8_desc.non_id_chars[0], 0x3Fu);
}

}  // namespace
