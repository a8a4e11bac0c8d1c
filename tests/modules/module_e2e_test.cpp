// End-to-end tests of the built module, loaded by path as a host loads it.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "generic_iconv/generic_iconv.h"
#include "tests/support/loaded_module.h"

using namespace icvtest;

namespace {

// Loaded on first use and shared by all tests in this file; the handles opened from it are
// separate.
const loaded_module &module() {
    static loaded_module m(ICV_MODULE_PATH);
    return m;
}

// Owns one descriptor and closes it at the end of the scope. A negative argument selects the plain
// open and any other value goes to open_attr, so a flag word of -1 cannot be requested through
// this type. A failed open leaves (void *)-1 in cd, which the destructor must not pass to close.
struct handle {
    void *cd;
    explicit handle(int flags = -1)
        : cd(flags < 0 ? module().open() : module().open_attr(flags, nullptr)) {}
    ~handle() {
        if (cd != reinterpret_cast<void *>(-1)) module().close(cd);
    }
};

TEST(ModuleLoading, ExportsVersionOneAndAllEntries) {
    EXPECT_EQ(*module().lib_version, 1);
    handle h;
    ASSERT_NE(h.cd, reinterpret_cast<void *>(-1));
}

// One conversion call on a fresh handle. The field room is the output space in bytes, and consumed
// counts the input bytes taken, which on failure ends just before the character that stopped the
// call.
struct plain_case {
    const char *name;
    const char *input;
    size_t room;
    bool fails;
    int error;
    size_t consumed;
    const char *output;
};

// Each output code takes two bytes. In CharacterTakenBackWhole, 41 fills two of the three bytes;
// AC 00 does not fit in the one left, so neither of its input bytes counts as consumed and the
// stray output byte stays unused. EINVAL marks input that ends inside a character, EILSEQ a
// character that cannot be converted, and E2BIG a lack of room.
const plain_case plain_cases[] = {
    {"RoadOfOneRequest", "41 88 61 D9 31", 10, false, 0, 5, "00 41 AC 00 30 00"},
    {"Ascii", "41 42", 10, false, 0, 2, "00 41 00 42"},
    {"Backslash", "5C", 2, false, 0, 1, "00 5C"},
    {"FirstSyllable", "88 61", 2, false, 0, 2, "AC 00"},
    {"LastSyllable", "D3 BD", 2, false, 0, 2, "D7 A3"},
    {"LoneInitialJamo", "88 41", 2, false, 0, 2, "31 31"},
    {"LoneVowelJamo", "84 61", 2, false, 0, 2, "31 4F"},
    {"LoneFinalJamo", "84 44", 2, false, 0, 2, "31 33"},
    {"UserDefinedFirstAndLast", "D8 31 D8 FE", 4, false, 0, 4, "F7 00 F7 BB"},
    {"TableFirstAndLast", "D9 31 F9 FE", 4, false, 0, 4, "30 00 8A 70"},
    {"RowFourJamo", "DA A1", 2, false, 0, 2, "31 31"},
    {"NulIsWritten", "00", 2, false, 0, 1, "00 00"},
    {"NoInputAndNoRoom", "", 0, false, 0, 0, ""},
    {"RoomForOneOfTwo", "41 42", 3, true, E2BIG, 1, "00 41"},
    {"OutputExactlyFullWithInputLeft", "41 42", 2, true, E2BIG, 1, "00 41"},
    {"NoRoomAtStart", "41", 0, true, E2BIG, 0, ""},
    {"TwoByteCharacterInOneByte", "88 61", 1, true, E2BIG, 0, ""},
    {"CharacterTakenBackWhole", "41 88 61", 3, true, E2BIG, 1, "00 41"},
    {"IncompleteFinalCharacter", "41 88", 10, true, EINVAL, 1, "00 41"},
    {"IllegalTrailInUserDefinedArea", "D8 20", 10, true, EILSEQ, 0, ""},
    {"CodeWithoutCharacter", "D4 41", 10, true, EILSEQ, 0, ""},
    {"IllegalAfterText", "41 D4 41 42", 10, true, EILSEQ, 1, "00 41"},
    {"AllFillCode", "84 41", 10, true, EILSEQ, 0, ""},
    {"EuroOf1998IsNotInTable", "D9 E6", 10, true, EILSEQ, 0, ""},
    {"MalformedMedialField", "89 01", 10, true, EILSEQ, 0, ""},
};

class PlainPath : public ::testing::TestWithParam<plain_case> {};

TEST_P(PlainPath, ConvertsAsSpecified) {
    const plain_case &c = GetParam();
    handle h;
    const call_result r = convert(module(), h.cd, hex(c.input), c.room);
    EXPECT_EQ(r.result, c.fails ? static_cast<size_t>(-1) : 0u);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.in_consumed, c.consumed);
    EXPECT_EQ(r.output, hex(c.output));
    // The space reported as left must agree with what was written: the first row has room for 10
    // and writes 6, leaving 4.
    EXPECT_EQ(r.out_left, c.room - r.output.size());
}

// The name field becomes part of the test name, so it must be unique in the table and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Module, PlainPath, ::testing::ValuesIn(plain_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The first call takes only 41 and leaves the lead byte 88 unconsumed. The handle does not
// remember that byte, so the caller must offer it again together with 61.
TEST(PlainPath, IncompleteCharacterIsFinishedByTheNextCall) {
    handle h;
    const call_result first = convert(module(), h.cd, hex("41 88"), 10);
    ASSERT_EQ(first.error, EINVAL);
    ASSERT_EQ(first.in_consumed, 1u);
    const call_result second = convert(module(), h.cd, hex("88 61"), 10);
    EXPECT_EQ(second.result, 0u);
    EXPECT_EQ(second.error, 0);
    EXPECT_EQ(second.output, hex("AC 00"));
}

