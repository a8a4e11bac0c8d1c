// The flag word through the module's entries: set at open, read and changed
// by control requests, and taking effect from the next conversion call. Also
// whether a handle has the transliteration library.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "tests/modules/module_handle.h"

using namespace enginetest;

namespace {

using enginetest::PrintTo;

// One control request: the state before it, the call, and what must hold afterwards. The field
// error is compared only when result is nonzero, so successful rows simply carry 0 there.
struct control_case {
    const char *name;
    uint32_t flags_before;
    int request;
    int arg_in;
    int result;
    int error;  // errno after a refused request
    int arg_out;
    uint32_t flags_after;
};

// Reading rows pass 99 in, so an argument that was never written shows up as 99 coming out;
// refused rows expect exactly that. The discard requests work on 0x0100 and 0x0800 together:
// setting turns 0x0002 into 0x0902, and clearing turns 0x4902 into 0x4002. Either bit alone
// already reads back as 1. Transliteration is bit 0x4000, which is why clearing it in 0xFFFF
// leaves 0xBFFF.
const control_case control_cases[] = {
    {"GetFlagsGivesTheWholeWord", 0x8004, ICV_REQ_GET_FLAGS, 99, 0, 0, 0x8004, 0x8004},
    {"GetDiscardWithBothBits", 0x0900, ICV_REQ_GET_DISCARD, 99, 0, 0, 1, 0x0900},
    {"GetDiscardWithIllegalBitOnly", 0x0100, ICV_REQ_GET_DISCARD, 99, 0, 0, 1, 0x0100},
    {"GetDiscardWithNonIdenticalBitOnly", 0x0800, ICV_REQ_GET_DISCARD, 99, 0, 0, 1, 0x0800},
    {"GetDiscardWithoutEither", 0x4602, ICV_REQ_GET_DISCARD, 99, 0, 0, 0, 0x4602},
    {"GetTransliterateSet", 0x4000, ICV_REQ_GET_TRANSLITERATE, 99, 0, 0, 1, 0x4000},
    {"GetTransliterateClear", 0xBFFF, ICV_REQ_GET_TRANSLITERATE, 99, 0, 0, 0, 0xBFFF},
    {"SetFlagsStoresUnmasked", 0x0002, ICV_REQ_SET_FLAGS, 0x8004, 0, 0, 0x8004, 0x8004},
    {"SetFlagsStoresAllBits", 0, ICV_REQ_SET_FLAGS, -1, 0, 0, -1, 0xFFFFFFFF},
    {"SetDiscardNonzeroSetsBoth", 0x0002, ICV_REQ_SET_DISCARD, 2, 0, 0, 2, 0x0902},
    {"SetDiscardZeroClearsBoth", 0x4902, ICV_REQ_SET_DISCARD, 0, 0, 0, 0, 0x4002},
    {"SetTransliterateNonzero", 0x0100, ICV_REQ_SET_TRANSLITERATE, 7, 0, 0, 7, 0x4100},
    {"SetTransliterateZero", 0xFFFF, ICV_REQ_SET_TRANSLITERATE, 0, 0, 0, 0, 0xBFFF},
    {"IsTrivialIsZero", 0x0002, ICV_REQ_IS_TRIVIAL, 99, 0, 0, 0, 0x0002},
    {"RequestZeroRefused", 0x0102, 0, 99, -1, ENOTSUP, 99, 0x0102},
    {"RequestEightRefused", 0x0102, 8, 99, -1, ENOTSUP, 99, 0x0102},
    {"RequestMinusOneRefused", 0x0102, -1, 99, -1, ENOTSUP, 99, 0x0102},
    {"RequestIntMinRefused", 0x0102, INT_MIN, 99, -1, ENOTSUP, 99, 0x0102},
    {"RequestIntMaxRefused", 0x0102, INT_MAX, 99, -1, ENOTSUP, 99, 0x0102},
};

class ControlRequest : public ::testing::TestWithParam<control_case> {};

// Besides the result, each row checks the argument, the flag word, and two neighbouring fields
// given nonzero values beforehand, so that a request which cleared them would be noticed.
TEST_P(ControlRequest, ChangesOnlyWhatItsRowSays) {
    const control_case &c = GetParam();
    module_handle h(c.flags_before);
    conv_state *st = h.state();
    st->status = EILSEQ;  // left by an earlier call; no request touches it
    st->irreversible_count = 5;
    int arg = c.arg_in;
    errno = 0;
    EXPECT_EQ(h.ctl(c.request, &arg), c.result);
    // A successful request makes no promise about errno here, so it is compared only after a
    // refusal.
    if (c.result != 0) {
        EXPECT_EQ(errno, c.error);
    }
    EXPECT_EQ(arg, c.arg_out);
    EXPECT_EQ(st->flags, c.flags_after);
    EXPECT_EQ(st->status, EILSEQ);
    EXPECT_EQ(st->irreversible_count, 5u);
}

INSTANTIATE_TEST_SUITE_P(Module, ControlRequest, ::testing::ValuesIn(control_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(FlagsAtOpen, OpenGivesZeroAndTheJohabToUcs2Pair) {
    module_handle h;
    ASSERT_NE(h.cd(), reinterpret_cast<void *>(-1));
    EXPECT_EQ(h.flags(), 0u);
    EXPECT_EQ(h.state()->from_enc, module().sym("johap92_desc"));
    EXPECT_EQ(h.state()->to_enc, module().sym("ucs2be_desc"));
    // Shows that the descriptors are really the ones in use: 41 becomes 00 41 and the two bytes 88
    // 61 become the single code AC 00.
    EXPECT_EQ(h.convert(hex("41 88 61"), 8).output, hex("00 41 AC 00"));
}

TEST(FlagsAtOpen, OpenAttrStoresTheWordUnmasked) {
    for (const int flags : {0, 0x8004, 0x0002, -1}) {
        module_handle h(flags);
        ASSERT_NE(h.cd(), reinterpret_cast<void *>(-1));
        // The cast makes the -1 case compare as 0xFFFFFFFF, so all 32 bits must survive the open.
        EXPECT_EQ(h.flags(), static_cast<uint32_t>(flags));
    }
}

TEST(FlagsAtOpen, MeaninglessBitsDoNotChangeTheConversion) {
    module_handle plain, odd(0x8004);
    // Five legal characters, one of them a NUL, giving ten output bytes; room for 32 keeps a lack
    // of space from affecting the comparison.
    const bytes input = hex("41 88 61 D9 31 00 42");
    const call_result a = plain.convert(input, 32), b = odd.convert(input, 32);
    EXPECT_EQ(a.output, b.output);
    EXPECT_EQ(a.result, b.result);
    EXPECT_EQ(b.in_consumed, input.size());
    // Illegal input still stops: bit 0x0004 is no policy.
    EXPECT_EQ(odd.convert(hex("D8 20"), 8).error, EILSEQ);
}

// One handle is used throughout, so each conversion shows the flags left by the request just
// before it. The illegal character is the pair D8 FF, between A and B.
TEST(FlagsByRequest, TakeEffectAtTheNextCall) {
    module_handle h;
    const bytes illegal = hex("41 D8 FF 42");
    int arg = ICV_ILLEGAL_REPLACE;
    EXPECT_EQ(h.convert(illegal, 16).error, EILSEQ);
    ASSERT_EQ(h.ctl(ICV_REQ_SET_FLAGS, &arg), 0);
    // The two illegal bytes count as one character and give one question mark.
    EXPECT_EQ(h.convert(illegal, 16).output, ucs2("A?B"));
    arg = 1;
    ASSERT_EQ(h.ctl(ICV_REQ_SET_DISCARD, &arg), 0);  // discarding wins over replacing
    EXPECT_EQ(h.convert(illegal, 16).output, ucs2("AB"));
    arg = 0;
    // Clearing the discard bits leaves the replace bit set by the first request, so replacement
    // comes back without being asked for again.
    ASSERT_EQ(h.ctl(ICV_REQ_SET_DISCARD, &arg), 0);
    EXPECT_EQ(h.convert(illegal, 16).output, ucs2("A?B"));
    arg = 0;
    ASSERT_EQ(h.ctl(ICV_REQ_SET_FLAGS, &arg), 0);
    // With the word back at zero, the call stops at the illegal character after writing A, and B
    // is not reached.
    const call_result stopped = h.convert(illegal, 16);
    EXPECT_EQ(stopped.error, EILSEQ);
    EXPECT_EQ(stopped.output, ucs2("A"));
}

TEST(FlagsByRequest, ClearingRestoreBitsLeavesWaitingCodesForTheReset) {
    module_handle h(ICV_ILLEGAL_RESTORE_HEX);
    // These three characters could begin a restorable sequence, so the call succeeds but writes
    // nothing and holds them in the handle's restore buffer.
    const call_result first = h.convert("IL-", 16);
    EXPECT_EQ(first.result, 0u);
    EXPECT_TRUE(first.output.empty());
    ASSERT_EQ(h.state()->restore_buf_len, 3u);

    int arg = 0;
    ASSERT_EQ(h.ctl(ICV_REQ_SET_FLAGS, &arg), 0);
    EXPECT_EQ(h.state()->restore_buf_len, 3u);
    // The waiting codes are not looked at; later text goes out first.
    EXPECT_EQ(h.convert("-41", 16).output, ucs2("-41"));
    EXPECT_EQ(h.state()->restore_buf_len, 3u);
    // Only the reset writes the held codes. They come out after "-41", although they were read
    // before it, and the buffer is then empty.
    EXPECT_EQ(h.reset(16).output, ucs2("IL-"));
    EXPECT_EQ(h.state()->restore_buf_len, 0u);
}

TEST(FlagsByRequest, TransliterationIsReportedWithoutTheLibrary) {
    module_handle h;
    int arg = 1;
    ASSERT_EQ(h.ctl(ICV_REQ_SET_TRANSLITERATE, &arg), 0);
    // Zeroing the argument ensures that the 1 read back comes from the handle and not from the
    // earlier request.
    arg = 0;
    ASSERT_EQ(h.ctl(ICV_REQ_GET_TRANSLITERATE, &arg), 0);
    EXPECT_EQ(arg, 1);
    EXPECT_EQ(h.convert(hex("41 88 61"), 8).output, hex("00 41 AC 00"));
}

// ---- the transliteration library --------------------------------------------------

bool library_loaded(const char *path) {
    // RTLD_NOLOAD gives a handle only if the library is already in the process and never loads it,
    // so asking does not change the answer. A successful call still takes a reference, which the
    // dlclose below gives back.
    void *dl = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
    if (dl == nullptr) return false;
    dlclose(dl);
    return true;
}

TEST(TransliterationLibrary, AbsentAtTheDefaultPathLeavesBothFieldsNull) {
    // The test needs the file to be absent, so a machine that has it skips instead of failing.
    if (access(ICV_DEFAULT_TRANSLIT_PATH, F_OK) == 0)
        GTEST_SKIP() << ICV_DEFAULT_TRANSLIT_PATH << " exists on this machine";
    module_handle h;
    ASSERT_NE(h.cd(), reinterpret_cast<void *>(-1));
    EXPECT_EQ(h.state()->translit_handle, nullptr);
    EXPECT_EQ(h.state()->transliterate_fn, nullptr);
}

// No character of this pair is non-identical, so its handles never need the
// library and never load it, with the policy set or not (when and where the
// library is loaded: module_library_lookup_test.cpp).
TEST(TransliterationLibrary, ForwardHandlesNeverLoadIt) {
    // Loading is visible to the whole process, so the checks in the loop mean something only if
    // the library is absent at the start.
    ASSERT_FALSE(library_loaded(QUILLSTEP_PATH)) << "loaded by someone else in this process";
    for (const icvtest::loaded_module *m : {&module(), &translit_module()}) {
        module_handle h(ICV_NON_ID_TRANSLITERATE | ICV_ILLEGAL_REPLACE, *m);
        ASSERT_NE(h.cd(), reinterpret_cast<void *>(-1));
        // D4 41 is illegal in this encoding, so the replacement policy is exercised as well as
        // ordinary characters, and the reset then covers the other kind of call.
        h.convert(hex("41 88 61 D9 31 D8 31 D4 41 42"), 64);
        h.reset(8);
        EXPECT_EQ(h.state()->translit_handle, nullptr);
        EXPECT_EQ(h.state()->transliterate_fn, nullptr);
        // Asked while the handle is still open, so a library released only at close would also be
        // seen.
        EXPECT_FALSE(library_loaded(QUILLSTEP_PATH));
    }
}

TEST(TransliterationLibrary, VariantConvertsLikeTheModule) {
    // No character of this pair is non-identical, so the library never acts.
    module_handle with(ICV_NON_ID_TRANSLITERATE, translit_module());
    module_handle without(ICV_NON_ID_TRANSLITERATE);
    const bytes input = hex("41 88 61 D9 31 D8 31 42");
    // Each handle comes from a different module but has the same flags and input, so any
    // difference in output would come from the modules.
    const call_result a = with.convert(input, 32), b = without.convert(input, 32);
    EXPECT_EQ(a.output, b.output);
    EXPECT_EQ(a.result, 0u);
    EXPECT_EQ(b.result, 0u);
}

}  // namespace
