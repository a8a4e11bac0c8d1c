// Hexadecimal escapes in the input, restored through the module's entries:
// in one call, split across calls, carried codes that turn out to be text,
// and what a reset makes of codes still waiting.
#include <gtest/gtest.h>

#include "tests/modules/module_handle.h"

using namespace enginetest;

namespace {

using enginetest::PrintTo;

// Each restore bit turns on one prefix, IL-- or NI--, followed by two hex digits; with its bit
// clear the same characters are plain text. A restored escape puts one raw byte into the output,
// while an ordinary character takes two bytes of big-endian UCS-2, so an output can have an odd
// length. Codes that may still become an escape are consumed and held in the handle, counted by
// restore_buf_len, until a later call completes the escape or proves it text, or a reset writes
// them out.
constexpr uint32_t RESTORE_IL = ICV_ILLEGAL_RESTORE_HEX;
constexpr uint32_t RESTORE_NI = ICV_NON_ID_RESTORE_HEX;

struct restore_case {
    const char *name;
    uint32_t flags;
    const char *input;
    bytes output;
};

// An input must not end inside a possible escape: InOneCall expects nothing to be held after the
// call, so a row ending in "IL-" would fail there. An escape takes exactly two digits, so
// "IL--414" gives 41 and then the text 4, in bytes 41 00 34.
const restore_case restore_cases[] = {
    {"IllegalEscapeBecomesItsByte", RESTORE_IL, "IL--41", hex("41")},
    {"LowerCaseDigits", RESTORE_IL, "IL--4f", hex("4F")},
    {"HighByte", RESTORE_IL, "IL--D8", hex("D8")},
    {"NotADigit", RESTORE_IL, "IL--4G", ucs2("IL--4G")},
    {"TwoEscapes", RESTORE_IL, "IL--41IL--42", hex("41 42")},
    {"EscapeThenText", RESTORE_IL, "IL--414", hex("41") + ucs2("4")},
    {"TextThenEscape", RESTORE_IL, "xIL--41", ucs2("x") + hex("41")},
    {"BrokenPrefixIsText", RESTORE_IL, "IL-x41", ucs2("IL-x41")},
    {"PrefixComparesExactly", RESTORE_IL, "il--41", ucs2("il--41")},
    {"NonIdenticalEscapeNeedsItsOwnBit", RESTORE_IL, "NI--41", ucs2("NI--41")},
    {"NonIdenticalEscape", RESTORE_NI, "NI--41", hex("41")},
    {"IllegalEscapeNeedsItsOwnBit", RESTORE_NI, "IL--41", ucs2("IL--41")},
    {"BothBitsEachPrefix", RESTORE_IL | RESTORE_NI, "NI--41IL--42", hex("41 42")},
    {"WithoutRestoreBitsEscapesAreText", 0, "IL--41", ucs2("IL--41")},
};

// The instantiation below names this suite Module/Restoring. The plain TESTs called Restoring
// therefore form a suite of their own and do not clash with this fixture.
class Restoring : public ::testing::TestWithParam<restore_case> {};

TEST_P(Restoring, InOneCall) {
    const restore_case &c = GetParam();
    module_handle h(c.flags);
    const call_result r = h.convert(c.input, 64);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.in_consumed, std::string(c.input).size());
    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(h.state()->restore_buf_len, 0u);
}

// The reset's output is joined on as well, so codes still held after the second call count towards
// the comparison instead of vanishing.
TEST_P(Restoring, SplitAnywhereGivesTheOneCallOutput) {
    const restore_case &c = GetParam();
    const std::string input = c.input;
    // Both halves are non-empty, and each split gets a new handle so that no held code passes from
    // one split to the next.
    for (size_t split = 1; split < input.size(); ++split) {
        module_handle h(c.flags);
        const call_result first = h.convert(input.substr(0, split), 64);
        ASSERT_EQ(first.result, 0u) << split;
        // Held codes count as consumed: "IL--41" split at 2 reports 2 bytes taken although nothing
        // has been written yet.
        EXPECT_EQ(first.in_consumed, split);
        const call_result second = h.convert(input.substr(split), 64);
        ASSERT_EQ(second.result, 0u) << split;
        const call_result flushed = h.reset(64);
        EXPECT_EQ(first.output + second.output + flushed.output, c.output) << "split " << split;
    }
}

