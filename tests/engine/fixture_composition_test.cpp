// Composition item tables on handles opened through the engine: matching,
// composing runs of input codes into key codes (comp_expand 0), codes waiting
// in comp_buf across calls, and expanding key codes on output (comp_expand 1).
// The UCS-4 fixture target writes each code as four big-endian bytes, so key
// codes that reach the writer show as FF FF 00 0n.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "tests/engine/engine_handle.h"
#include "tests/engine/fixture_encodings.h"

using namespace enginetest;
using namespace fixture;

namespace {

using enginetest::PrintTo;

// The fixture pair carries these keys through UCS-4 as U+E000 and U+E001, and the target turns
// them back into keys.
constexpr inc_t P = 0xFFFF0000;
constexpr inc_t Q = 0xFFFF0001;

// Each code takes four bytes, high byte first, so P gives FF FF 00 00. The room sizes 3, 4, 7 and
// 11 below count against this.
bytes codes(std::initializer_list<inc_t> values) {
    bytes b;
    for (inc_t v : values)
        for (int k = 3; k >= 0; --k) b.push_back(static_cast<unsigned char>(v >> (8 * k)));
    return b;
}

using table = std::vector<comp_item>;

const table AB_IS_P = {{{0x41, 0x42}, 2, P}};
// This table and the next hold the same items in opposite orders. The first item that fits wins,
// whether it fits whole or as a beginning.
const table AB_IS_P_THEN_A_IS_Q = {{{0x41, 0x42}, 2, P}, {{0x41}, 1, Q}};
const table A_IS_Q_THEN_AB_IS_P = {{{0x41}, 1, Q}, {{0x41, 0x42}, 2, P}};
const table ABC_IS_P_AND_B_IS_Q = {{{0x41, 0x42, 0x43}, 3, P}, {{0x42}, 1, Q}};
// This key lies above the 256 keys that two_byte_to_ucs4 maps, so the composed code has no
// character and is handled as illegal input.
const table AC_HAS_NO_CHARACTER = {{{0x41, 0x43}, 2, 0xFFFF1234}};
// seq_len beyond the four codes an item holds: never matched whole.
const table A_THEN_TWO_BYTE_CODE_IS_P = {{{0x41, 0x8048}, 2, P}};
const table OVERLONG_ITEM = {{{0x41, 0x42, 0x43, 0x44}, 5, P}};

// ---- compose_match ----

struct match_case {
    const char *name;
    const table *items;
    std::vector<inc_t> read;
    // 1 for a whole match, 0 when the codes are a proper beginning of the item that fits, -1 when
    // none fits.
    int result;
    inc_t key;  // stored only for a whole match
};

// With AB before A, reading 41 gives 0: AB fits as a beginning, so the whole A after it is not
// reached. With A first, the same 41 gives 1 and Q, while 41 42 passes over A and finds AB.
const match_case match_cases[] = {
    {"ProperBeginning", &AB_IS_P, {0x41}, 0, 0},
    {"WholeSequence", &AB_IS_P, {0x41, 0x42}, 1, P},
    {"Diverges", &AB_IS_P, {0x41, 0x43}, -1, 0},
    {"FirstCodeFitsNothing", &AB_IS_P, {0x42}, -1, 0},
    {"LongerThanEveryItem", &AB_IS_P, {0x41, 0x42, 0x43}, -1, 0},
    {"EarlierLongerItemHidesLaterWholeOne", &AB_IS_P_THEN_A_IS_Q, {0x41}, 0, 0},
    {"EarlierWholeItemWins", &A_IS_Q_THEN_AB_IS_P, {0x41}, 1, Q},
    {"ShorterItemsDoNotFit", &A_IS_Q_THEN_AB_IS_P, {0x41, 0x42}, 1, P},
    {"LaterItemFits", &ABC_IS_P_AND_B_IS_Q, {0x42}, 1, Q},
};

class ComposeMatch : public ::testing::TestWithParam<match_case> {};

TEST_P(ComposeMatch, TakesTheFirstItemThatFits) {
    const match_case &c = GetParam();
    // No item has this key, so the last check shows that key is left alone for results 0 and -1.
    inc_t key = 0xABCD;
    EXPECT_EQ(compose_match(c.read.data(), c.read.size(), c.items->data(), c.items->size(), &key),
              c.result);
    EXPECT_EQ(key, c.result == 1 ? c.key : 0xABCD);
}

INSTANTIATE_TEST_SUITE_P(Fixture, ComposeMatch, ::testing::ValuesIn(match_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- composition on input ----

handle_setup composing(const table &items, uint32_t flags = 0) {
    return {.flags = flags,
            .comp_expand = 0,
            .comp_items = items.data(),
            .comp_item_count = items.size()};
}

struct compose_case {
    const char *name;
    const table *items;
    const char *input;
    uint32_t flags;
    bytes output;
    size_t waiting;  // codes left in comp_buf
    // A split point whose output differs (0: none): an escape of a key shows
    // only the bytes of the call that completed it, and carried codes are
    // written as they are, not composed again.
    size_t split_that_differs = 0;
};

// In RepeatedStart the second 41 breaks AB, so the first is written alone and reading resumes at
// the second, which with 42 gives P. In LaterItemAfterDivergence 44 breaks ABC; 41 is written, 42
// is read again and gives Q. Split after two bytes, that row writes 41 42 44 instead, hence its 2.
const compose_case compose_cases[] = {
    {"SequenceBecomesTheKey", &AB_IS_P, "41 42 43", 0, codes({P, 0x43}), 0},
    {"DivergingCodesAreReadAgain", &AB_IS_P, "41 43", 0, codes({0x41, 0x43}), 0},
    {"RepeatedStart", &AB_IS_P, "41 41 42", 0, codes({0x41, P}), 0},
    {"EndingInAProperBeginningWaits", &AB_IS_P, "43 41", 0, codes({0x43}), 1},
    {"EarlierLongerItemWins", &AB_IS_P_THEN_A_IS_Q, "41 43", 0, codes({0x41, 0x43}), 0},
    {"LongerItemMatched", &AB_IS_P_THEN_A_IS_Q, "41 42", 0, codes({P}), 0},
    {"EarlierShortItemWins", &A_IS_Q_THEN_AB_IS_P, "41 42", 0, codes({Q, 0x42}), 0},
    {"LaterItemAfterDivergence", &ABC_IS_P_AND_B_IS_Q, "41 42 44", 0, codes({0x41, Q, 0x44}), 0, 2},
    {"KeyWithoutCharacterIsIllegal", &AC_HAS_NO_CHARACTER, "41 43", ICV_ILLEGAL_REPLACE,
     codes({0x3F}), 0},
    {"EscapeCoversEveryComposedByte", &AC_HAS_NO_CHARACTER, "41 43", ICV_ILLEGAL_REPLACE_HEX,
     codes({'I', 'L', '-', '-', '4', '1', 'I', 'L', '-', '-', '4', '3'}), 0, 1},
    {"NoCharacterByteEndsTheAttempt", &AB_IS_P, "41 FF 42", 0, codes({0x41, 0x42}), 0},
    {"LaterIllegalReadLeavesNothingBehind", &AB_IS_P, "41 F0 42", ICV_ILLEGAL_REPLACE,
     codes({0x41, 0x3F, 0x42}), 0},
    {"LaterIllegalReadTakingTheRest", &AB_IS_P, "41 80 20", ICV_ILLEGAL_REPLACE_HEX,
     codes({0x41, 'I', 'L', '-', '-', '8', '0', 'I', 'L', '-', '-', '2', '0'}), 0},
    {"ItemsHoldCodesNotCharacters", &AB_IS_P, "80 48 42 41 42", 0, codes({0x41, 0x42, P}), 0},
    // Cut inside the two-byte code, the call stops before the attempt and the
    // next one composes it whole.
    {"IncompleteCodeInsideAnAttempt", &A_THEN_TWO_BYTE_CODE_IS_P, "41 80 48 43", 0,
     codes({P, 0x43}), 0},
    {"OverlongItemNeverOverfillsTheBuffer", &OVERLONG_ITEM, "41 42 43 44 45", 0,
     codes({0x41, 0x42, 0x43, 0x44, 0x45}), 0},
};

class Composition : public ::testing::TestWithParam<compose_case> {};

TEST_P(Composition, ReadsRunsOfCodesAsOneCharacter) {
    const compose_case &c = GetParam();
    engine_handle h(&two_byte_source, &ucs4_target, composing(*c.items, c.flags));
    const bytes input = hex(c.input);
    const call_result r = h.convert(input, 256);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.error, 0);
    // Waiting codes count as consumed although they are not yet written: 43 41 takes two bytes,
    // writes one code and leaves one in comp_buf.
    EXPECT_EQ(r.in_consumed, input.size());
    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(h->comp_buf_len, c.waiting);
}

// The output must not depend on where the caller's buffers end.
TEST_P(Composition, SplitAnywhereGivesTheOneCallOutput) {
    const compose_case &c = GetParam();
    const bytes input = hex(c.input);
    for (size_t split = 1; split < input.size(); ++split) {
        if (split == c.split_that_differs) continue;
        // A new handle for each split, because codes waiting in comp_buf would otherwise carry
        // over into the next round.
        engine_handle h(&two_byte_source, &ucs4_target, composing(*c.items, c.flags));
        const call_result first = h.convert(bytes(input.begin(), input.begin() + split), 256);
        bytes output = first.output;
        size_t done = first.in_consumed;
        // A cut inside a two-byte code leaves that code unread. With 80 48 42 41 42 split after
        // one byte, done is 0 and the second call gets the whole input. A cut between codes
        // succeeds, even with a beginning left waiting.
        if (first.result == CALL_FAILED) {
            ASSERT_EQ(first.error, EINVAL) << "split " << split;  // a two-byte code cut in two
        }
        const call_result second = h.convert(bytes(input.begin() + done, input.end()), 256);
        ASSERT_EQ(second.result, 0u) << "split " << split;
        output = output + second.output;
        EXPECT_EQ(output, c.output) << "split " << split;
        EXPECT_EQ(h->comp_buf_len, c.waiting) << "split " << split;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixture, Composition, ::testing::ValuesIn(compose_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The first call has already consumed 41, so when 43 completes the key, the escape shows the
// second call's byte alone: IL--43, where a single call gives IL--41IL--43.
TEST(Composition, EscapeOfAKeyCompletedByALaterCallShowsThatCallsBytes) {
    engine_handle h(&two_byte_source, &ucs4_target,
                    composing(AC_HAS_NO_CHARACTER, ICV_ILLEGAL_REPLACE_HEX));
    EXPECT_TRUE(h.convert(hex("41"), 64).output.empty());
    EXPECT_EQ(h.convert(hex("43"), 64).output, codes({'I', 'L', '-', '-', '4', '3'}));
}

// 41 42 waits as the beginning of ABC and 44 breaks it. Within one call 42 would become Q, but its
// byte belongs to an earlier call, so it is written unchanged.
TEST(Composition, CarriedCodesAreWrittenAsTheyAreNotComposedAgain) {
    engine_handle h(&two_byte_source, &ucs4_target, composing(ABC_IS_P_AND_B_IS_Q));
    EXPECT_TRUE(h.convert(hex("41 42"), 64).output.empty());
    EXPECT_EQ(h->comp_buf_len, 2u);
    EXPECT_EQ(h.convert(hex("44"), 64).output, codes({0x41, 0x42, 0x44}));
}

// Here 41 alone is carried and 42 belongs to the current input, so after 44 breaks the run, 42 can
// be read again and becomes Q.
TEST(Composition, CodesAfterCarriedOnesComposeAmongThemselves) {
    engine_handle h(&two_byte_source, &ucs4_target, composing(ABC_IS_P_AND_B_IS_Q));
    EXPECT_TRUE(h.convert(hex("41"), 64).output.empty());
    EXPECT_EQ(h.convert(hex("42 44"), 64).output, codes({0x41, Q, 0x44}));
}

TEST(Composition, WaitingCodeCompletedByTheNextCall) {
    engine_handle h(&two_byte_source, &ucs4_target, composing(AB_IS_P));
    const call_result first = h.convert(hex("41"), 16);
    EXPECT_EQ(first.result, 0u);
    EXPECT_EQ(first.in_consumed, 1u);
    EXPECT_TRUE(first.output.empty());
    ASSERT_EQ(h->comp_buf_len, 1u);
    EXPECT_EQ(h->comp_buf[0], 0x41u);
    const call_result second = h.convert(hex("42 43"), 16);
    EXPECT_EQ(second.output, codes({P, 0x43}));
    EXPECT_EQ(second.in_consumed, 2u);
}

TEST(Composition, WaitingCodeWrittenByAResetWithOutput) {
    engine_handle h(&two_byte_source, &ucs4_target, composing(AB_IS_P));
    EXPECT_TRUE(h.convert(hex("41"), 16).output.empty());
    // One byte short of a code. The failed reset must keep the code in comp_buf, or the retry with
    // enough room would lose it.
    const call_result short_of_room = h.reset(3);
    EXPECT_EQ(short_of_room.result, CALL_FAILED);
    EXPECT_EQ(short_of_room.error, E2BIG);
    EXPECT_TRUE(short_of_room.output.empty());
    EXPECT_EQ(h->comp_buf_len, 1u);
    const call_result r = h.reset(4);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.output, codes({0x41}));
    EXPECT_EQ(h->comp_buf_len, 0u);
}

// With no output buffer there is nowhere to write the code, so it stays and the next 42 can still
// complete P.
TEST(Composition, WaitingCodeKeptByAResetWithoutOutput) {
    engine_handle h(&two_byte_source, &ucs4_target, composing(AB_IS_P));
    EXPECT_TRUE(h.convert(hex("41"), 16).output.empty());
    EXPECT_EQ(h.reset_without_output(), 0u);
    EXPECT_EQ(h->comp_buf_len, 1u);
    EXPECT_EQ(h.convert(hex("42"), 16).output, codes({P}));
}

// 43 cannot continue the carried 41, so 41 goes out first to keep the order. The 41 42 after it
// composes as usual.
TEST(Composition, CarriedCodesThatFitNoItemAreWrittenFirst) {
    engine_handle h(&two_byte_source, &ucs4_target, composing(AB_IS_P));
    EXPECT_TRUE(h.convert(hex("41"), 16).output.empty());
    const call_result r = h.convert(hex("43 41 42"), 64);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.output, codes({0x41, 0x43, P}));
    EXPECT_EQ(h->comp_buf_len, 0u);
}

// The carried 41 must go out before 43 and needs four bytes. With three, the call takes no input
// and keeps the code, so the same 43 can be passed again.
TEST(Composition, CarriedCodesWaitWhenTheyDoNotFit) {
    engine_handle h(&two_byte_source, &ucs4_target, composing(AB_IS_P));
    EXPECT_TRUE(h.convert(hex("41"), 16).output.empty());
    const call_result short_of_room = h.convert(hex("43"), 3);
    EXPECT_EQ(short_of_room.result, CALL_FAILED);
    EXPECT_EQ(short_of_room.error, E2BIG);
    EXPECT_EQ(short_of_room.in_consumed, 0u);
    EXPECT_TRUE(short_of_room.output.empty());
    EXPECT_EQ(h->comp_buf_len, 1u);
    EXPECT_EQ(h.convert(hex("43"), 16).output, codes({0x41, 0x43}));
}

// Four bytes hold the carried 41 but not 43, so the call fails after writing something. The code
// must leave comp_buf at that point; if it stayed, the retry would write 41 twice.
TEST(Composition, CarriedCodesWrittenOnceWhenOnlyTheyFit) {
    engine_handle h(&two_byte_source, &ucs4_target, composing(AB_IS_P));
    EXPECT_TRUE(h.convert(hex("41"), 16).output.empty());
    const call_result r = h.convert(hex("43"), 4);
    EXPECT_EQ(r.error, E2BIG);
    EXPECT_EQ(r.output, codes({0x41}));
    EXPECT_EQ(r.in_consumed, 0u);
    EXPECT_EQ(h->comp_buf_len, 0u);
    EXPECT_EQ(h.convert(hex("43"), 16).output, codes({0x43}));
    EXPECT_TRUE(h.reset(16).output.empty());
}

// The attempt to continue 41 meets the illegal F0, so 41 is written and the input stops at F0. If
// 41 also stayed in comp_buf, the 42 passed next would complete P.
TEST(Composition, IllegalReadAfterABeginningIsNotReadTwice) {
    engine_handle h(&two_byte_source, &ucs4_target, composing(AB_IS_P));
    const call_result stopped = h.convert(hex("41 F0 42"), 64);
    EXPECT_EQ(stopped.error, EILSEQ);
    EXPECT_EQ(stopped.in_consumed, 1u);
    EXPECT_EQ(stopped.output, codes({0x41}));
    EXPECT_EQ(h->comp_buf_len, 0u);
    // The caller skips the illegal byte and goes on.
    EXPECT_EQ(h.convert(hex("42"), 64).output, codes({0x42}));
    EXPECT_TRUE(h.reset(64).output.empty());
}

// 80 20 is one illegal read of two bytes that reaches the end of the input, much like a beginning
// that ran out of input. Still 41 must not wait: it is written and the call stops in front of 80.
TEST(Composition, IllegalReadTakingTheRestIsNotPartOfTheWaitingCodes) {
    engine_handle h(&two_byte_source, &ucs4_target, composing(AB_IS_P));
    const call_result stopped = h.convert(hex("41 80 20"), 64);
    EXPECT_EQ(stopped.error, EILSEQ);
    EXPECT_EQ(stopped.in_consumed, 1u);
    EXPECT_EQ(stopped.output, codes({0x41}));
    EXPECT_EQ(h->comp_buf_len, 0u);
    EXPECT_TRUE(h.reset(64).output.empty());
}

// Composition needs both a table and comp_expand 0, and each round removes one of them. 41 42 then
// stays two codes, and the last 41 is written at once instead of waiting.
TEST(Composition, WithoutTableOrWhenExpandingEveryReadIsSingle) {
    for (const int expand : {0, 1}) {
        handle_setup setup = composing(AB_IS_P);
        if (expand == 0) {
            setup.comp_items = nullptr;
            setup.comp_item_count = 0;
        } else {
            setup.comp_expand = 1;
        }
        engine_handle h(&two_byte_source, &ucs4_target, setup);
        EXPECT_EQ(h.convert(hex("41 42 41"), 64).output, codes({0x41, 0x42, 0x41})) << expand;
        EXPECT_EQ(h->comp_buf_len, 0u);
    }
}

// ---- expansion on output ----

const table EXPANDING = {
    {{0x1100, 0x1161}, 2, P},
    {{0x99}, 1, P},                    // same key again: never used
    {{}, 0, Q},                        // expands to nothing
    {{0x41, P, 0x42}, 3, 0xFFFF0002},  // a key inside a sequence is written as it is
};

handle_setup expanding(const table &items) {
    return {.comp_expand = 1, .comp_items = items.data(), .comp_item_count = items.size()};
}

struct expand_case {
    const char *name;
    std::vector<inc_t> list;
    bytes output;
};

// A key without an item writes nothing and sets no error, just like one with an empty sequence.
// The P inside the sequence of 0xFFFF0002 is written as FF FF 00 00, not expanded to 1100 1161.
// 0xFFFEFFFF is one below the first key.
const expand_case expand_cases[] = {
    {"KeyBecomesItsSequence", {0x41, P, 0x42}, codes({0x41, 0x1100, 0x1161, 0x42})},
    {"EmptySequenceWritesNothing", {0x41, Q, 0x42}, codes({0x41, 0x42})},
    {"KeyWithoutItemWritesNothing", {0x41, 0xFFFF0099, 0x42}, codes({0x41, 0x42})},
    {"SequenceIsNotLookedUpAgain", {0xFFFF0002}, codes({0x41, P, 0x42})},
    {"CodesBelowTheKeysAreWritten", {0xFFFEFFFF}, codes({0xFFFEFFFF})},
    {"EmptyList", {}, {}},
};

class Expansion : public ::testing::TestWithParam<expand_case> {};

TEST_P(Expansion, WritesKeysAsTheirItems) {
    const expand_case &c = GetParam();
    engine_handle h(&two_byte_source, &ucs4_target, expanding(EXPANDING));
    icvtest::guarded_output out(64);
    char *outp = out.data();
    size_t left = out.room();
    output_incs(h.get(), c.list.data(), c.list.size(), &outp, &left);
    EXPECT_EQ(h->status, 0);
    EXPECT_EQ(out.written(outp, left), c.output);
}

INSTANTIATE_TEST_SUITE_P(Fixture, Expansion, ::testing::ValuesIn(expand_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The expanded list needs 12 bytes. Although two codes fit in 11, the pointer and the count must
// return to the start of the list, not just of the sequence.
TEST(Expansion, ListTakenBackWholeWhenTheSequenceDoesNotFit) {
    engine_handle h(&two_byte_source, &ucs4_target, expanding(EXPANDING));
    const inc_t list[] = {0x41, P};
    char out[16];
    char *outp = out;
    size_t left = 11;  // the 0x41 and one code of the sequence
    output_incs(h.get(), list, 2, &outp, &left);
    EXPECT_EQ(h->status, E2BIG);
    EXPECT_EQ(outp, out);
    EXPECT_EQ(left, 11u);
}

// With comp_expand 0 or no items, a key is written as its own four bytes. An expanding table that
// merely lacks the key writes nothing instead.
TEST(Expansion, KeyUnchangedWithoutExpandingTable) {
    for (const int expand : {0, 1}) {
        handle_setup setup = expanding(EXPANDING);
        if (expand == 0)
            setup.comp_expand = 0;
        else
            setup.comp_items = nullptr, setup.comp_item_count = 0;
        engine_handle h(&two_byte_source, &ucs4_target, setup);
        const inc_t list[] = {P};
        icvtest::guarded_output out(8);
        char *outp = out.data();
        size_t left = out.room();
        output_incs(h.get(), list, 1, &outp, &left);
        EXPECT_EQ(out.written(outp, left), codes({P})) << expand;
    }
}

TEST(Expansion, ConvertedCharacterExpandsThroughTheWriter) {
    // 80 49 is U+E000, which the target turns into the key P.
    engine_handle h(&two_byte_source, &ucs4_target, expanding(EXPANDING));
    const call_result r = h.convert(hex("41 80 49 42"), 64);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.output, codes({0x41, 0x1100, 0x1161, 0x42}));
    // Seven bytes hold 1100 but not 1161, so the character is taken back whole and its two input
    // bytes stay unconsumed.
    const call_result short_of_room = h.convert(hex("80 49"), 7);
    EXPECT_EQ(short_of_room.error, E2BIG);
    EXPECT_EQ(short_of_room.in_consumed, 0u);
    EXPECT_TRUE(short_of_room.output.empty());
}

}  // namespace
