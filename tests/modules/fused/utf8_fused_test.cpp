// The fused converters of the UTF-8 pairs, every width, in process, against
// the character step alone: what they convert, where they stop, and that a
// caller can never tell them apart. Built twice: with UTF8_FUSED_FORWARD 1
// for JOHAP92 -> UTF-8 (linked with its core), 0 for UTF-8 -> JOHAP92.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fused_widths.h"
#include "tests/support/handle_session.h"
#include "tests/support/johab_syllable.h"
#include "tests/support/johab_text.h"
#include "tests/support/ucs2_text.h"
#include "tests/support/utf8_session.h"
#include "tests/support/utf8_text.h"
#include "utf8_pair_text.h"
#include "width_table_checks.h"

#if UTF8_FUSED_FORWARD
#include "modules/johap92_utf8/fused.h"
// The tests below use only these three names, so each build runs the same test bodies on its own
// direction's table, expected names and selector.
#define PAIR_WIDTHS johap92_utf8_fused_widths
#define PAIR_WIDTH_NAMES JOHAP92_UTF8_WIDTHS
#define PAIR_FOR_THIS_CPU johap92_utf8_fused_for_this_cpu
#else
#include "modules/utf8_johap92/fused.h"
#define PAIR_WIDTHS utf8_johap92_fused_widths
#define PAIR_WIDTH_NAMES UTF8_JOHAP92_WIDTHS
#define PAIR_FOR_THIS_CPU utf8_johap92_fused_for_this_cpu
#endif