INSTANTIATE_TEST_SUITE_P(Module, Restoring, ::testing::ValuesIn(restore_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Restoring, EscapeCompletedByTheNextCall) {
    module_handle h(RESTORE_IL);
    const call_result first = h.convert("IL-", 16);
    EXPECT_EQ(first.result, 0u);
    EXPECT_EQ(first.in_consumed, 3u);
    EXPECT_TRUE(first.output.empty());
    EXPECT_EQ(h.state()->restore_buf_len, 3u);
    const call_result second = h.convert("-41X", 16);
    EXPECT_EQ(second.result, 0u);
    EXPECT_EQ(second.in_consumed, 4u);
    // The raw byte 41 comes from the escape, 00 58 is the X after it.
    EXPECT_EQ(second.output, hex("41 00 58"));
}

TEST(Restoring, DigitCarriedAcrossTheCall) {
    module_handle h(RESTORE_IL);
    EXPECT_TRUE(h.convert("IL--4", 16).output.empty());
    // Four codes of prefix and the first digit; the second digit alone then completes the byte.
    EXPECT_EQ(h.state()->restore_buf_len, 5u);
    EXPECT_EQ(h.convert("1", 16).output, hex("41"));
}

TEST(Restoring, CarriedCodesAreWrittenAsTextWhenTheEscapeFails) {
    module_handle h(RESTORE_IL);
    EXPECT_TRUE(h.convert("IL", 16).output.empty());
    const call_result second = h.convert("xy", 16);
    EXPECT_EQ(second.result, 0u);
    EXPECT_EQ(second.output, ucs2("ILxy"));
    EXPECT_EQ(h.state()->restore_buf_len, 0u);
}

TEST(Restoring, CarriedCodesWaitWhenTheyDoNotFit) {
    module_handle h(RESTORE_IL);
    EXPECT_TRUE(h.convert("IL", 16).output.empty());
    const call_result second = h.convert("x", 3);
    EXPECT_EQ(second.result, CALL_FAILED);
    EXPECT_EQ(second.error, E2BIG);
    EXPECT_EQ(second.in_consumed, 0u);
    EXPECT_TRUE(second.output.empty());
    EXPECT_EQ(second.out_left, 3u);
    EXPECT_EQ(h.state()->restore_buf_len, 2u);
    const call_result third = h.convert("x", 16);
    EXPECT_EQ(third.result, 0u);
    EXPECT_EQ(third.output, ucs2("ILx"));
}

TEST(Restoring, CarriedCodesFitButTheNewCharacterDoesNot) {
    module_handle h(RESTORE_IL);
    EXPECT_TRUE(h.convert("IL", 16).output.empty());
    // Here the 4 bytes take IL exactly and the x finds no room. The call fails with output written
    // and no input consumed, so a caller must keep that output and resend only the x.
    const call_result second = h.convert("x", 4);
    EXPECT_EQ(second.error, E2BIG);
    EXPECT_EQ(second.output, ucs2("IL"));  // written once, no longer waiting
    EXPECT_EQ(second.in_consumed, 0u);
    EXPECT_EQ(h.state()->restore_buf_len, 0u);
    EXPECT_EQ(h.convert("x", 4).output, ucs2("x"));
}

TEST(Restoring, IllegalInputAfterCarriedCodes) {
    module_handle h(RESTORE_IL | ICV_ILLEGAL_REPLACE);
    EXPECT_TRUE(h.convert("IL", 16).output.empty());
    // The look-ahead meets D8 20, gives up, writes the carried text; the
    // ordinary read then meets the stray lead byte and the policy replaces
    // it; the space after it is a character of its own.
    EXPECT_EQ(h.convert(hex("D8 20 41"), 16).output, ucs2("IL? A"));
}

// An incomplete character after carried codes: until it is whole nobody can
// tell whether the escape goes on, so the codes keep waiting and the call
// ends with EINVAL; once it is whole the codes are written as text before it.
TEST(Restoring, IncompleteCharacterAfterCarriedCodes) {
    module_handle h(RESTORE_IL);
    EXPECT_TRUE(h.convert("IL", 16).output.empty());
    // 88 is only the first byte of a character. It is not kept in the handle, unlike the held
    // codes, so the next call has to pass it again together with 61.
    const call_result second = h.convert(hex("88"), 16);
    EXPECT_EQ(second.error, EINVAL);
    EXPECT_TRUE(second.output.empty());
    EXPECT_EQ(second.in_consumed, 0u);
    EXPECT_EQ(h.state()->restore_buf_len, 2u);
    const call_result third = h.convert(hex("88 61"), 16);
    EXPECT_EQ(third.error, 0);
    EXPECT_EQ(third.output, ucs2("IL") + hex("AC 00"));
}

// Inside an escape: the part read before the incomplete character waits too.
TEST(Restoring, IncompleteCharacterInsideAnEscape) {
    module_handle h(RESTORE_IL);
    // The bytes are I, L, - and a lone lead byte: three are consumed and held, the fourth is left
    // to the caller.
    const call_result first = h.convert(hex("49 4C 2D 88"), 16);
    EXPECT_EQ(first.error, EINVAL);
    EXPECT_TRUE(first.output.empty());
    EXPECT_EQ(first.in_consumed, 3u);
    EXPECT_EQ(h.state()->restore_buf_len, 3u);
    EXPECT_EQ(h.convert(hex("88 61"), 16).output, ucs2("IL-") + hex("AC 00"));
}

// Carried codes that fill the output exactly: the character after them is
// still read, so a policy that writes nothing lets the call succeed.
TEST(Restoring, CarriedCodesFillTheOutputAndTheNextCharacterIsDropped) {
    module_handle h(RESTORE_IL | ICV_ILLEGAL_DISCARD);
    EXPECT_TRUE(h.convert("IL", 16).output.empty());
    // IL uses up all 4 bytes, as in the case above where an x then fails with E2BIG. The discarded
    // character needs no room, so this call succeeds and consumes its two bytes.
    const call_result second = h.convert(hex("D4 A1"), 4);
    EXPECT_EQ(second.result, 0u);
    EXPECT_EQ(second.output, ucs2("IL"));
    EXPECT_EQ(second.in_consumed, 2u);
    EXPECT_EQ(h.state()->restore_buf_len, 0u);
}

TEST(Restoring, RestoredByteIsWrittenIntoTheLastByteOfRoom) {
    module_handle h(RESTORE_IL);
    // One byte of room is enough, since a restored escape is not widened to a two-byte code.
    const call_result r = h.convert("IL--41", 1);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.output, hex("41"));
    EXPECT_EQ(r.out_left, 0u);
}

