// A pair's fused converter in every width of its table against the
// character step alone, in process: what it converts, where it stops, and
// that a caller can never tell them apart. One set of cases over a
// direction trait (fused_directions.h); each build of this file links one
// pair's core and names it (FUSED_DIRECTION).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fused_directions.h"
#include "utf8_directions.h"
#include "width_table_checks.h"

namespace {

using direction_check::bytes;
using direction_check::call_config;
using direction_check::stop_case;
using session_check::linked_module;
using session_check::random_source;
using session_check::session_setup;

#if defined(FUSED_DIRECTION_UCS2BE_JOHAP92)
using D = direction_check::ucs2_to_johab;
constexpr const char *HELD_WIDTHS = UCS2BE_JOHAP92_WIDTHS;
#elif defined(FUSED_DIRECTION_JOHAP92_UTF8)
using D = direction_check::johab_to_utf8;
constexpr const char *HELD_WIDTHS = JOHAP92_UTF8_WIDTHS;
#elif defined(FUSED_DIRECTION_UTF8_JOHAP92)
using D = direction_check::utf8_to_johab;
constexpr const char *HELD_WIDTHS = UTF8_JOHAP92_WIDTHS;
#else
using D = direction_check::johab_to_ucs2;
constexpr const char *HELD_WIDTHS = JOHAP92_UCS2BE_WIDTHS;
#endif

const std::vector<fused_width> WIDTHS = width_check::rows_of(D::widths());

bytes from_hex(const std::string &text) {
    bytes b;
    for (size_t k = 0; k + 1 < text.size(); k += 3)
        b.push_back(static_cast<unsigned char>(std::stoul(text.substr(k, 2), nullptr, 16)));
    return b;
}

void append(bytes &to, const bytes &more) { to.insert(to.end(), more.begin(), more.end()); }

TEST(FusedConverterInstalled, TheTableHoldsThePairsWidthsUpToTheCap) {
    width_check::expect_rows(D::widths(), HELD_WIDTHS);
}

TEST(FusedConverterInstalled, OpenGivesEveryHandleTheWidestThisProcessorRuns) {
    width_check::expect_open_installs_widest(D::widths(), _icv_open_attr, _icv_close);
    EXPECT_EQ(icv_fused_widest_runnable(D::widths()), width_check::widest_runnable(D::widths()));
    EXPECT_EQ(D::for_this_cpu(), width_check::widest_runnable(D::widths()));
}

// ---- what the fused converter covers ---------------------------------------------------

class FusedConverter : public testing::TestWithParam<fused_width> {
protected:
    void SetUp() override {
        if (!width_check::processor_runs(GetParam().isa))
            GTEST_SKIP() << width_check::skip_reason(GetParam());
        st_ = static_cast<conv_state *>(_icv_open());
        ASSERT_NE(st_, reinterpret_cast<conv_state *>(-1));
    }
    void TearDown() override {
        if (st_ != nullptr) _icv_close(st_);
    }

    // Runs the converter alone on the input, with `past` in memory after it
    // (not offered); returns the bytes consumed and the output.
    size_t run(const bytes &input, size_t room, bytes &output, const bytes &past = {}) {
        std::vector<char> in(input.begin(), input.end());
        in.insert(in.end(), past.begin(), past.end());
        // Filled with A5, not zero (the high byte of ASCII in UCS-2), with a
        // guard behind the room: a byte counted but never written, or one
        // written past the room, shows.
        icvtest::guarded_output out(room);
        call_buffers io{in.data(), input.size(), out.data(), room};
        GetParam().entry(st_, &io);
        // The pointer is checked against the input first: a count that ran
        // past zero and a pointer that moved backwards would agree once both
        // had wrapped.
        if (io.in < in.data() || io.in_left > input.size() ||
            io.in != in.data() + (input.size() - io.in_left)) {
            ADD_FAILURE() << "input pointer and count moved apart";
            output.clear();
            return 0;
        }
        output = out.written(io.out, io.out_left);
        return input.size() - io.in_left;
    }
    unicode_udata *ucs2_side() const { return static_cast<unicode_udata *>(D::ucs2_side(st_)); }
    bool byte_order_assigned() const { return ucs2_side()->endianness_set != 0; }
    // Where a UCS-2 side keeps a byte order: whether it is settled now.
    void expect_byte_order_settled(bool settled) const {
        if constexpr (D::HOLDS_BYTE_ORDER) {
            EXPECT_EQ(byte_order_assigned(), settled);
        }
    }
    void reset() const { _icv_iconv(st_, nullptr, nullptr, nullptr, nullptr); }