namespace {

using session_check::bytes;
using session_check::linked_module;
using session_check::random_source;
using session_check::session_setup;

using utf8_check::FLAG_WORDS;
// UTF8_FUSED_FORWARD is an operand here as well as an #if condition, so it has to be defined as a
// number; an empty definition would not compile.
constexpr const session_check::direction &DIRECTION =
    UTF8_FUSED_FORWARD ? utf8_check::johab_to_utf8 : utf8_check::utf8_to_johab;

// ---- the pair's texts and characters ------------------------------------------------------

#if UTF8_FUSED_FORWARD
// Every input of one character: each byte, each pair from a lead byte.
std::vector<bytes> single_characters() {
    std::vector<bytes> all;
    for (unsigned b = 0; b < 0x80; ++b) all.push_back({uint8_t(b)});
    // Each lead from 80 to FF is paired with every trail, legal or not: 128 single bytes and 128 *
    // 256 pairs, 32896 inputs in all.
    for (unsigned lead = 0x80; lead < 0x100; ++lead)
        for (unsigned trail = 0; trail < 0x100; ++trail)
            all.push_back({uint8_t(lead), uint8_t(trail)});
    return all;
}

struct stop_case {
    const char *name;
    bytes input;
    bool one_shot;
    size_t room;
    // Room counts output bytes and consumed counts input bytes, both for the case's own input
    // without the prefix the test puts before it. With room 3, 'a' takes one byte and leaves two,
    // too few for the three of a syllable, so only 1 byte is consumed.
    size_t consumed;
};
const stop_case STOP_CASES[] = {
    {"illegal lead byte before a letter", {'a', 0xD4, 0x41}, false, 64, 1},
    {"illegal pair", {'a', 0xD8, 0xFF}, false, 64, 1},
    {"lone lead byte at the end", {'a', 0x88}, false, 64, 1},
    {"euro sign Johab lacks", {0x88, 0x61, 0xD9, 0xE6}, false, 64, 2},
    {"NUL of a one-shot conversion", {'a', 0, 'b'}, true, 64, 1},
    {"NUL of an ordinary conversion", {'a', 0, 'b'}, false, 64, 3},
    {"room for two bytes before a syllable", {'a', 0x88, 0x61}, false, 3, 1},
    {"room for one syllable of two", {0x88, 0x61, 0x88, 0x62}, false, 5, 2},
    {"room for none", {'a'}, false, 0, 0},
};
#else
// Every BMP scalar value, characters beyond it, and every sequence of one
// and two bytes and of three from E0 to F4 (ill-formed and cut short too).
std::vector<bytes> single_characters() {
    std::vector<bytes> all;
    for (uint32_t u = 0; u < 0x10000; ++u)
        if (u < 0xD800 || u > 0xDFFF) all.push_back(icvtest::utf8_of({u}));
    // The step of 3FF takes 1026 characters and lands exactly on the last one, U+10FFFF, because
    // FFFFF is 1025 times 3FF.
    for (uint32_t u = 0x10000; u <= 0x10FFFF; u += 0x3FF) all.push_back(icvtest::utf8_of({u}));
    for (unsigned b = 0x80; b < 0x100; ++b) {
        all.push_back({uint8_t(b)});
        for (unsigned c = 0; c < 0x100; ++c) {
            all.push_back({uint8_t(b), uint8_t(c)});
            // The third bytes are the two ends of the continuation range, 80 and BF, a letter, and
            // C0 just past the range. Some sequences repeat a character added above, EA B0 80
            // being U+AC00; the repeats are simply tried again.
            if (b >= 0xE0 && b <= 0xF4 && c >= 0x80 && c < 0xC0)
                for (unsigned d : {0x41u, 0x80u, 0xBFu, 0xC0u})
                    all.push_back({uint8_t(b), uint8_t(c), uint8_t(d)});
        }
    }
    return all;
}

struct stop_case {
    const char *name;
    bytes input;
    bool one_shot;
    size_t room;
    // Relative to the case's input, as room is. With room 2, 'a' takes one byte and the one left
    // cannot hold a two-byte Johab syllable, so consumed is 1.
    size_t consumed;
};
const stop_case STOP_CASES[] = {
    {"byte-order mark", {'a', 0xEF, 0xBB, 0xBF, 'b'}, false, 64, 1},
    {"surrogate", {'a', 0xED, 0xA0, 0x80}, false, 64, 1},
    {"overlong form", {0xEA, 0xB0, 0x80, 0xC0, 0xAF}, false, 64, 3},
    {"lone continuation byte", {'a', 0x80}, false, 64, 1},
    {"sequence cut short at the end", {'a', 0xEA, 0xB0}, false, 64, 1},
    {"sequence cut short by a letter", {'a', 0xEA, 0xB0, 'b'}, false, 64, 1},
    {"character Johab lacks", {'a', 0xC3, 0xA9}, false, 64, 1},
    {"character beyond U+FFFF", {'a', 0xF0, 0x9F, 0x98, 0x80}, false, 64, 1},
    {"past the syllables", {0xED, 0x9E, 0xA3, 0xED, 0x9E, 0xA4}, false, 64, 3},
    {"NUL of a one-shot conversion", {'a', 0, 'b'}, true, 64, 1},
    {"NUL of an ordinary conversion", {'a', 0, 'b'}, false, 64, 3},
    {"room for one byte before a syllable", {'a', 0xEA, 0xB0, 0x80}, false, 2, 1},
    {"room for none", {'a'}, false, 0, 0},
};
#endif

// ---- the fixture ------------------------------------------------------------------------

class Utf8Fused : public testing::TestWithParam<fused_width> {
protected:
    // A width this processor lacks is skipped before a handle is opened, so its entry is never
    // called.
    void SetUp() override {
        if (!width_check::processor_runs(GetParam().isa))
            GTEST_SKIP() << width_check::skip_reason(GetParam());
        st_ = static_cast<conv_state *>(_icv_open());
        ASSERT_NE(st_, reinterpret_cast<conv_state *>(-1));
    }
    void TearDown() override {
        // TearDown also runs after a skip in SetUp, when st_ is still null.
        if (st_ != nullptr) _icv_close(st_);
    }

    // The converter alone on a fresh call; the bytes consumed, and its output.
    size_t run(const bytes &input, size_t room, bytes &output) {
        std::vector<char> in(input.begin(), input.end());
        icvtest::guarded_output out(room);
        call_buffers io{in.data(), in.size(), out.data(), room};
        GetParam().entry(st_, &io);
        // The pointer must have moved by exactly what the count lost: of 5 bytes with 2 left, it
        // stands at 3. The count is checked against the size before the subtraction, which would
        // otherwise wrap. A fatal ASSERT cannot be used in a function that returns a value, so a
        // mismatch is recorded, 0 is returned and output is left as it was.
        if (io.in < in.data() || io.in_left > in.size() ||
            io.in != in.data() + (in.size() - io.in_left)) {
            ADD_FAILURE() << "input pointer and count moved apart";
            return 0;
        }
        output = out.written(io.out, io.out_left);
        return in.size() - io.in_left;
    }

    session_setup setup(uint32_t flags, bool one_shot, uint64_t seed = 1) const {
        session_setup s;
        s.module = &linked_module();
        s.flags = flags;
        s.one_shot = one_shot;
        // This ties the session to the width under test; a test that wants no fused entry clears
        // the field afterwards.
        s.fused = GetParam().entry;
        s.seed = seed;
        return s;
    }

