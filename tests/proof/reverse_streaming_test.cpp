// UCS-2BE@JOHAP92: cutting mixed text anywhere (inside code units too) and
// giving the output room a bit at a time changes nothing: the same bytes and
// errors as one call under each policy, escapes being restored across the
// cuts included, and where no call fails the same count.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "reverse_model.h"
#include "reverse_stream_driver.h"
#include "stream_check.h"
#include "tests/support/ucs2_text.h"

using icvtest::ucs2_mix;
using icvtest::ucs2_text;

namespace proof {
namespace {

constexpr uint32_t kRestoreFlags = ICV_ILLEGAL_RESTORE_HEX | ICV_NON_ID_RESTORE_HEX;

constexpr uint32_t kFlagWords[] = {
    0,
    ICV_ILLEGAL_DISCARD | ICV_NON_ID_DISCARD,
    ICV_ILLEGAL_REPLACE,
    ICV_ILLEGAL_REPLACE_HEX | ICV_NON_ID_REPLACE_HEX,
    ICV_NON_ID_TRANSLITERATE | ICV_ILLEGAL_REPLACE,
    ICV_ILLEGAL_RESTORE_HEX,
    kRestoreFlags | ICV_ILLEGAL_REPLACE_HEX | ICV_NON_ID_REPLACE_HEX,
};

const ucs2_mix kEverything = {
    .byte_order_marks = true, .illegal = true, .nul = true, .escapes = true, .odd_end = true};

// The plain build, and the build that finds the transliteration library.
struct build {
    const char *name;
    const char *path;
};
void PrintTo(const build &b, std::ostream *os) { *os << b.name; }

const build kBuilds[] = {{"built", UCS2BE_JOHAP92_MODULE_PATH},
                         {"with_transliteration", UCS2BE_JOHAP92_TRANSLIT_MODULE_PATH}};

class ReverseStreamingTest : public loaded_handle_test<build> {
protected:
    const stream_direction &direction() const override { return ucs2_to_johab; }
};

TEST_P(ReverseStreamingTest, CutOnceAtEveryPosition) {
    const bytes text = ucs2_text(20260102, 400, kEverything);
    std::vector<std::vector<size_t>> schedules;
    for (size_t at = 1; at < text.size(); ++at) schedules.push_back({at});
    expect_same_as_one_call(text, schedules, 40, 1);
}

TEST_P(ReverseStreamingTest, OneByteAtATime) {
    const bytes text = ucs2_text(20260102, 400, kEverything);
    std::vector<size_t> every;
    for (size_t at = 1; at < text.size(); ++at) every.push_back(at);
    expect_same_as_one_call(text, {every}, 4, 2);
}

TEST_P(ReverseStreamingTest, RandomCuts) {
    icvtest::random_source rng(3);
    const bytes text = ucs2_text(8, 4000, kEverything);
    std::vector<std::vector<size_t>> schedules;
    for (int k = 0; k < 40; ++k) schedules.push_back(random_cuts(rng, text.size(), 1 + k % 40));
    expect_same_as_one_call(text, schedules, 64, 3);
}

INSTANTIATE_TEST_SUITE_P(FlagWords, ReverseStreamingTest,
                         ::testing::Combine(::testing::ValuesIn(kBuilds),
                                            ::testing::ValuesIn(kFlagWords)),
                         source_and_flags_name());

bytes ucs2_of(const char *s) {
    std::vector<uint32_t> units(s, s + std::strlen(s));
    return ucs2be(units);
}

// Where no call fails, cut between code units with ample room, the counts
// of the calls add up to the count of one call.
TEST_P(ReverseStreamingTest, CountsAddUpWhereNoCallFails) {
    const bytes text = ucs2_text(20260105, 400, {.byte_order_marks = true, .nul = true});
    const stream_outcome whole = convert_whole(ucs2_to_johab, m(), cd_, text);
    ASSERT_TRUE(whole.illegal_at.empty() && whole.final_error == 0) << describe(whole);
    EXPECT_GT(whole.irreversible, 0u);
    for (size_t at = 2; at < text.size(); at += 2) {
        room_source ample(text.size() * 8);
        const stream_outcome pieces = convert_stream(ucs2_to_johab, m(), cd_, text, {at}, ample);
        ASSERT_EQ(pieces, whole) << "cut at byte " << at << ": " << first_difference(pieces, whole);
    }
}

// The fixture holds what it is for, and the one call it is held to is the
// model's, where the model reaches: no escapes to restore.
TEST(ReverseStreamingFixture, OneCallIsWhatTheModelSays) {
    const reverse_model model;
    if (!model.available()) GTEST_SKIP() << "the system iconv has no JOHAB converter";
    const bytes text = ucs2_text(20260102, 400, {.byte_order_marks = true, .nul = true});
    const module_entries &m = built_reverse_module().entries();
    for (uint32_t flags : {0u, ICV_NON_ID_REPLACE_HEX}) {
        void *cd = m.open_attr(int(flags), nullptr);
        ASSERT_NE(cd, failed_open());
        const stream_outcome whole = convert_whole(ucs2_to_johab, m, cd, text);
        m.close(cd);
        const call_outcome want = model.expected(text, flags, nullptr);
        EXPECT_EQ(want.consumed, text.size());
        EXPECT_GT(want.result, 0u) << "the fixture holds no character Johab lacks";
        EXPECT_EQ(whole.irreversible, want.result);
        EXPECT_TRUE(whole.output == want.output) << "the module and the model part at output byte "
                                                 << common_prefix(whole.output, want.output);
    }
}

// An escape in UCS-2BE text, cut inside one of its code units, is restored
// as one call restores it.
TEST(ReverseStreamingFixture, EscapeCutInsideACodeUnit) {
    const module_entries &m = built_reverse_module().entries();
    void *cd = m.open_attr(int(kRestoreFlags), nullptr);
    ASSERT_NE(cd, failed_open());
    const bytes text = ucs2_of("aIL--41NI--4fb");
    const bytes restored = bytes{'a', 0x41, 0x4F, 'b'};
    EXPECT_EQ(hex_bytes(convert_whole(ucs2_to_johab, m, cd, text).output), hex_bytes(restored));
    for (size_t at = 1; at < text.size(); ++at) {
        room_source room(64);
        const stream_outcome pieces = convert_stream(ucs2_to_johab, m, cd, text, {at}, room);
        EXPECT_EQ(hex_bytes(pieces.output), hex_bytes(restored)) << "cut at byte " << at;
    }
    m.close(cd);
}

// Mixed text dense with escapes, cut once at every position, inside code
// units too, while both kinds of escape are restored.
TEST(ReverseStreamingFixture, RestoringCutInsideCodeUnits) {
    const module_entries &m = built_reverse_module().entries();
    void *cd = m.open_attr(int(kRestoreFlags | ICV_ILLEGAL_REPLACE_HEX), nullptr);
    ASSERT_NE(cd, failed_open());
    const bytes text =
        ucs2_text(20260105, 300, {.byte_order_marks = true, .illegal = true, .escapes = true});
    const stream_outcome whole = convert_whole(ucs2_to_johab, m, cd, text);
    size_t differing = 0;
    for (size_t at = 1; at < text.size(); at += 2) {
        room_source room(32);
        const stream_outcome pieces = convert_stream(ucs2_to_johab, m, cd, text, {at}, room);
        if (without_count(pieces) != without_count(whole) && ++differing <= 3)
            ADD_FAILURE() << "cut at byte " << at << ": " << first_difference(pieces, whole);
    }
    EXPECT_EQ(differing, 0u) << "of " << text.size() / 2 << " cuts inside a code unit";
    m.close(cd);
}

}  // namespace
}  // namespace proof