    conv_state *st_ = nullptr;
};

// Every plain character, mixed with ASCII so that they meet in every
// arrangement, in one call, against values worked out here.
TEST_P(FusedConverter, ConvertsEveryPlainCharacterInOneCall) {
    random_source rng(7);
    bytes input, expected;
    for (const auto &[in, out] : D::plain_characters()) {
        if (rng.chance(30)) {
            const unsigned char a = static_cast<unsigned char>(1 + rng.below(0x7F));
            append(input, D::ascii(a));
            append(expected, D::ascii_output(a));
        }
        append(input, in);
        append(expected, out);
    }
    bytes output;
    EXPECT_EQ(run(input, expected.size(), output), input.size());
    EXPECT_EQ(output, expected);
    expect_byte_order_settled(true);
}

// Stops exactly before what the character step must handle: with no
// prefix, after one that makes a small call (short windows), after one
// long enough for the full windows, and after a long ASCII run.
TEST_P(FusedConverter, StopsBeforeWhatNeedsTheCharacterStep) {
    struct prefix_kind {
        size_t pieces;
        bool ascii_only;
    };
    for (const stop_case &c : D::stop_cases()) {
        for (const auto [prefix, ascii_only] : {prefix_kind{0, false}, prefix_kind{10, false},
                                                prefix_kind{45, false}, prefix_kind{70, true}}) {
            SCOPED_TRACE(std::string(c.name) + ", prefix " + std::to_string(prefix) +
                         (ascii_only ? " ASCII" : ""));
            bytes input, prefix_output;
            for (size_t k = 0; k < prefix; ++k) {
                const bool ascii = ascii_only || k % 3 == 2;
                const unsigned s = static_cast<unsigned>(k * 97);
                append(input, ascii ? D::ascii(' ') : D::syllable(s));
                append(prefix_output, ascii ? D::ascii_output(' ') : D::syllable_output(s));
            }
            const size_t prefix_bytes = input.size();
            append(input, from_hex(c.input));
            st_->via_iconvstr = c.one_shot;
            bytes output;
            const size_t consumed = run(input, prefix_output.size() + c.room, output);
            EXPECT_EQ(consumed, prefix_bytes + c.consumed);
            expect_byte_order_settled(D::order_settled(consumed, output.size()));
            reset();  // afresh for the next case
        }
    }
}

// An incomplete character that ends the input, at every place a window
// can put it, waits for the rest even when the bytes after the input would
// complete it.
TEST_P(FusedConverter, IncompleteEndWaitsWhateverFollowsInMemory) {
    const bytes end = D::incomplete_end();
    for (size_t length = 2; length <= 80; ++length) {
        for (const bool syllables : {false, true}) {
            SCOPED_TRACE("length " + std::to_string(length) +
                         (syllables ? ", syllables" : ", ASCII"));
            bytes input;
            for (unsigned k = 0;; ++k) {
                const bytes next = syllables && k % 2 == 0 ? D::syllable(k * 41) : D::ascii('a');
                if (input.size() + next.size() + end.size() > length) break;
                append(input, next);
            }
            const size_t plain = input.size();
            append(input, end);
            bytes output;
            EXPECT_EQ(run(input, D::OUTPUT_GROWTH * length + 64, output, D::past_the_end()), plain);
            reset();
        }
    }
}

// A NUL stops a one-shot conversion wherever it stands in a long ASCII run,
// and is an ordinary character otherwise.
TEST_P(FusedConverter, NulInALongAsciiRunStopsOnlyAOneShot) {
    const size_t unit = D::ascii('a').size();
    for (size_t at = 0; at < 160; ++at) {
        SCOPED_TRACE("NUL at " + std::to_string(at));
        bytes input;
        for (size_t k = 0; k < 200; ++k) append(input, D::ascii(k == at ? 0 : 'a'));
        bytes output;
        st_->via_iconvstr = 1;
        EXPECT_EQ(run(input, D::OUTPUT_GROWTH * input.size(), output), at * unit);
        reset();
        st_->via_iconvstr = 0;
        EXPECT_EQ(run(input, D::OUTPUT_GROWTH * input.size(), output), input.size());
        reset();
    }
}

#if !defined(FUSED_DIRECTION_JOHAP92_UTF8) && !defined(FUSED_DIRECTION_UTF8_JOHAP92)
// A UCS-2 side whose byte order is little-endian is the encoding's business.
TEST_P(FusedConverter, LeavesALittleEndianUcs2SideAlone) {
    ucs2_side()->endianness_set = 1;
    ucs2_side()->little_endian = 1;
    bytes input, output;
    for (const unsigned char c : {'A', 'B', 'C'}) append(input, D::ascii(c));
    EXPECT_EQ(run(input, 16, output), 0u);
}
#endif

#if defined(FUSED_DIRECTION_JOHAP92_UTF8)
// Runs that fill whole windows of one kind, at every room and after a
// prefix of none to two ASCII bytes: the room ends in a run of three-byte
// sequences, of table characters, just past and just before what stops
// them, and at every place a window can put them.
TEST_P(FusedConverter, WindowRunsAgreeWithTheCharacterStepAtEveryRoom) {
    for (const auto &[name, run] : D::window_runs()) {
        for (size_t prefix = 0; prefix <= 2; ++prefix) {
            bytes input(prefix, 'p');
            append(input, run);
            for (const bool one_shot : {false, true}) {
                session_setup setup;
                setup.module = &linked_module();
                setup.fused = GetParam().entry;
                setup.one_shot = one_shot;
                for (size_t room = 0; room <= D::OUTPUT_GROWTH * input.size() + 2; ++room) {
                    const session_check::handle_pair h(D::dir(), setup);
                    // Every other call with an output buffer of exactly the
                    // room, where a sanitizer sees a store past it.
                    const size_t slack = room % 2 ? 0 : session_check::SLACK;
                    const auto a = session_check::call(h, h.fast(), &input, 0, input.size(), room,
                                                       true, slack);
                    const auto b = session_check::call(h, h.reference(), &input, 0, input.size(),
                                                       room, true, slack);
                    ASSERT_TRUE(a == b)
                        << name << ", prefix " << prefix << (one_shot ? ", one-shot" : "")
                        << ", room " << room << "\n  fused:     " << session_check::describe(a)
                        << "\n  reference: " << session_check::describe(b);
                }
            }
        }
    }
}
#endif

// ---- indistinguishable from the character step -------------------------------------------

// Every code, alone and amid plain text at a varying place, with room for
// everything and with room that ends near it.
TEST_P(FusedConverter, EveryCodeAgreesWithTheCharacterStep) {
    bytes plain;
    for (unsigned k = 0; plain.size() < D::CODE_PLAIN_BYTES; ++k)
        append(plain, k % 4 == 3 ? D::ascii(static_cast<unsigned char>('a' + k % 26))
                                 : D::syllable(k * 331 % 11172));
    append(plain, D::code_plain_tail());
    const std::vector<std::pair<unsigned, bytes>> codes = D::every_code();
    for (const call_config &config : D::CODE_CONFIGS) {
        session_setup setup;
        setup.module = &linked_module();
        setup.flags = config.flags;
        setup.one_shot = config.one_shot;
        setup.fused = GetParam().entry;
        const session_check::handle_pair h(D::dir(), setup);
        for (const auto &[k, single] : codes) {
            const size_t at = D::code_place(k);
            bytes text(plain.begin(), plain.begin() + static_cast<long>(at));
            append(text, single);
            append(text, plain);
            for (const bytes *input : {&single, static_cast<const bytes *>(&text)}) {
                for (const size_t room :
                     {D::OUTPUT_GROWTH * input->size() + 8, D::near_room(at, k)}) {
                    const std::string d = session_check::compare(h, input, 0, input->size(), room);
                    ASSERT_EQ(d, "") << "code " << std::hex << k << std::dec << ", flags "
                                     << config.flags << (config.one_shot ? " one-shot" : "")
                                     << ", room " << room << ", length " << input->size();
                }
            }
        }
    }
}

// Generated text under every interesting flag word, one-shot or not, fed in
// random pieces with random room, resets and flag changes between calls.
TEST_P(FusedConverter, GeneratedTextAgreesWithTheCharacterStep) {
    for (uint64_t seed = 1; seed <= D::GENERATED_SEEDS; ++seed) {
        const bytes input = D::generated_text(seed, 1 + seed % 60);
        unsigned k = 0;
        for (const uint32_t flags : D::dir().flag_words) {
            for (const bool one_shot : {false, true}) {
                session_setup setup;
                setup.module = &linked_module();
                setup.flags = flags;
                setup.one_shot = one_shot;
                setup.fused = GetParam().entry;
                setup.seed = seed * 1000 + k++;
                setup.requests_between_calls = seed % 3 != 0;
                const std::string d = session_check::run_session(D::dir(), input, setup);
                ASSERT_EQ(d, "") << "seed " << seed << ", flags " << flags
                                 << (one_shot ? " one-shot" : "");
            }
        }
    }
}

// Generated text split into two calls at every point, with every output
// room up to the whole output.
TEST_P(FusedConverter, TextAgreesAtEverySplitAndRoom) {
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        const bytes input = D::generated_text(seed * 7919, D::split_pieces(seed));
        session_setup setup;
        setup.module = &linked_module();
        setup.fused = GetParam().entry;
        setup.one_shot = seed % 2 == 0;
        setup.flags = seed % 3 == 0 ? ICV_ILLEGAL_REPLACE | ICV_NON_ID_REPLACE_HEX : 0;
        for (size_t split = 0; split <= input.size(); ++split) {
            for (size_t room = 0; room <= D::OUTPUT_GROWTH * input.size() + 2;
                 room += 1 + room / 16) {
                const session_check::handle_pair h(D::dir(), setup);
                // Every other call with an output buffer of exactly the room.
                const size_t slack = split % 2 ? session_check::SLACK : 0;
                const auto a =
                    session_check::call(h, h.fast(), &input, 0, split, room, true, slack);
                const auto b =
                    session_check::call(h, h.reference(), &input, 0, split, room, true, slack);
                ASSERT_TRUE(a == b) << "seed " << seed << ", split " << split << ", room " << room
                                    << "\n  fused:     " << session_check::describe(a)
                                    << "\n  reference: " << session_check::describe(b);
                const std::string d =
                    session_check::compare(h, &input, a.in_moved, input.size(), room);
                ASSERT_EQ(d, "") << "seed " << seed << ", split " << split << ", room " << room;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, FusedConverter, testing::ValuesIn(WIDTHS),
                         width_check::width_name());

}  // namespace