TEST(PlainPath, IllegalCharacterStaysUntilSkippedByTheCaller) {
    handle h;
    const bytes input = hex("41 D4 41 88 61");
    // Stops with one byte consumed, in front of the illegal pair D4 41.
    const call_result first = convert(module(), h.cd, input, 10);
    ASSERT_EQ(first.error, EILSEQ);
    ASSERT_EQ(first.in_consumed, 1u);
    // Calling again at the same place meets the same character.
    EXPECT_EQ(convert(module(), h.cd, input, 10, 1).error, EILSEQ);
    // The last argument is the offset to start from: 1 for the illegal pair, and 3 to step over
    // both its bytes and reach 88 61.
    const call_result after = convert(module(), h.cd, input, 10, 3);
    EXPECT_EQ(after.error, 0);
    EXPECT_EQ(after.output, hex("AC 00"));
}

TEST(PlainPath, SuccessfulCallClearsErrno) {
    handle h;
    const call_result r = convert(module(), h.cd, hex("41"), 2);  // errno preset to the sentinel
    EXPECT_EQ(r.error, 0);
}

TEST(PlainPath, NullHandleIsBadDescriptor) {
    EXPECT_EQ(convert(module(), nullptr, hex("41"), 2).error, EBADF);
    // Cleared first, so that the EBADF checked below can only come from close and not from the
    // conversion above.
    errno = 0;
    module().close(nullptr);
    EXPECT_EQ(errno, EBADF);
}

TEST(PlainPath, CallWithoutInputResetsAndKeepsIrreversibleCount) {
    handle h;
    ASSERT_EQ(convert(module(), h.cd, hex("88 61"), 4).result, 0u);
    // Nothing of this pair is irreversible, so the count that a call of
    // another pair would leave is put into the handle.
    conv_state *st = static_cast<conv_state *>(h.cd);
    st->irreversible_count = 3;
    size_t inleft = 0;
    // A null input pointer asks for a reset. It must succeed and leave the planted count alone,
    // and the handle must still convert afterwards.
    EXPECT_EQ(module().iconv(h.cd, nullptr, &inleft, nullptr, nullptr), 0u);
    EXPECT_EQ(st->irreversible_count, 3u);
    EXPECT_EQ(convert(module(), h.cd, hex("41"), 2).output, hex("00 41"));
}

// A short text of every kind of character, fed in two calls at every split.
TEST(Streaming, EverySplitPointGivesTheOneCallOutput) {
    // These 22 bytes hold 13 characters, both one-byte and two-byte, so some splits fall between
    // characters and others inside one. The output is 26 bytes, well within the room of 256.
    const bytes text = hex("41 88 61 20 D9 31 D8 31 E0 31 5C 88 41 84 61 84 44 DA A1 D3 BD 0A");
    handle whole;
    const call_result once = convert(module(), whole.cd, text, 256);
    ASSERT_EQ(once.result, 0u);
    ASSERT_EQ(once.in_consumed, text.size());

    // Both ends are included: at split 0 the second call gets everything, and at the full length
    // it gets an empty input, which must also succeed.
    for (size_t split = 0; split <= text.size(); ++split) {
        SCOPED_TRACE(split);
        handle h;
        bytes first_part(text.begin(), text.begin() + static_cast<long>(split));
        bytes output;
        size_t carried_from = 0;
        // An empty first part makes no call at all, so carried_from stays 0 and the output starts
        // empty.
        if (!first_part.empty()) {
            const call_result a = convert(module(), h.cd, first_part, 256);
            // EINVAL is expected when the split cuts a character. At split 2 the first part is 41
            // 88, of which one byte is consumed, so the second call starts again at 88. Any other
            // error ends the test.
            ASSERT_TRUE(a.error == 0 || a.error == EINVAL) << a.error;
            output = a.output;
            carried_from = a.in_consumed;  // an incomplete character is offered again
        }
        const bytes rest(text.begin() + static_cast<long>(carried_from), text.end());
        const call_result b = convert(module(), h.cd, rest, 256);
        EXPECT_EQ(b.result, 0u);
        EXPECT_EQ(b.in_consumed, rest.size());
        output.insert(output.end(), b.output.begin(), b.output.end());
        EXPECT_EQ(output, once.output);
    }
}

TEST(Handles, TwoHandlesConvertIndependently) {
    handle a, b;
    ASSERT_NE(a.cd, b.cd);
    // A failed call on one handle leaves the other untouched.
    EXPECT_EQ(convert(module(), a.cd, hex("D4 41"), 4).error, EILSEQ);
    EXPECT_EQ(convert(module(), b.cd, hex("88 61"), 4).output, hex("AC 00"));
    // The handle that failed is usable again at once, without a reset, when given legal input.
    EXPECT_EQ(convert(module(), a.cd, hex("41"), 4).output, hex("00 41"));
}

TEST(Handles, ClosingOneLeavesTheOtherConverting) {
    // Held by pointer so that it can be closed before the other handle, which a plain local
    // variable would not allow within one scope.
    auto a = std::make_unique<handle>();
    handle b;
    a.reset();
    EXPECT_EQ(convert(module(), b.cd, hex("D9 31"), 4).output, hex("30 00"));
}

}  // namespace
