// One-shot string conversion through the module's _icv_iconvstr entry.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "tests/modules/module_handle.h"

using namespace enginetest;

namespace {

using enginetest::PrintTo;

// One call and what it must leave behind. The entry takes no handle, so nothing is carried to a
// later call: unread input shows only in in_left, and output written before a failure still
// counts. The input is hex text, room and in_left are in bytes.
struct iconvstr_case {
    const char *name;
    const char *input;
    int flags;
    size_t room;
    size_t result;
    // Compared only when result is CALL_FAILED; the zero in the other rows is not checked.
    int error;
    size_t in_left;
    bytes output;
};

// A NUL that ends the conversion is not consumed: "41 00 42" leaves 2 bytes. A replaced character
// does not raise the result, which stays 0.
const iconvstr_case iconvstr_cases[] = {
    {"Ascii", "41 42", 0, 16, 0, 0, 0, hex("00 41 00 42")},
    {"StopsBeforeNul", "41 00 42", 0, 16, 0, 0, 2, hex("00 41")},
    {"SkipsNul", "41 00 42", ICV_STR_SKIP_NUL, 16, 0, 0, 0, hex("00 41 00 42")},
    {"SkipsEveryNul", "00 00 41 00", ICV_STR_SKIP_NUL, 16, 0, 0, 0, hex("00 41")},
    {"LeadingNulEndsAtOnce", "00 41", 0, 16, 0, 0, 2, {}},
    {"IncompleteFinalCharacter", "41 88", 0, 16, CALL_FAILED, EINVAL, 1, hex("00 41")},
    {"IncompleteFinalCharacterReplaced", "41 88", ICV_ILLEGAL_REPLACE, 16, 0, 0, 0,
     hex("00 41 00 3F")},
    {"OnlyTheTwoLowBitsReachTheHandle", "D8 20 41", 0x0103, 16, 0, 0, 0, hex("00 3F 00 20 00 41")},
    {"HexBitIsIgnored", "41 88", ICV_ILLEGAL_REPLACE_HEX, 16, CALL_FAILED, EINVAL, 1, hex("00 41")},
    {"RestoreBitIsIgnored", "49 4C 2D 2D 34 31", ICV_ILLEGAL_RESTORE_HEX, 16, 0, 0, 0,
     ucs2("IL--41")},
    {"IllegalInputStops", "41 D8 20 42", 0, 16, CALL_FAILED, EILSEQ, 3, hex("00 41")},
    {"IllegalInputReplaced", "41 D8 20 42", ICV_ILLEGAL_REPLACE, 16, 0, 0, 0,
     hex("00 41 00 3F 00 20 00 42")},  // the space after the stray lead byte is kept
    {"NoCharacterStops", "D4 41", 0, 16, CALL_FAILED, EILSEQ, 2, {}},
    {"OutputOfOneByte", "41", 0, 1, CALL_FAILED, E2BIG, 1, {}},
    {"OutputFullBeforeTheEnd", "41 42 43", 0, 4, CALL_FAILED, E2BIG, 1, hex("00 41 00 42")},
    {"ExactRoom", "88 61 41", 0, 4, 0, 0, 0, hex("AC 00 00 41")},
    {"EmptyInput", "", 0, 16, 0, 0, 0, {}},
};

class OneShot : public ::testing::TestWithParam<iconvstr_case> {};

TEST_P(OneShot, ConvertsTheWholeString) {
    const iconvstr_case &c = GetParam();
    const bytes input = hex(c.input);
    // The input in a block of exactly its size, so that a sanitizer sees any
    // read past its end; the output room followed by an untouched guard.
    const std::unique_ptr<char[]> in(new char[input.size()]);
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes.
    if (!input.empty()) std::memcpy(in.get(), input.data(), input.size());
    icvtest::guarded_output out(c.room);
    size_t inlen = input.size();
    size_t outlen = c.room;
    // A failing call has to set errno itself; a value left from before cannot match.
    errno = icvtest::kErrnoSentinel;
    const size_t r = module().iconvstr(in.get(), &inlen, out.data(), &outlen, c.flags);
    // Saved at once, before the checks below can change errno.
    const int error = errno;
    EXPECT_EQ(r, c.result);
    if (c.result == CALL_FAILED) {
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(inlen, c.in_left);
    // Must stop the test here: a larger outlen would wrap the subtraction below and give a pointer
    // outside the buffer.
    ASSERT_LE(outlen, c.room);
    // The entry gets the output pointer by value, so the end of the output is worked out from the
    // room left: 16 with 12 left means 4 bytes written.
    EXPECT_EQ(out.written(out.data() + (c.room - outlen), outlen), c.output);
}

INSTANTIATE_TEST_SUITE_P(Module, OneShot, ::testing::ValuesIn(iconvstr_cases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
