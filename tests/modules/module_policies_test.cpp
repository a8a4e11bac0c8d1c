// Illegal-input policies through the module's entries: which flag wins, what
// each writes, and that an incomplete final character stops an ordinary call
// whatever the flags say.
#include <gtest/gtest.h>

#include "tests/modules/module_handle.h"

using namespace enginetest;

namespace {

using enginetest::PrintTo;

// Converts damaged two-byte text to UCS-2 through a module_handle and checks what the call reports
// and writes. A parameterized test opens a new handle for each table record, so no state passes
// between cases. Two plain tests keep one handle across two calls, with the caller offering unread
// bytes again. The last group sets via_iconvstr in the handle's state before converting, which
// turns an incomplete final byte from an EINVAL stop into illegal input that the policy flags can
// handle.
constexpr uint32_t DISCARD = ICV_ILLEGAL_DISCARD;
constexpr uint32_t REPLACE = ICV_ILLEGAL_REPLACE;
constexpr uint32_t HEX = ICV_ILLEGAL_REPLACE_HEX;

struct policy_case {
    const char *name;
    uint32_t flags;
    const char *input;
    // Counted in bytes: an output character takes two, and an escaped input byte becomes six
    // characters such as IL--D8, so it needs 12 bytes and an escaped pair 24.
    size_t room;
    size_t result;
    int error;
    // A failed call leaves the character that stopped it unread, so 41 88 gives 1.
    size_t consumed;
    bytes output;
};

// Several room cases sit one byte below a limit. With 25 bytes, 41 D4 A1 writes A in 2 and leaves
// 23, one short of the escaped pair's 24, so no part of the escape appears. With 13, D4 41 writes
// the 12-byte escape and stops at the A.
const policy_case policy_cases[] = {
    // D8 FF: a lead byte with an illegal trail; D4 A1: a code without a
    // character. Their second byte is not ASCII, so both bytes are illegal.
    {"IllegalTrailDiscarded", DISCARD, "D8 FF", 8, 0, 0, 2, {}},
    {"IllegalTrailReplaced", REPLACE, "D8 FF", 8, 0, 0, 2, ucs2("?")},
    {"IllegalTrailEscaped", HEX, "D8 FF", 32, 0, 0, 2, ucs2("IL--D8IL--FF")},
    {"IllegalTrailStops", 0, "D8 FF", 8, CALL_FAILED, EILSEQ, 0, {}},
    {"NoCharacterDiscarded", DISCARD, "D4 A1", 8, 0, 0, 2, {}},
    {"NoCharacterReplaced", REPLACE, "D4 A1", 8, 0, 0, 2, ucs2("?")},
    {"NoCharacterEscaped", HEX, "D4 A1", 24, 0, 0, 2, ucs2("IL--D4IL--A1")},
    {"NoCharacterStops", 0, "D4 A1", 8, CALL_FAILED, EILSEQ, 0, {}},
    // An ASCII second byte is a character of its own: the lead byte alone
    // is illegal.
    {"StrayLeadDiscarded", DISCARD, "D4 41", 8, 0, 0, 2, ucs2("A")},
    {"StrayLeadReplaced", REPLACE, "84 41", 8, 0, 0, 2, ucs2("?A")},
    {"StrayLeadEscaped", HEX, "E0 30", 32, 0, 0, 2, ucs2("IL--E00")},
    {"StrayLeadStops", 0, "D4 41", 8, CALL_FAILED, EILSEQ, 0, {}},
    {"StrayLeadAmidText", DISCARD, "61 62 D4 41 63 64", 16, 0, 0, 6, ucs2("abAcd")},
    {"StrayLeadBeforeLineBreakQuoteAndTag", REPLACE, "D4 0A D4 22 FF 3C", 16, 0, 0, 6,
     ucs2("?\n?\"?<")},
    {"IllegalTrailBeforeSpaceDiscarded", DISCARD, "D8 20 41", 8, 0, 0, 3, ucs2(" A")},
    {"IllegalTrailBeforeSpaceReplaced", REPLACE, "D8 20 41", 8, 0, 0, 3, ucs2("? A")},
    {"IllegalTrailBeforeSpaceEscaped", HEX, "D8 20 41", 32, 0, 0, 3, ucs2("IL--D8 A")},
    {"IllegalTrailBeforeSpaceStops", 0, "D8 20 41", 8, CALL_FAILED, EILSEQ, 0, {}},
    {"DiscardWinsOverReplace", DISCARD | REPLACE, "D4 A1", 8, 0, 0, 2, {}},
    {"DiscardWinsOverAll", DISCARD | REPLACE | HEX, "41 D8 FF 42", 32, 0, 0, 4, ucs2("AB")},
    {"ReplaceWinsOverEscape", REPLACE | HEX, "41 D8 FF 42", 32, 0, 0, 4, ucs2("A?B")},
    {"ReplacementIsNotIrreversible", REPLACE, "41 D8 FF 42", 32, 0, 0, 4, ucs2("A?B")},
    {"NonIdenticalBitsAreNoIllegalPolicy",
     ICV_NON_ID_DISCARD | ICV_NON_ID_REPLACE_HEX | ICV_NON_ID_TRANSLITERATE, "41 D4 41", 8,
     CALL_FAILED, EILSEQ, 1, ucs2("A")},
    {"ReplacementWithoutRoom", REPLACE, "D8 20", 1, CALL_FAILED, E2BIG, 0, {}},
    {"EscapeOneByteShort", HEX, "D4 A1", 23, CALL_FAILED, E2BIG, 0, {}},
    {"StrayLeadEscapeOneByteShort", HEX, "D4 41", 11, CALL_FAILED, E2BIG, 0, {}},
    {"StrayLeadEscapedWithoutRoomForWhatFollows", HEX, "D4 41", 13, CALL_FAILED, E2BIG, 1,
     ucs2("IL--D4")},
    {"EscapeAfterTextWithoutRoom", HEX, "41 D4 A1", 25, CALL_FAILED, E2BIG, 1, ucs2("A")},
    {"IncompleteFinalCharacterStopsDiscard", DISCARD, "41 88", 8, CALL_FAILED, EINVAL, 1,
     ucs2("A")},
    {"IncompleteFinalCharacterStopsReplace", REPLACE, "41 88", 8, CALL_FAILED, EINVAL, 1,
     ucs2("A")},
    {"IncompleteFinalCharacterStopsEscape", HEX, "41 88", 32, CALL_FAILED, EINVAL, 1, ucs2("A")},
};

class IllegalPolicy : public ::testing::TestWithParam<policy_case> {};

TEST_P(IllegalPolicy, FollowsTheFlagWord) {
    const policy_case &c = GetParam();
    module_handle h(c.flags);
    const call_result r = h.convert(hex(c.input), c.room);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.in_consumed, c.consumed);
    EXPECT_EQ(r.output, c.output);
    // Ties the reported room to the bytes written: one ? from a room of 8 must leave 6.
    EXPECT_EQ(r.out_left, c.room - c.output.size());
}

