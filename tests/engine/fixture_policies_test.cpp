// Non-identical characters and the policies for them, on handles opened
// through the engine with a target that lacks most characters. The engine
// here loads the transliteration library of this build tree.
#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/engine_handle.h"
#include "tests/engine/fixture_encodings.h"

// Feeds short hex inputs to engine handles and checks the returned count, errno, consumed input
// and output bytes. Most handles pair two_byte_source with narrow_target, so that an unmapped
// character has to go through the flag word's policies; others write real UCS-2 or use one
// encoding on both sides. The table-driven tests open a new handle for each row, so no count or
// carried code passes between rows, while some plain tests call one handle repeatedly to show what
// it keeps. Later suites swap in a fake transliteration function or a direct converter.
extern "C" const encoding_desc ucs2be_desc;  // the real UCS-2 big-endian target

using namespace enginetest;
using namespace fixture;

namespace {

using enginetest::PrintTo;

constexpr uint32_t DISCARD = ICV_NON_ID_DISCARD;
// Writes each source byte as NI-- and two hex digits. The flag for illegal input is spelled out in
// the tables and writes IL-- instead.
constexpr uint32_t HEX = ICV_NON_ID_REPLACE_HEX;
constexpr uint32_t TRANSLIT = ICV_NON_ID_TRANSLITERATE;
// Set together so that a single row shows that none of them touches a valid character the target
// lacks.
constexpr uint32_t ALL_ILLEGAL =
    ICV_ILLEGAL_DISCARD | ICV_ILLEGAL_REPLACE | ICV_ILLEGAL_REPLACE_HEX;

struct non_identical_case {
    const char *name;
    uint32_t flags;
    const char *input;  // bytes of the two-byte source
    // Counts source bytes, not characters: 2F 80 45 2F 80 46 gives 1 + 2 + 1 + 2 = 6.
    size_t result;      // the irreversible count
    std::string output;
};

// The combined rows fix the precedence: discard, then escape, then transliteration, then the
// replacement "?". A transliteration is all or nothing: 80 44 is U+00BD, for which the library
// gives "1/2", but the target has no '/', so the '1' is withdrawn and one "?" stands for the whole
// character.
const non_identical_case non_identical_cases[] = {
    // 80 45 is U+AC00, which the narrow target lacks and the library does not know.
    {"ReplacedByDefault", 0, "41 80 45 42", 2, "A?B"},
    {"Discarded", DISCARD, "41 80 45 42", 2, "AB"},
    {"Escaped", HEX, "41 80 45 42", 2, "ANI--80NI--45B"},
    {"UnknownToTheLibraryIsReplaced", TRANSLIT, "41 80 45 42", 2, "A?B"},
    {"DiscardWinsOverAll", DISCARD | HEX | TRANSLIT, "41 80 45 42", 2, "AB"},
    {"EscapeWinsOverTransliteration", HEX | TRANSLIT, "41 80 45 42", 2, "ANI--80NI--45B"},
    {"IllegalPoliciesDoNotApply", ALL_ILLEGAL, "41 80 45 42", 2, "A?B"},
    {"OneByteCharacterCountsOne", 0, "41 2F 42", 1, "A?B"},
    {"OneByteCharacterDiscardedCountsOne", DISCARD, "2F", 1, ""},
    {"CountsAddUp", DISCARD, "2F 80 45 2F 80 46", 6, ""},
    {"EscapeOfEachByte", HEX, "2F 80 46", 3, "NI--2FNI--80NI--46"},
    {"IdenticalTwoByteCharacterCountsNothing", HEX, "80 48", 0, "A"},
    // Through the library.
    {"Transliterated", TRANSLIT, "41 80 41 42", 2, "AAB"},
    {"TransliteratedIntoSeveral", TRANSLIT, "80 42", 2, "..."},
    {"TransliteratedToNothing", TRANSLIT, "41 80 43 42", 2, "AB"},
    {"SecondCharacterFailsGivingTheReplacementAlone", TRANSLIT, "80 44", 2, "?"},
    {"ResultTheTargetLacksIsReplaced", TRANSLIT, "2F", 1, "?"},
    {"WithoutTheFlagNoTransliteration", 0, "80 41 80 42", 4, "??"},
};

class NonIdentical : public ::testing::TestWithParam<non_identical_case> {};

TEST_P(NonIdentical, FollowsTheFlagWordAndCountsBytes) {
    const non_identical_case &c = GetParam();
    engine_handle h(&two_byte_source, &narrow_target, {.flags = c.flags});
    ASSERT_TRUE(h.opened());
    const bytes input = hex(c.input);
    const call_result r = h.convert(input, 64);
    // Loaded by the first character the policy hands to the library, when
    // no other non-identical policy wins.
    const bool reaches_library = (c.flags & TRANSLIT) && !(c.flags & (DISCARD | HEX));
    // The pointer shows that the library was loaded, not that it knew the character. A row with
    // TRANSLIT alone therefore needs at least one character the target lacks, or the pointer stays
    // null and this check fails.
    EXPECT_EQ(h->transliterate_fn != nullptr, reaches_library);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.in_consumed, input.size());
    EXPECT_EQ(r.output, text(c.output));
}