TEST(Restoring, OutputFullAfterARestoredByteWithInputLeft) {
    module_handle h(RESTORE_IL);
    // The six bytes of the escape are consumed and its byte is written; only the A remains to be
    // passed again.
    const call_result r = h.convert("IL--41A", 1);
    EXPECT_EQ(r.error, E2BIG);
    EXPECT_EQ(r.in_consumed, 6u);
    EXPECT_EQ(r.output, hex("41"));
}

TEST(Restoring, EscapesWrittenByOnePolicyAreRestoredByTheOther) {
    // IL--D8IL--FF as UCS-2 text is not ASCII; write it as Johab text instead.
    module_handle writer(ICV_ILLEGAL_REPLACE_HEX);
    // Each illegal byte gets an escape of its own, so D8 FF becomes twelve characters between A
    // and B.
    const call_result escaped = writer.convert(hex("41 D8 FF 42"), 64);
    ASSERT_EQ(escaped.output, ucs2("AIL--D8IL--FFB"));
    std::string johab;
    // Takes the low byte of each big-endian code, at 1, 3, 5 and so on. This loses nothing because
    // the text is ASCII and its high bytes are zero: 28 bytes become 14.
    for (size_t k = 1; k < escaped.output.size(); k += 2)
        johab += static_cast<char>(escaped.output[k]);
    module_handle reader(RESTORE_IL);
    EXPECT_EQ(reader.convert(johab, 64).output, ucs2("A") + hex("D8 FF") + ucs2("B"));
}