    conv_state *st_ = nullptr;
};

TEST(Utf8FusedInstalled, TheTableHoldsThePairsWidthsUpToTheCap) {
    width_check::expect_rows(PAIR_WIDTHS, PAIR_WIDTH_NAMES);
}

TEST(Utf8FusedInstalled, OpenGivesEveryHandleTheWidestThisProcessorRuns) {
    width_check::expect_open_installs_widest(PAIR_WIDTHS, _icv_open_attr, _icv_close);
    // The selector is checked apart from open, against the widest row worked out from the table,
    // so the two ways of choosing a width cannot drift apart.
    EXPECT_EQ(PAIR_FOR_THIS_CPU(), width_check::widest_runnable(PAIR_WIDTHS));
}

// Every character that needs no policy, with letters mixed in at random, in
// one call: all of it, and what the character step writes for it.
TEST_P(Utf8Fused, ConvertsEveryPlainCharacterInOneCall) {
    random_source rng(7);
    bytes input;
    session_setup s = setup(0, false);
    // Only the reference handle of this pair is called, so it needs no fused entry.
    s.fused = nullptr;
    const session_check::handle_pair step(DIRECTION, s);
    for (const bytes &c : single_characters()) {
        const auto alone = session_check::call(step, step.reference(), &c, 0, c.size(), 16);
        // A character is plain when, with no flags set, the character step returns 0, takes all
        // its bytes and writes something. Asking the step itself keeps this list in line with the
        // tables.
        if (alone.result != 0 || alone.in_moved != c.size() || alone.out_moved == 0) continue;
        // The fused converter stops before a byte-order mark, as STOP_CASES has it, so one in the
        // middle would end the single call early. Johab inputs here have at most two bytes and
        // never match.
        if (c == bytes{0xEF, 0xBB, 0xBF}) continue;
        // The values run from 01 to 7F, so no NUL is mixed in. A single extra byte also shifts the
        // characters after it to other offsets.
        if (rng.chance(30)) input.push_back(static_cast<unsigned char>(1 + rng.below(0x7F)));
        input.insert(input.end(), c.begin(), c.end());
    }
    const auto want =
        session_check::call(step, step.reference(), &input, 0, input.size(), 3 * input.size());
    // The expected output is worth comparing only if the step took the joined text whole.
    ASSERT_EQ(want.in_moved, input.size());
    bytes output;
    // The room is exactly what the step wrote, so the converter must fill it to the last byte and
    // still take all the input.
    EXPECT_EQ(run(input, want.out_moved, output), input.size());
    EXPECT_TRUE(output == bytes(want.out_buffer.begin(),
                                want.out_buffer.begin() + static_cast<long>(want.out_moved)));
}

// Stops exactly before what the character step must handle, after no
// prefix and after one long enough for vector windows.
TEST_P(Utf8Fused, StopsBeforeWhatNeedsTheCharacterStep) {
    for (const auto &c : STOP_CASES) {
        for (const size_t prefix : {size_t{0}, size_t{70}}) {
            SCOPED_TRACE(std::string(c.name) + ", prefix " + std::to_string(prefix));
            // Each x is one byte in and one byte out, so the prefix adds equally to room and
            // consumed: a case with room 3 and consumed 1 becomes 73 and 71 after 70 of them.
            bytes input(prefix, 'x');
            input.insert(input.end(), c.input.begin(), c.input.end());
            // All cases share one handle, so the flag is set for each; otherwise a one-shot case
            // would carry over to the next. The two NUL cases differ in this flag alone.
            st_->via_iconvstr = c.one_shot;
            bytes output;
            EXPECT_EQ(run(input, prefix + c.room, output), prefix + c.consumed);
        }
    }
}

// Every character alone and amid plain text, with ample room and with room
// that ends near it, under the policies.
TEST_P(Utf8Fused, EveryCharacterAgreesWithTheCharacterStep) {
    // A run of Hangul first, so that the character lands inside one too.
    bytes plain;
    // The numbers go from 0 to 23 * 463 = 10649, spread over the 11172 syllables. The run is 48
    // bytes long in Johab and 72 in UTF-8.
    for (unsigned k = 0; k < 24; ++k) {
#if UTF8_FUSED_FORWARD
        const unsigned code = johab_codes::syllable_number(k * 463 % 11172);
        plain.insert(plain.end(), {uint8_t(code >> 8), uint8_t(code)});
#else
        icvtest::put_utf8(plain, 0xAC00 + k * 463 % 11172);
#endif
    }
    const bytes text_after = generated_text(3, 40);
    plain.insert(plain.end(), text_after.begin(), text_after.end());
    struct config {
        uint32_t flags;
        bool one_shot;
    };
    for (const config &cfg :
         {config{0, false}, config{ICV_ILLEGAL_REPLACE_HEX | ICV_NON_ID_DISCARD, false},
          config{0, true}}) {
        const session_check::handle_pair h(DIRECTION, setup(cfg.flags, cfg.one_shot));
        size_t n = 0;
        for (const bytes &c : single_characters()) {
            // The place goes from 0 to 40, always inside the Hangul run. It may cut a syllable: at
            // 5 in Johab text, two syllables and a lone lead byte come before the character.
            const size_t at = n++ % 41;
            bytes text(plain.begin(),
                       plain.begin() + static_cast<long>(std::min(at, plain.size())));
            text.insert(text.end(), c.begin(), c.end());
            text.insert(text.end(), plain.begin(), plain.end());
            // The cast gives both pointers one type, which the braced list needs.
            for (const bytes *input : {&c, static_cast<const bytes *>(&text)}) {
                // The first room is ample; the second varies from 0 to 31. At place 20 with n
                // already 21 it is 15 + 1 = 16: in UTF-8 text the six whole syllables before that
                // place take 12 bytes of Johab, leaving 4 for what follows.
                for (const size_t room : {3 * input->size() + 8, at * 3 / 4 + (n & 1)}) {
                    const std::string d = session_check::compare(h, input, 0, input->size(), room);
                    ASSERT_EQ(d, "") << "input " << testing::PrintToString(*input) << ", flags "
                                     << cfg.flags << ", room " << room;
                }
            }
        }
    }
}

// Generated text under every flag word, one-shot or not, fed in random
// pieces with random room, resets and flag changes between calls.
TEST_P(Utf8Fused, GeneratedTextAgreesWithTheCharacterStep) {
    for (uint64_t seed = 1; seed <= 80; ++seed) {
        const bytes input = generated_text(seed, 1 + seed % 60);
        unsigned k = 0;
        for (const uint32_t flags : FLAG_WORDS) {
            for (const bool one_shot : {false, true}) {
                // The input stays the same for a seed while k gives each combination of flags and
                // one-shot its own session seed.
                session_setup s = setup(flags, one_shot, seed * 1000 + k++);
                s.requests_between_calls = seed % 3 != 0;
                const std::string d = session_check::run_session(DIRECTION, input, s);
                ASSERT_EQ(d, "") << "seed " << seed << ", flags " << flags
                                 << (one_shot ? " one-shot" : "");
            }
        }
    }
}

// Short texts split into two calls at every point, with every output room.
TEST_P(Utf8Fused, RandomTextAgreesAtEverySplitAndRoom) {
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        const bytes input = generated_text(seed * 7919, seed % 2 ? 10 : 45);
        // Between them the twelve seeds cover all four combinations: 3 and 9 set flags only, 2 and
        // 4 one-shot only, 6 and 12 both, 1 and 5 neither.
        const session_setup s =
            setup(seed % 3 == 0 ? ICV_ILLEGAL_REPLACE | ICV_NON_ID_REPLACE_HEX : 0, seed % 2 == 0);
        for (size_t split = 0; split <= input.size(); ++split) {
            // Every room up to 16 is tried, then the steps widen with the room: 18, 20 and so on
            // by twos to 32, then 35. This bounds the number of runs on the longer texts.
            for (size_t room = 0; room <= 3 * input.size() + 2; room += 1 + room / 16) {
                // A call leaves state in its handles, so each split and room starts from a new
                // pair.
                const session_check::handle_pair h(DIRECTION, s);
                const size_t slack = split % 2 ? session_check::SLACK : 0;
                const auto a =
                    session_check::call(h, h.fast(), &input, 0, split, room, true, slack);
                const auto b =
                    session_check::call(h, h.reference(), &input, 0, split, room, true, slack);
                ASSERT_TRUE(a == b) << "seed " << seed << ", split " << split << ", room " << room
                                    << "\n  fused:     " << session_check::describe(a)
                                    << "\n  reference: " << session_check::describe(b);
                // The second call starts where the first stopped, not at the split, so bytes left
                // for want of room or of the rest of a character are offered again. Since a equals
                // b by now, a's count holds for both handles.
                const std::string d =
                    session_check::compare(h, &input, a.in_moved, input.size(), room);
                ASSERT_EQ(d, "") << "seed " << seed << ", split " << split << ", room " << room;
            }
        }
    }
}

// Every row of the table becomes a test, and widths this processor cannot run show up as skipped
// rather than missing.
INSTANTIATE_TEST_SUITE_P(Widths, Utf8Fused, testing::ValuesIn(width_check::rows_of(PAIR_WIDTHS)),
                         width_check::width_name());

}  // namespace
