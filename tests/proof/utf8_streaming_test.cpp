// The UTF-8 modules, cut anywhere and given the output room a bit at a time:
// the same bytes and errors as one call, under each policy, on generated text
// with everything that takes the policies' paths and on the Korean corpus.
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "stream_check.h"
#include "tests/support/johab_text.h"
#include "tests/support/ucs2_text.h"
#include "tests/support/utf8_text.h"
#include "utf8_stream_driver.h"

namespace proof {
namespace {

constexpr uint32_t kRestoreFlags = ICV_ILLEGAL_RESTORE_HEX | ICV_NON_ID_RESTORE_HEX;
// Six policy words that every streaming test below runs under. The last one sets the restore flags
// together with the hex replacements, so both kinds of policy are active in one call.
constexpr uint32_t kFlagWords[] = {
    0,
    ICV_ILLEGAL_DISCARD | ICV_NON_ID_DISCARD,
    ICV_ILLEGAL_REPLACE,
    ICV_ILLEGAL_REPLACE_HEX | ICV_NON_ID_REPLACE_HEX,
    ICV_ILLEGAL_RESTORE_HEX,
    kRestoreFlags | ICV_ILLEGAL_REPLACE_HEX | ICV_NON_ID_REPLACE_HEX,
};

// One test parameter: the module to load, the direction record its results are judged by, and the
// generator of its input. The generator has to write the encoding that the module reads.
struct pair {
    const char *name;
    const char *path;
    const stream_direction *direction;
    bytes (*text)(uint32_t seed, size_t characters);
};
// googletest finds this by argument-dependent lookup; without it a failing case would print the
// raw bytes of the struct.
void PrintTo(const pair &p, std::ostream *os) { *os << p.name; }

bytes johab(uint32_t seed, size_t characters) {
    return icvtest::johab_text(
        seed, characters,
        {.illegal = true, .nul = true, .escapes = true, .lone_lead_at_end = true});
}
bytes utf8(uint32_t seed, size_t characters) {
    const bytes ucs2 = icvtest::ucs2_text(
        seed, characters,
        {.byte_order_marks = true, .illegal = true, .nul = true, .escapes = true, .odd_end = true});
    // The text is drawn as UCS-2 first and then rewritten, so one seed fixes both steps.
    return icvtest::utf8_from_ucs2(ucs2, seed, true);
}

const pair kPairs[] = {{"johap92_utf8", JOHAP92_UTF8_PATH, &johab_to_utf8, johab},
                       {"utf8_johap92", UTF8_JOHAP92_PATH, &utf8_to_johab, utf8}};

// The tests take their judging rules from the parameter, so one test body serves both directions.
class Utf8StreamingTest : public loaded_handle_test<pair> {
protected:
    const stream_direction &direction() const override { return *source().direction; }
};

TEST_P(Utf8StreamingTest, CutOnceAtEveryPosition) {
    const bytes text = source().text(20261221, 300);
    std::vector<std::vector<size_t>> schedules;
    // Cuts run from 1 to size - 1, so neither piece is ever empty; a text of n bytes gives n - 1
    // schedules of one cut each.
    for (size_t at = 1; at < text.size(); ++at) schedules.push_back({at});
    expect_same_as_one_call(text, schedules, 40, 1);
}

TEST_P(Utf8StreamingTest, OneByteAtATimeWithLittleRoom) {
    const bytes text = source().text(20261222, 300);
    std::vector<size_t> every;
    for (size_t at = 1; at < text.size(); ++at) every.push_back(at);
    // A single schedule holding every position, unlike the many one-cut schedules above: each
    // piece is one byte, so every multi-byte character is split at each of its inner boundaries.
    expect_same_as_one_call(text, {every}, 4, 2);
}

TEST_P(Utf8StreamingTest, RandomCuts) {
    icvtest::random_source rng(3);
    const bytes text = source().text(8, 3000);
    std::vector<std::vector<size_t>> schedules;
    // The last argument runs from 1 to 30 over the thirty schedules.
    for (int k = 0; k < 30; ++k) schedules.push_back(random_cuts(rng, text.size(), 1 + k % 40));
    expect_same_as_one_call(text, schedules, 64, 3);
}

// Two pairs times six flag words make twelve instances of each test above.
INSTANTIATE_TEST_SUITE_P(FlagWords, Utf8StreamingTest,
                         testing::Combine(testing::ValuesIn(kPairs), testing::ValuesIn(kFlagWords)),
                         source_and_flags_name());

std::optional<bytes> corpus() {
    std::ifstream file(std::string(JOHAB_CORPUS_DIR) + "/debian-faq-ko.johab", std::ios::binary);
    // An unreadable file gives nullopt, which makes the test skip; a file that opens but is empty
    // still gives a value.
    if (!file) return std::nullopt;
    return bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The corpus to UTF-8 and back: what the UCS-2BE pair gives, and the text
// itself again, cut at random and with little room both ways.
TEST(Utf8Corpus, BothWaysAsTheUcs2Pair) {
    const std::optional<bytes> johab = corpus();
    if (!johab) GTEST_SKIP() << "no corpus at " << JOHAB_CORPUS_DIR;
    const loaded_module to_utf8(JOHAP92_UTF8_PATH), to_ucs2(JOHAP92_UCS2BE_PATH),
        back(UTF8_JOHAP92_PATH);
    for (const loaded_module *m : {&to_utf8, &to_ucs2, &back})
        ASSERT_TRUE(m->loaded()) << m->error();
    void *cd8 = to_utf8.open_attr(0, nullptr), *cd16 = to_ucs2.open_attr(0, nullptr),
         *cd_back = back.open_attr(0, nullptr);
    const stream_outcome utf8 = convert_whole(johab_to_utf8, to_utf8.entries(), cd8, *johab);
    // The UTF-8 record serves the UCS-2BE module here as well, since both modules read the same
    // Johab source.
    const stream_outcome ucs2 = convert_whole(johab_to_utf8, to_ucs2.entries(), cd16, *johab);
    // The corpus must convert without one illegal byte; the comparisons below rely on a complete
    // conversion.
    ASSERT_TRUE(utf8.illegal_at.empty() && utf8.final_error == 0) << describe(utf8);
    bytes want;
    // Units are joined high byte first: AC 00 becomes U+AC00, written EA B0 80. Testing k + 1
    // keeps the loop from wrapping round on empty output.
    for (size_t k = 0; k + 1 < ucs2.output.size(); k += 2)
        icvtest::put_utf8(want, uint32_t{ucs2.output[k]} << 8 | ucs2.output[k + 1]);
    EXPECT_TRUE(utf8.output == want)
        << "JOHAP92@UTF-8 and JOHAP92@UCS-2BE part at byte " << common_prefix(utf8.output, want);
    // The way back starts from the reference text, not from utf8.output, so it is judged on its
    // own even when the expectation above has failed.
    const stream_outcome johab_again = convert_whole(utf8_to_johab, back.entries(), cd_back, want);
    EXPECT_TRUE(johab_again.output == *johab)
        << "back to Johab, differs from byte " << common_prefix(johab_again.output, *johab);

    icvtest::random_source rng(20261221);
    std::vector<std::vector<size_t>> schedules;
    for (int k = 0; k < 6; ++k) schedules.push_back(random_cuts(rng, johab->size(), 1 + 13 * k));
    expect_same_as_one_call(johab_to_utf8, to_utf8.entries(), cd8, *johab, schedules, 50, 7);
    // Cut positions belong to one text's length; the UTF-8 text differs in length from the Johab
    // one, so new schedules are drawn for it.
    schedules.clear();
    for (int k = 0; k < 6; ++k) schedules.push_back(random_cuts(rng, want.size(), 1 + 13 * k));
    expect_same_as_one_call(utf8_to_johab, back.entries(), cd_back, want, schedules, 50, 8);
    to_utf8.close(cd8);
    to_ucs2.close(cd16);
    back.close(cd_back);
}

}  // namespace
}  // namespace proof