// ---- resets --------------------------------------------------------------------------

TEST(Reset, WithoutOutputBufferKeepsWaitingCodes) {
    module_handle h(RESTORE_IL);
    EXPECT_TRUE(h.convert("IL-", 16).output.empty());
    // Set by hand so that the clearing done by the reset can be seen.
    h.state()->status = E2BIG;
    EXPECT_EQ(h.reset_without_output(), 0u);
    EXPECT_EQ(h.state()->status, 0);
    EXPECT_EQ(h.state()->restore_buf_len, 3u);
    // The escape goes on across the reset: with nowhere to write them, the three codes were
    // neither dropped nor turned into text.
    EXPECT_EQ(h.convert("-41X", 16).output, hex("41 00 58"));
}

TEST(Reset, NullInputPointerIsAResetToo) {
    module_handle h(RESTORE_IL);
    EXPECT_TRUE(h.convert("IL-", 16).output.empty());
    char *in = nullptr;
    // With a null input pointer this count means nothing; the call must neither read by it nor
    // change it.
    size_t inleft = 99;
    char out[8];
    char *outp = out;
    size_t outleft = sizeof out;
    EXPECT_EQ(module().iconv(h.cd(), &in, &inleft, &outp, &outleft), 0u);
    EXPECT_EQ(outp - out, 6);
    EXPECT_EQ(inleft, 99u);
    EXPECT_EQ(h.state()->restore_buf_len, 0u);
}

TEST(Reset, WaitingCodesNeedRoomForAllOfThem) {
    module_handle h(RESTORE_IL);
    EXPECT_TRUE(h.convert("IL-", 16).output.empty());
    // Three codes need 6 bytes. Two of them would fit into 5, but the reset writes none and keeps
    // all three for the next attempt.
    const call_result short_of_room = h.reset(5);
    EXPECT_EQ(short_of_room.result, CALL_FAILED);
    EXPECT_EQ(short_of_room.error, E2BIG);
    EXPECT_TRUE(short_of_room.output.empty());
    EXPECT_EQ(short_of_room.out_left, 5u);
    EXPECT_EQ(h.state()->restore_buf_len, 3u);
    const call_result enough = h.reset(6);
    EXPECT_EQ(enough.result, 0u);
    EXPECT_EQ(enough.output, ucs2("IL-"));
    EXPECT_EQ(enough.out_left, 0u);
    EXPECT_EQ(h.state()->restore_buf_len, 0u);
    EXPECT_EQ(h.state()->status, 0);
    EXPECT_TRUE(h.reset(6).output.empty());  // written once only
}

TEST(Reset, WaitingCodesLeftByAFailedCallAreWrittenByTheReset) {
    module_handle h(RESTORE_IL);
    EXPECT_TRUE(h.convert("IL", 16).output.empty());
    EXPECT_EQ(h.convert("X", 2).error, E2BIG);
    const call_result r = h.reset(4);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.output, hex("00 49 00 4C"));
}

TEST(Reset, UnfinishedEscapeIsWrittenAsText) {
    module_handle h(RESTORE_IL);
    EXPECT_TRUE(h.convert("IL--4", 16).output.empty());
    // The prefix and its single digit come out as five codes, 10 bytes.
    EXPECT_EQ(h.reset(16).output, hex("00 49 00 4C 00 2D 00 2D 00 34"));
}

TEST(Reset, NothingWaitingWritesNothing) {
    module_handle h;
    // A status left by an earlier failure is cleared even when there is nothing to write.
    h.state()->status = EILSEQ;
    errno = 0;
    const call_result r = h.reset(8);
    EXPECT_EQ(r.result, 0u);
    EXPECT_TRUE(r.output.empty());
    EXPECT_EQ(r.out_left, 8u);
    EXPECT_EQ(r.error, icvtest::kErrnoSentinel);  // a successful reset leaves errno alone
    EXPECT_EQ(h.state()->status, 0);
}

TEST(Reset, WithZeroRoomAndNothingWaitingSucceeds) {
    module_handle h;
    // E2BIG depends on codes waiting, not on the room being zero.
    EXPECT_EQ(h.reset(0).result, 0u);
}

}  // namespace
