// Cutting the input anywhere and giving the output room a bit at a time
// changes nothing: the same bytes, counts and errors as one call, escapes
// being restored across the cuts included.
#include <cstring>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "johab_model.h"
#include "stream_check.h"
#include "tests/support/johab_text.h"

using icvtest::johab_text;
using icvtest::text_mix;

namespace proof {
namespace {

// The left operand is taken by value, so its copy is extended and returned while the caller's
// vectors stay as they were.
bytes operator+(bytes a, const bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each word becomes one run of every TEST_P below. With 0 no policy is set, so illegal input stops
// the call with EILSEQ; the last word mixes restoring escapes with replacing illegal input.
constexpr uint32_t kFlagWords[] = {
    0,
    ICV_ILLEGAL_DISCARD,
    ICV_ILLEGAL_REPLACE,
    ICV_ILLEGAL_REPLACE_HEX,
    ICV_ILLEGAL_RESTORE_HEX,
    ICV_NON_ID_RESTORE_HEX | ICV_ILLEGAL_DISCARD,
    ICV_ILLEGAL_RESTORE_HEX | ICV_NON_ID_RESTORE_HEX | ICV_ILLEGAL_REPLACE_HEX,
};

class StreamingTest : public ::testing::TestWithParam<uint32_t> {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(built_module().loaded()) << built_module().error();
        cd_ = m().open_attr(int(GetParam()), nullptr);
        ASSERT_NE(cd_, failed_open());
    }
    void TearDown() override {
        // Covers both ways SetUp can fail: before the open, when the handle is still null, and at
        // the open itself.
        if (cd_ != nullptr && cd_ != failed_open()) m().close(cd_);
    }
    static const module_entries &m() { return built_module().entries(); }

    void expect_same_as_one_call(const bytes &input,
                                 const std::vector<std::vector<size_t>> &schedules, size_t max_room,
                                 uint32_t seed) {
        // The qualification is needed: the member of the same name hides the namespace's function,
        // so a bare call would look up this member again.
        proof::expect_same_as_one_call(johab_to_ucs2, m(), cd_, input, schedules, max_room, seed);
    }

    void *cd_ = nullptr;
};

constexpr uint32_t kRestoreFlags = ICV_ILLEGAL_RESTORE_HEX | ICV_NON_ID_RESTORE_HEX;

// The flag word is ignored, so all policies meet the same mix of input.
text_mix everything(uint32_t) {
    return {.illegal = true, .nul = true, .escapes = true, .lone_lead_at_end = true};
}

text_mix escapes_only(uint32_t) { return {.escapes = true}; }

TEST_P(StreamingTest, OwnFixtureCutOnceAtEveryPosition) {
    const bytes text = johab_text(20260101, 500, everything(GetParam()));
    std::vector<std::vector<size_t>> schedules;
    // Positions 0 and size are left out because cuts must lie inside the input. A text of 4 bytes
    // gives the schedules {1}, {2} and {3}, each making two pieces.
    for (size_t at = 1; at < text.size(); ++at) schedules.push_back({at});
    expect_same_as_one_call(text, schedules, 48, 1);
}

// One schedule holding all the inner positions, so a two-byte character never arrives whole and
// its lead byte has to be handed over again with the next piece.
TEST_P(StreamingTest, OwnFixtureOneByteAtATime) {
    const bytes text = johab_text(20260101, 500, everything(GetParam()));
    std::vector<size_t> every;
    for (size_t at = 1; at < text.size(); ++at) every.push_back(at);
    expect_same_as_one_call(text, {every}, 6, 2);
}

TEST_P(StreamingTest, OwnFixtureRandomCuts) {
    icvtest::random_source rng(3);
    const bytes text = johab_text(7, 5000, everything(GetParam()));
    std::vector<std::vector<size_t>> schedules;
    // The longest piece runs from 1 to 40 bytes and starts over: k = 39 gives 40, k = 40 gives 1
    // again, and the last, k = 59, gives 20. The fixed seed makes a failure repeatable.
    for (int k = 0; k < 60; ++k) schedules.push_back(random_cuts(rng, text.size(), 1 + k % 40));
    expect_same_as_one_call(text, schedules, 96, 3);
}

// Dense escapes, whole and broken, cut inside and between them.
TEST_P(StreamingTest, EscapesCutAtEveryPosition) {
    const bytes text = johab_text(11, 300, escapes_only(GetParam()));
    std::vector<std::vector<size_t>> schedules;
    for (size_t at = 1; at < text.size(); ++at) schedules.push_back({at});
    icvtest::random_source rng(5);
    // An escape such as IL--41 is six bytes long, so pieces of at most 1 to 7 bytes can cut one
    // several times, which the single cuts above cannot do.
    for (int k = 0; k < 40; ++k) schedules.push_back(random_cuts(rng, text.size(), 1 + k % 7));
    expect_same_as_one_call(text, schedules, 32, 4);
}

// Gives nullopt when the file cannot be opened, which the callers turn into a skipped test, not a
// failure.
std::optional<bytes> corpus() {
    std::ifstream file(std::string(JOHAB_CORPUS_DIR) + "/debian-faq-ko.johab", std::ios::binary);
    if (!file) return std::nullopt;
    // The stream buffer iterator reads raw bytes; a formatted istream_iterator would skip white
    // space and change the text.
    return bytes(std::istreambuf_iterator<char>(file), {});
}

TEST_P(StreamingTest, CorpusRandomCuts) {
    const std::optional<bytes> text = corpus();
    if (!text) GTEST_SKIP() << "no corpus at " << JOHAB_CORPUS_DIR;
    icvtest::random_source rng(6);
    std::vector<std::vector<size_t>> schedules;
    for (size_t max_piece : {3, 17, 64, 512, 4096})
        schedules.push_back(random_cuts(rng, text->size(), max_piece));
    // The longest piece grows from 1 byte at k = 0, the whole corpus byte by byte, to 971 at k =
    // 10.
    for (int k = 0; k < 11; ++k) schedules.push_back(random_cuts(rng, text->size(), 1 + k * 97));
    expect_same_as_one_call(*text, schedules, 300, 7);
}

INSTANTIATE_TEST_SUITE_P(FlagWords, StreamingTest, ::testing::ValuesIn(kFlagWords),
                         [](const auto &info) {
                             // Room for any 32-bit word: "flags_" is 6 characters, the hex digits
                             // are at most 8, and the terminator makes 15.
                             char name[16];
                             std::snprintf(name, sizeof name, "flags_%04X", unsigned(info.param));
                             return std::string(name);
                         });

// The fixtures do what they are for: the corpus is clean Johab text that the
// model converts the same way, and the escapes are restored.
TEST(StreamingFixtures, CorpusConvertsCleanlyAndAsTheModelSays) {
    const std::optional<bytes> text = corpus();
    if (!text) GTEST_SKIP() << "no corpus at " << JOHAB_CORPUS_DIR;
    const johab_model model;
    if (!model.available()) GTEST_SKIP() << "the system iconv has no EUC-KR converter";
    const module_entries &m = built_module().entries();
    void *cd = m.open();
    ASSERT_NE(cd, failed_open());
    const stream_outcome whole = convert_whole(johab_to_ucs2, m, cd, *text);
    m.close(cd);
    EXPECT_TRUE(whole.illegal_at.empty()) << describe(whole);
    const call_outcome want = model.expected(*text, 0);
    // Without this, a model that stopped early would leave the rest of the corpus uncompared.
    EXPECT_EQ(want.consumed, text->size());
    EXPECT_TRUE(whole.output == want.output) << "the module and the model part at output byte "
                                             << common_prefix(whole.output, want.output);
}

TEST(StreamingFixtures, EscapesAreRestored) {
    // Both handles convert this same text and differ only in their flags, so the difference in
    // output size comes from restoring alone. The bound at the end, 110 bytes, stands for ten
    // restored escapes.
    const bytes text = johab_text(11, 300, escapes_only(kRestoreFlags));
    const module_entries &m = built_module().entries();
    void *plain = m.open_attr(0, nullptr);
    void *restoring = m.open_attr(int(kRestoreFlags), nullptr);
    ASSERT_NE(plain, failed_open());
    ASSERT_NE(restoring, failed_open());
    const size_t plain_size = convert_whole(johab_to_ucs2, m, plain, text).output.size();
    const size_t restored_size = convert_whole(johab_to_ucs2, m, restoring, text).output.size();
    m.close(plain);
    m.close(restoring);
    // Each restored escape turns six characters (12 bytes) into one byte.
    EXPECT_GE(plain_size, restored_size + 11u * 10u) << plain_size << " vs " << restored_size;
}

bytes text_of(const char *s) { return bytes(s, s + std::strlen(s)); }

// Fits ASCII only: each character becomes a zero byte and itself, so "I" gives 00 49. A restored
// byte has no zero before it, which is why the table below adds a bare 0x41.
bytes ucs2_of(const char *s) {
    bytes out;
    for (; *s; ++s) out.insert(out.end(), {0, uint8_t(*s)});
    return out;
}

// An escape that begins right where a carried, unfinished one breaks off, or
// inside the carried codes themselves, is restored as one call restores it.
TEST(StreamingFixtures, CarriedEscapeBrokenOffByAnother) {
    struct split {
        const char *first, *second;
        bytes one_call, in_pieces;
    };
    const split kSplits[] = {
        {"I", "IL--41", ucs2_of("I") + bytes{0x41}, ucs2_of("I") + bytes{0x41}},
        {"IL-", "IL--41", ucs2_of("IL-") + bytes{0x41}, ucs2_of("IL-") + bytes{0x41}},
        {"NI", "L--41", ucs2_of("N") + bytes{0x41}, ucs2_of("N") + bytes{0x41}},
        {"NI", "x", ucs2_of("NIx"), ucs2_of("NIx")},
        {"NI--", "-0f", ucs2_of("NI---0f"), ucs2_of("NI---0f")},
        {"NIL-", "-4f", ucs2_of("N") + bytes{0x4F}, ucs2_of("N") + bytes{0x4F}},
    };
    const module_entries &m = built_module().entries();
    void *cd = m.open_attr(int(kRestoreFlags), nullptr);
    ASSERT_NE(cd, failed_open());
    // One handle serves all the splits, which works because each conversion starts from a reset
    // and inherits no carried codes.
    for (const split &s : kSplits) {
        const bytes whole = text_of(s.first) + text_of(s.second);
        EXPECT_EQ(convert_whole(johab_to_ucs2, m, cd, whole).output, s.one_call)
            << s.first << s.second;
        // More room than the longest output here, 14 bytes, so only the cut can make a difference.
        room_source room(64);
        const stream_outcome pieces =
            convert_stream(johab_to_ucs2, m, cd, whole, {std::strlen(s.first)}, room);
        EXPECT_EQ(pieces.output, s.in_pieces) << s.first << " | " << s.second;
    }
    m.close(cd);
}

}  // namespace
}  // namespace proof
