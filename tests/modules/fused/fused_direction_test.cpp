// A pair's fused converter in every width of its table against the
// character step alone, in process: what it converts, where it stops, and
// that a caller can never tell them apart. One set of cases over a
// direction trait (fused_directions.h); each build of this file links one
// pair's core and names it (FUSED_DIRECTION).
#include <gtest/gtest.h>
#include <iconv.h>

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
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
    width_check::expect_plain_call_follows_the_converter(_icv_open_attr, _icv_close, _icv_iconv);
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
    size_t run(const bytes &input, size_t room, bytes &output, const bytes &past = {},
               fused_convert_fn_t entry = nullptr) {
        std::vector<char> in(input.begin(), input.end());
        in.insert(in.end(), past.begin(), past.end());
        // Filled with A5, not zero (the high byte of ASCII in UCS-2), with a
        // guard behind the room: a byte counted but never written, or one
        // written past the room, shows.
        icvtest::guarded_output out(room);
        call_buffers io{in.data(), input.size(), out.data(), room};
        (entry != nullptr ? entry : GetParam().entry)(st_, &io);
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

#if defined(FUSED_DIRECTION_UTF8_JOHAP92)
// Sequences the windows must check, ill-formed or needing the character
// step or plain, at every byte of a window and across its edge: after
// syllables only (the fixed stride) and after mixed text, shifted by up to
// two ASCII bytes. The width stops where the scalar width stops, with the
// same output, and a caller cannot tell it from the character step.
TEST_P(FusedConverter, SequencesAtEveryPlaceOfAWindowAsTheScalarWidth) {
    const struct {
        const char *name, *hex;
    } sequences[] = {
        {"third byte missing", "E3 80 41"},
        {"continuation too many", "E3 80 80 80"},
        {"lead byte before a lead byte", "EA EA B0 80"},
        {"overlong three-byte form", "E0 9F BF"},
        {"overlong three-byte form of a letter", "E0 81 81"},
        {"overlong two-byte form", "C1 81"},
        {"surrogate", "ED A0 80"},
        {"lone continuation", "80"},
        {"two-byte lead before a letter", "C3 41"},
        {"byte-order mark", "EF BB BF"},
        {"beyond U+FFFF", "F0 9F 98 80"},
        {"past U+10FFFF", "F4 90 80 80"},
        {"F5 and FF", "F5 80 FF"},
        {"character Johab lacks", "C3 A9"},
        {"last syllable, then U+D7FF", "ED 9E A3 ED 9F BF"},
        {"lowest three-byte value", "E0 A0 80"},
        {"user-defined, symbol, inverted mark", "EF 9C 80 E3 80 80 C2 A1"},
    };
    const fused_convert_fn_t scalar = WIDTHS.front().entry;
    session_setup setup;
    setup.module = &linked_module();
    setup.fused = GetParam().entry;
    const session_check::handle_pair h(D::dir(), setup);
    for (const auto &sequence : sequences) {
        for (const bool syllables_only : {true, false}) {
            for (size_t shift = 0; shift < 3; ++shift) {
                for (size_t before = 0; before < 40; ++before) {
                    bytes input(shift, 'a');
                    for (size_t k = 0; k < before; ++k)
                        append(input, syllables_only || k % 4 != 3
                                          ? D::syllable(static_cast<unsigned>(k * 37))
                                          : D::ascii(' '));
                    SCOPED_TRACE(std::string(sequence.name) + ", at byte " +
                                 std::to_string(input.size()));
                    append(input, from_hex(sequence.hex));
                    for (unsigned k = 0; k < 30; ++k) append(input, D::syllable(k * 53));
                    const size_t room = 2 * input.size() + 64;
                    bytes output, expected;
                    const size_t consumed = run(input, room, output);
                    ASSERT_EQ(consumed, run(input, room, expected, {}, scalar));
                    ASSERT_EQ(output, expected);
                    ASSERT_EQ(session_check::compare(h, &input, 0, input.size(), room), "");
                }
            }
        }
    }
}
#endif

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

#if defined(FUSED_DIRECTION_UCS2BE_JOHAP92)
// A unit the character step must see at every lane of the first ten
// windows of a run the windows take whole (ASCII in groups of windows,
// Hangul, and text that mixes ASCII, Hangul, the user-defined area and the
// table's characters in every window): the converter stops exactly before
// it, wherever a window or a group of them meets it, with the character
// step's output and state.
TEST_P(FusedConverter, StopsAtEveryLaneOfEveryKindOfRun) {
    std::map<unsigned, bytes> user_defined;
    std::vector<std::pair<bytes, bytes>> table;  // neither syllables nor user-defined
    for (const auto &[in, out] : D::plain_characters()) {
        const unsigned u = unsigned{in[0]} << 8 | in[1];
        if (u >= 0xF700 && u <= 0xF7BB)
            user_defined[u] = out;
        else if (u < 0xAC00 || u > 0xD7A3)
            table.emplace_back(in, out);
    }
    ASSERT_EQ(user_defined.size(), 188u);
    ASSERT_FALSE(table.empty());
    constexpr unsigned RUN = 200, STOPS_UP_TO = 160;
    // Unit j of a run, and its output.
    auto unit_of = [&](const std::string &kind, unsigned j) -> std::pair<bytes, bytes> {
        const unsigned syllable = j * 37 % 11172;
        const unsigned char ascii = static_cast<unsigned char>('!' + j % 90);
        switch (kind == "mixed" ? j % 5 : kind == "ASCII" ? 0 : 1) {
        case 0:
            return {D::ascii(ascii), D::ascii_output(ascii)};
        case 1:
        case 2:
            return {D::syllable(syllable), D::syllable_output(syllable)};
        case 3: {
            return {direction_check::two_bytes(0xF700 + j % 188),
                    user_defined.at(0xF700 + j % 188)};
        }
        default:
            return table[j * 7 % table.size()];
        }
    };
    const struct {
        const char *name;
        unsigned unit;
    } stops[] = {
        {"high surrogate", 0xD800},  {"low surrogate", 0xDFFF}, {"character Johab lacks", 0x20AC},
        {"byte-order mark", 0xFEFF}, {"C1 control", 0x0080},    {"non-character", 0xFFFF}};
    for (const std::string kind : {"ASCII", "Hangul", "mixed"}) {
        std::vector<std::pair<bytes, bytes>> units;
        for (unsigned j = 0; j < RUN; ++j) units.push_back(unit_of(kind, j));
        for (const auto &stop : stops) {
            for (unsigned at = 0; at < STOPS_UP_TO; ++at) {
                SCOPED_TRACE(kind + " run, " + stop.name + " at unit " + std::to_string(at));
                bytes input, expected;
                for (unsigned j = 0; j < RUN; ++j) {
                    if (j == at) append(input, direction_check::two_bytes(stop.unit));
                    append(input, units[j].first);
                    if (j < at) append(expected, units[j].second);
                }
                bytes output;
                ASSERT_EQ(run(input, 2 * input.size(), output), 2 * at);
                ASSERT_EQ(output, expected);
                reset();
            }
        }
    }
}

// Every shape of each half of a window (which of its eight units are ASCII,
// the others Hangul), with a unit of the user-defined area or the table in
// the window's first two-byte lane or not, and a stop at the window's end or
// none: the output agrees with the scalar converter's and with the values
// worked out here, whatever the room after it holds.
TEST_P(FusedConverter, PacksEveryShapeOfWindowHalf) {
    const fused_convert_fn_t scalar = WIDTHS.front().entry;
    // A unit past the user-defined area's gap, and one of the table.
    std::pair<bytes, bytes> rare[2];
    for (const auto &[in, out] : D::plain_characters()) {
        const unsigned u = unsigned{in[0]} << 8 | in[1];
        if (u == 0xF74E) rare[0] = {in, out};
        if (u == 0x3000) rare[1] = {in, out};
    }
    ASSERT_FALSE(rare[0].second.empty() || rare[1].second.empty());
    for (const int with_rare : {-1, 0, 1}) {
        for (const bool stop : {false, true}) {
            bytes input, expected;
            for (unsigned shape = 0; shape < 256; ++shape) {
                // The second half takes every shape too, in another order.
                const unsigned ascii = shape | ((shape * 73 + 11) & 0xFF) << 8;
                bool rare_placed = with_rare < 0;
                for (unsigned lane = 0; lane < 16; ++lane) {
                    const unsigned j = shape * 16 + lane;
                    if (ascii >> lane & 1) {
                        const unsigned char a = static_cast<unsigned char>('!' + j % 90);
                        append(input, D::ascii(a));
                        append(expected, D::ascii_output(a));
                    } else if (!rare_placed) {
                        rare_placed = true;
                        append(input, rare[with_rare].first);
                        append(expected, rare[with_rare].second);
                    } else {
                        append(input, D::syllable(j * 37 % 11172));
                        append(expected, D::syllable_output(j * 37 % 11172));
                    }
                }
            }
            const size_t converted = input.size();
            if (stop) append(input, direction_check::two_bytes(0xD800));
            SCOPED_TRACE(std::string(with_rare < 0 ? "ASCII and Hangul" : "with a rare unit") +
                         (stop ? ", a stop at the end" : ""));
            bytes output, by_scalar;
            for (const size_t room : {2 * input.size(), expected.size() + 1}) {
                ASSERT_EQ(run(input, room, output), converted);
                ASSERT_EQ(run(input, room, by_scalar, {}, scalar), converted);
                ASSERT_EQ(output, by_scalar);
                ASSERT_EQ(output, expected);
                reset();
            }
        }
    }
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

// The input split into two calls at every point, with every output room up
// to the whole output, fused and reference handles made from the setup.
void expect_same_at_every_split_and_room(const bytes &input, const session_setup &setup,
                                         const std::string &what) {
    for (size_t split = 0; split <= input.size(); ++split) {
        for (size_t room = 0; room <= D::OUTPUT_GROWTH * input.size() + 2; room += 1 + room / 16) {
            const session_check::handle_pair h(D::dir(), setup);
            // Every other call with an output buffer of exactly the room.
            const size_t slack = split % 2 ? session_check::SLACK : 0;
            const auto a = session_check::call(h, h.fast(), &input, 0, split, room, true, slack);
            const auto b =
                session_check::call(h, h.reference(), &input, 0, split, room, true, slack);
            ASSERT_TRUE(a == b) << what << ", split " << split << ", room " << room
                                << "\n  fused:     " << session_check::describe(a)
                                << "\n  reference: " << session_check::describe(b);
            const std::string d = session_check::compare(h, &input, a.in_moved, input.size(), room);
            ASSERT_EQ(d, "") << what << ", split " << split << ", room " << room;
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
        expect_same_at_every_split_and_room(input, setup, "seed " + std::to_string(seed));
        if (HasFatalFailure()) return;
    }
}

// The Korean corpus (when it is there) in the pair's source encoding, by
// the C library's converter where that is not Johab.
std::optional<bytes> corpus_text() {
    std::ifstream file(std::string(JOHAB_CORPUS_DIR) + "/debian-faq-ko.johab", std::ios::binary);
    if (!file) return std::nullopt;
    bytes johab{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (std::string(D::SOURCE_CHARSET) == "JOHAB") return johab;
    iconv_t cd = iconv_open(D::SOURCE_CHARSET, "JOHAB");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "no conversion from JOHAB to " << D::SOURCE_CHARSET;
        return std::nullopt;
    }
    bytes out(johab.size() * 3);
    char *in = reinterpret_cast<char *>(johab.data()), *to = reinterpret_cast<char *>(out.data());
    size_t in_left = johab.size(), out_left = out.size();
    const size_t r = iconv(cd, &in, &in_left, &to, &out_left);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) {
        ADD_FAILURE() << "the corpus does not convert to " << D::SOURCE_CHARSET;
        return std::nullopt;
    }
    out.resize(out.size() - out_left);
    return out;
}

// Real text: slices of the corpus split into two calls at every point with
// every room, and the whole of it in random pieces with random room under
// every flag word of the direction.
TEST_P(FusedConverter, RealTextAgreesAtEverySplitAndRoom) {
    static const std::optional<bytes> corpus = corpus_text();
    if (!corpus) GTEST_SKIP() << "no corpus at " << JOHAB_CORPUS_DIR;
    ASSERT_GT(corpus->size(), 10000u);
    session_setup setup;
    setup.module = &linked_module();
    setup.fused = GetParam().entry;
    for (size_t k = 0; k < 4; ++k) {
        const size_t at = corpus->size() * k / 4 & ~size_t{1};
        const bytes slice(corpus->begin() + static_cast<long>(at),
                          corpus->begin() + static_cast<long>(at + 240));
        setup.one_shot = k % 2 == 1;
        expect_same_at_every_split_and_room(slice, setup, "slice at " + std::to_string(at));
        if (HasFatalFailure()) return;
    }
    setup.one_shot = false;
    for (const uint32_t flags : D::dir().flag_words) {
        setup.flags = flags;
        setup.seed = flags;
        const std::string d = session_check::run_session(D::dir(), *corpus, setup);
        ASSERT_EQ(d, "") << "the whole corpus, flags " << flags;
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, FusedConverter, testing::ValuesIn(WIDTHS),
                         width_check::width_name());

}  // namespace