// The prefix makes this suite Fixture/NonIdentical, which keeps it apart from the plain
// NonIdentical tests below; googletest demands one fixture class per suite name. Row names become
// test names, so they must be unique and purely alphanumeric.
INSTANTIATE_TEST_SUITE_P(Fixture, NonIdentical, ::testing::ValuesIn(non_identical_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Each escaped byte takes 6 output bytes, so 80 45 needs 12. With 11 the first escape alone would
// fit, yet nothing is written or consumed, and the caller can offer the same input again. The
// second call returns 2, not 4, because the failed call adds nothing.
TEST(NonIdentical, CountIsOfTheCallThatSucceeds) {
    engine_handle h(&two_byte_source, &narrow_target, {.flags = HEX});
    const bytes input = hex("80 45");
    const call_result short_of_room = h.convert(input, 11);
    EXPECT_EQ(short_of_room.result, CALL_FAILED);
    EXPECT_EQ(short_of_room.error, E2BIG);
    EXPECT_EQ(short_of_room.in_consumed, 0u);
    EXPECT_TRUE(short_of_room.output.empty());
    const call_result again = h.convert(input, 12);
    EXPECT_EQ(again.result, 2u);
    EXPECT_EQ(again.output, text("NI--80NI--45"));
    EXPECT_EQ(h.reset(8).result, 0u);
    EXPECT_EQ(h->irreversible_count, 2u);  // a reset leaves the count alone
}

TEST(NonIdentical, MultiCharacterTransliterationIntoUcs2) {
    engine_handle h(&two_byte_source, &ucs2be_desc, {.flags = TRANSLIT});
    // U+1F110 is outside UCS-2; the library gives "(A)", three values at once.
    const call_result r = h.convert(hex("80 47"), 16);
    EXPECT_EQ(r.result, 2u);
    EXPECT_EQ(r.output, hex("00 28 00 41 00 29"));
    // Without the flag the same character gives a single '?' unit, which shows that the three
    // units above came from the library.
    engine_handle plain(&two_byte_source, &ucs2be_desc);
    EXPECT_EQ(plain.convert(hex("80 47"), 16).output, hex("00 3F"));
}

// ---- a transliteration function of the test's own ----

struct fake_transliteration {
    // Zero means no transliteration; any other value, negative ones included, means that there is
    // a result.
    int result = 1;
    // Rows must keep to eight values, since the fake copies them all without looking at the room.
    std::vector<uint32_t> values;
    std::vector<uint32_t> seen;  // the text the engine handed over
    size_t seen_len = 0;
};
// Global because the function's signature has no parameter through which a test could pass its own
// data.
fake_transliteration fake;

// Both lengths are in bytes, four per character. Values and length are stored even when the result
// is 0, so the NoTransliteration row shows that the engine goes by the return value and not by the
// length.
int fake_transliterate(uint32_t *result, size_t *result_len, const uint32_t *ucs4,
                       size_t ucs4_len) {
    fake.seen.assign(ucs4, ucs4 + ucs4_len / 4);
    fake.seen_len = ucs4_len;
    for (size_t k = 0; k < fake.values.size(); ++k) result[k] = fake.values[k];
    *result_len = fake.values.size() * 4;
    return fake.result;
}

struct fake_case {
    const char *name;
    int result;
    std::vector<uint32_t> values;
    std::string output;
};

// A zero return and an empty result differ: the first gives "?", the second drops the character.
// In the two failing rows the target lacks U+AC00 and '/', and one such value in any place turns
// the whole result into a single "?".
const fake_case fake_cases[] = {
    {"NoTransliteration", 0, {'x', 'y'}, "?"},
    {"AnyNonzeroResultCounts", -5, {'x', 'y'}, "xy"},
    {"EmptyResultDropsTheCharacter", 1, {}, ""},
    {"EightValuesFill", 1, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, "abcdefgh"},
    {"FirstValueFails", 1, {0xAC00, 'y'}, "?"},
    {"LastValueFails", 1, {'x', 'y', 'z', '/'}, "?"},
};

class FakeTransliteration : public ::testing::TestWithParam<fake_case> {};

TEST_P(FakeTransliteration, ResultIsConvertedValueByValue) {
    const fake_case &c = GetParam();
    // Also clears the recorded text, so that a row cannot pass on what the row before it left.
    fake = {c.result, c.values, {}, 0};
    engine_handle h(&two_byte_source, &narrow_target, {.flags = TRANSLIT});
    // Must come before the conversion, because a handle without a function looks for the library
    // at its first character to transliterate.
    h->transliterate_fn = fake_transliterate;
    const call_result r = h.convert(hex("41 80 45 42"), 64);
    // The source character has two bytes, and the count is the same whether it was transliterated,
    // replaced or dropped.
    EXPECT_EQ(r.result, 2u);
    EXPECT_EQ(r.output, text("A" + c.output + "B"));
    EXPECT_EQ(fake.seen, std::vector<uint32_t>{0xAC00});
    EXPECT_EQ(fake.seen_len, 4u);
}

INSTANTIATE_TEST_SUITE_P(Fixture, FakeTransliteration, ::testing::ValuesIn(fake_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- illegal input against this target ----

struct illegal_case {
    const char *name;
    uint32_t flags;
    const char *input;
    size_t result;
    int error;
    // Stops before the offending character: 41 80 7F fails with 1 consumed, leaving 80 7F to the
    // caller.
    size_t consumed;
    std::string output;
};

// Illegal input that a policy handles adds nothing to the irreversible count, hence the zeros. In
// 80 20 42 the 20 goes with its lead byte and is not read again as a space.
const illegal_case illegal_cases[] = {
    // 80 7F has no character; F0 is an illegal byte; FE shows its saved bytes.
    {"CodeWithoutCharacterStops", 0, "41 80 7F", CALL_FAILED, EILSEQ, 1, "A"},
    {"NonIdenticalPoliciesDoNotApply", DISCARD | HEX | TRANSLIT, "80 7F", CALL_FAILED, EILSEQ, 0,
     ""},
    {"CodeWithoutCharacterEscaped", ICV_ILLEGAL_REPLACE_HEX, "80 7F", 0, 0, 2, "IL--80IL--7F"},
    {"IllegalByteReplaced", ICV_ILLEGAL_REPLACE, "41 F0 42", 0, 0, 3, "A?B"},
    {"IllegalTrailSkipsBothBytes", ICV_ILLEGAL_DISCARD, "80 20 42", 0, 0, 3, "B"},
    {"SavedBytesAreEscapedInstead", ICV_ILLEGAL_REPLACE_HEX, "FE", 0, 0, 1, "IL--C0IL--FFIL--EE"},
    {"SavedBytesLastOneCharacter", ICV_ILLEGAL_REPLACE_HEX, "FE F1", 0, 0, 2,
     "IL--C0IL--FFIL--EEIL--F1"},
    {"SavedBytesReplacedLikeAnyOther", ICV_ILLEGAL_REPLACE, "FE", 0, 0, 1, "?"},
    {"NoCharacterByteIsSkipped", 0, "41 FF 42", 0, 0, 3, "AB"},
    {"NulIsWrittenUnconverted", 0, "41 00 42", 0, 0, 3, std::string("A\0B", 3)},
    {"RefusedWithoutStatusIsDroppedAndGoesOn", 0, "41 7F 42", 0, 0, 3, "AB"},
};

class IllegalInput : public ::testing::TestWithParam<illegal_case> {};

TEST_P(IllegalInput, FollowsTheFlagWord) {
    const illegal_case &c = GetParam();
    engine_handle h(&two_byte_source, &narrow_target, {.flags = c.flags});
    const call_result r = h.convert(hex(c.input), 64);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.in_consumed, c.consumed);
    EXPECT_EQ(r.output, text(c.output));
    // Saved bytes belong to one character. Left in place, those of FE would show up again in the
    // escape of the F1 that follows it.
    EXPECT_EQ(h->saved_bytes_len, 0u);
}

INSTANTIATE_TEST_SUITE_P(Fixture, IllegalInput, ::testing::ValuesIn(illegal_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- the handle's direct converter ----

// Upper-cases ASCII letters and turns '-' into '~', so that its use shows.
int direct_converter(inc_t *target, inc_t source) {
    if (source == 0x807F) return -1;
    if (source == '-') source = '~';
    // Zero sends the code to the non-identical policies; for FULLWIDTH_A the library then still
    // gets U+FF21 as its text.
    if (source == HANGUL_GA || source == FULLWIDTH_A) return 0;
    // Has to precede the range check below, which would turn 0x8048 away.
    if (source == WIDE_LATIN_A) source = 'A';
    if (source >= 0x80) return 0;
    *target = (source >= 'a' && source <= 'z') ? source - 0x20 : source;
    return 7;  // any positive value means one code
}

struct direct_case {
    const char *name;
    uint32_t flags;
    const char *input;
    size_t result;
    int error;
    std::string output;
};

// The UCS-4 path would give "ab-A" for the first row. In the last row the dashes stay '-', so the
// text of an escape does not pass through the converter.
const direct_case direct_cases[] = {
    {"UsedInsteadOfUcs4", 0, "61 62 2D 80 48", 0, 0, "AB~A"},
    {"MinusOneIsIllegal", 0, "80 7F", CALL_FAILED, EILSEQ, ""},
    {"MinusOneReplaced", ICV_ILLEGAL_REPLACE, "61 80 7F", 0, 0, "A?"},
    {"ZeroIsNonIdentical", 0, "80 45", 2, 0, "?"},
    {"NonIdenticalGetsItsTextForTheLibrary", TRANSLIT, "80 41", 2, 0, "A"},
    {"NonIdenticalEscaped", HEX, "80 45", 2, 0, "NI--80NI--45"},
};

class DirectConverter : public ::testing::TestWithParam<direct_case> {};

TEST_P(DirectConverter, TakesThePlaceOfTheUcs4Path) {
    const direct_case &c = GetParam();
    engine_handle h(&two_byte_source, &narrow_target,
                    {.flags = c.flags, .inc_to_inc = direct_converter});
    const call_result r = h.convert(hex(c.input), 64);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.output, text(c.output));
}

INSTANTIATE_TEST_SUITE_P(Fixture, DirectConverter, ::testing::ValuesIn(direct_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// With the restore flag "IL-" may be the start of an escape such as IL--7e, so the handle holds it
// back. The 'x' rules that out and a reset ends the wait; both release the held codes through the
// converter, as the '~' for each '-' shows.
TEST(DirectConverter, ConvertsCarriedCodes) {
    engine_handle h(&two_byte_source, &narrow_target,
                    {.flags = ICV_ILLEGAL_RESTORE_HEX, .inc_to_inc = direct_converter});
    EXPECT_TRUE(h.convert(text("IL-"), 16).output.empty());
    EXPECT_EQ(h.convert(text("x"), 16).output, text("IL~X"));
    EXPECT_TRUE(h.convert(text("IL--"), 16).output.empty());
    EXPECT_EQ(h.reset(16).output, text("IL~~"));
}

// ---- source and target the same encoding ----

TEST(SameEncoding, CodesPassUnconverted) {
    // Into narrow_target the code 80 7F fails with EILSEQ; here no character is looked up, so
    // nothing is illegal or counted.
    engine_handle h(&two_byte_source, &two_byte_source);
    // 80 45 and even 80 7F, which has no character, are written back as they came.
    const call_result r = h.convert(hex("41 80 45 80 7F"), 16);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.output, hex("41 80 45 80 7F"));
}

TEST(SameEncoding, CarriedCodesAreWrittenUnconverted) {
    engine_handle h(&two_byte_source, &two_byte_source, {.flags = ICV_ILLEGAL_RESTORE_HEX});
    EXPECT_TRUE(h.convert(text("IL"), 16).output.empty());
    EXPECT_EQ(h.convert(text("x"), 16).output, text("ILx"));
    EXPECT_TRUE(h.convert(text("IL-"), 16).output.empty());
    EXPECT_EQ(h.reset(16).output, text("IL-"));
    // A complete escape still turns back into its byte, with lower-case hex digits too.
    EXPECT_EQ(h.convert(text("IL--7e"), 16).output, hex("7E"));
}

}  // namespace