INSTANTIATE_TEST_SUITE_P(Module, IllegalPolicy, ::testing::ValuesIn(policy_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(IllegalPolicy, CharacterLeftForLackOfRoomIsReplacedByTheNextCall) {
    module_handle h(REPLACE);
    const bytes input = hex("D8 FF");
    const call_result first = h.convert(input, 1);
    EXPECT_EQ(first.error, E2BIG);
    EXPECT_EQ(first.in_consumed, 0u);
    // Nothing was consumed for lack of the two bytes ? takes, so the same input goes in again, now
    // with exactly enough room.
    const call_result second = h.convert(input, 2);
    EXPECT_EQ(second.result, 0u);
    EXPECT_EQ(second.output, ucs2("?"));
    EXPECT_EQ(second.in_consumed, 2u);
}

TEST(IllegalPolicy, IncompleteCharacterIsFinishedByTheNextCallUnderEveryPolicy) {
    for (const uint32_t flags : {DISCARD, REPLACE, HEX}) {
        module_handle h(flags);
        const call_result first = h.convert(hex("41 88"), 8);
        // A wrong first call ends the test, as the second depends on the stop before 88.
        ASSERT_EQ(first.error, EINVAL) << flags;
        // 88 is passed again with its trail byte, and the output must be the one syllable, with no
        // trace of the earlier 88.
        EXPECT_EQ(h.convert(hex("88 61"), 8).output, hex("AC 00")) << flags;
    }
}

// A handle marked as a one-shot conversion treats an incomplete final
// character as illegal input; _icv_iconvstr itself passes only two flag bits,
// so the other policies are reached through the handle's record.
struct final_character_case {
    const char *name;
    uint32_t flags;
    size_t result;
    int error;
    size_t consumed;
    bytes output;
};

// The rows share the input 41 88. Without a policy flag the one-shot mark changes nothing: the
// call still stops with EINVAL after 1 byte.
const final_character_case final_character_cases[] = {
    {"Discarded", DISCARD, 0, 0, 2, ucs2("A")},
    {"Replaced", REPLACE, 0, 0, 2, ucs2("A?")},
    {"EscapedRatherThanLost", HEX, 0, 0, 2, ucs2("AIL--88")},
    {"WithoutPolicyIncomplete", 0, CALL_FAILED, EINVAL, 1, ucs2("A")},
};

class OneShotFinalCharacter : public ::testing::TestWithParam<final_character_case> {};

TEST_P(OneShotFinalCharacter, IsIllegalInput) {
    const final_character_case &c = GetParam();
    module_handle h(c.flags);
    // Must be set before the conversion, which would otherwise stop at 88 with EINVAL whatever the
    // flags.
    h.state()->via_iconvstr = 1;
    const call_result r = h.convert(hex("41 88"), 32);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.in_consumed, c.consumed);
    EXPECT_EQ(r.output, c.output);
}

INSTANTIATE_TEST_SUITE_P(Module, OneShotFinalCharacter, ::testing::ValuesIn(final_character_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(OneShotFinalCharacter, EscapeWithoutRoomKeepsTheBytes) {
    module_handle h(HEX);
    h.state()->via_iconvstr = 1;
    // A takes 2 of the 13 bytes and leaves 11, one short of the 12 for IL--88, so the error is
    // E2BIG rather than EINVAL.
    const call_result r = h.convert(hex("41 88"), 13);
    EXPECT_EQ(r.error, E2BIG);
    EXPECT_EQ(r.in_consumed, 1u);
    EXPECT_EQ(r.output, ucs2("A"));
}

}  // namespace
