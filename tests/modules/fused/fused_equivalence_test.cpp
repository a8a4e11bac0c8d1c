// The pair's fused converter in every width against the character step
// alone: what it converts, where it stops, and that a caller can never tell
// them apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fused_session.h"
#include "fused_text.h"
#include "encodings/JOHAP92.h"
#include "encodings/JOHAP92_table.h"
#include "modules/johap92_ucs2be/fused.h"
#include "width_table_checks.h"

namespace {

using fused_check::bytes;
using fused_check::random_source;
using fused_check::session_setup;
using namespace fused_check;

const std::vector<fused_width> WIDTHS = width_check::rows_of(johap92_ucs2be_fused_widths);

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
        // guard behind the room: a byte counted but never written shows.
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
    bool byte_order_assigned() const {
        return static_cast<const unicode_udata *>(st_->to_enc_udata)->endianness_set != 0;
    }

    conv_state *st_ = nullptr;
};

TEST(FusedConverterInstalled, TheTableHoldsThePairsWidthsUpToTheCap) {
    width_check::expect_rows(johap92_ucs2be_fused_widths, JOHAP92_UCS2BE_WIDTHS);
}

TEST(FusedConverterInstalled, OpenGivesEveryHandleTheWidestThisProcessorRuns) {
    width_check::expect_open_installs_widest(johap92_ucs2be_fused_widths, _icv_open_attr,
                                             _icv_close);
    EXPECT_EQ(johap92_ucs2be_fused_for_this_cpu(),
              width_check::widest_runnable(johap92_ucs2be_fused_widths));
}

// Every plain character, mixed with ASCII so that they meet in every
// arrangement, in one call, against values worked out here.
TEST_P(FusedConverter, ConvertsEveryPlainCharacterInOneCall) {
    std::vector<std::pair<uint16_t, uint16_t>> chars;  // code, UCS-2
    for (unsigned s = 0; s < 11172; ++s) chars.emplace_back(syllable_code(s), 0xAC00 + s);
    for (const auto &j : lone_jamo()) chars.push_back(j);
    for (unsigned t = 0; t < 256; ++t)
        if (is_user_defined_trail(t))
            chars.emplace_back(0xD800 + t, 0xF700 + (t < 0x91 ? t - 0x31 : t - 0x43));
    for (size_t k = 0; k < NJH2UTF_TBL_LEN; ++k)
        chars.emplace_back(njh2utf_tbl[k].johab, njh2utf_tbl[k].ucs4);
    random_source rng(7);
    bytes input, expected;
    for (const auto &c : chars) {
        if (rng.chance(30)) {
            const unsigned char a = static_cast<unsigned char>(rng.below(0x80));
            input.push_back(a);
            expected.push_back(0);
            expected.push_back(a);
        }
        put(input, c.first);
        put(expected, c.second);
    }
    bytes output;
    EXPECT_EQ(run(input, 2 * input.size(), output), input.size());
    EXPECT_EQ(output, expected);
    EXPECT_TRUE(byte_order_assigned());
}

struct stop_case {
    const char *name;
    std::string input;  // bytes as hexadecimal text
    bool one_shot;
    size_t room;
    size_t consumed;
};

bytes from_hex(const std::string &text) {
    bytes b;
    for (size_t k = 0; k + 1 < text.size(); k += 3)
        b.push_back(static_cast<unsigned char>(std::stoul(text.substr(k, 2), nullptr, 16)));
    return b;
}

// Stops exactly before what the character step must handle: with no
// prefix, after one that makes a small call (short windows) and after one
// long enough for the full windows.
TEST_P(FusedConverter, StopsBeforeWhatNeedsTheCharacterStep) {
    const stop_case cases[] = {
        {"code missing from the table", "41 42 D9 E6 41", false, 64, 2},
        {"combination code of no syllable", "41 84 41", false, 64, 1},
        {"user-defined lead with a bad trail", "88 61 D8 30", false, 64, 2},
        {"lead byte without characters", "41 D4 41 41", false, 64, 1},
        {"stray lead byte before a digit", "41 E0 30 41", false, 64, 1},
        {"user-defined lead before a space", "41 D8 20 41", false, 64, 1},
        {"lead byte at the end", "41 88", false, 64, 1},
        {"NUL of a one-shot conversion", "41 00 42", true, 64, 1},
        {"NUL of an ordinary conversion", "41 00 42", false, 64, 3},
        {"room for two characters", "41 88 61 42", false, 5, 3},
        {"room for none", "41", false, 1, 0},
    };
    for (const stop_case &c : cases) {
        for (const size_t prefix : {size_t{0}, size_t{10}, size_t{45}}) {
            SCOPED_TRACE(std::string(c.name) + ", prefix " + std::to_string(prefix));
            bytes input;
            for (size_t k = 0; k < prefix; ++k) {
                if (k % 3 == 2)
                    input.push_back(' ');
                else
                    put(input, syllable_code(static_cast<unsigned>(k * 97)));
            }
            const size_t prefix_bytes = input.size();
            const size_t prefix_chars = prefix;  // a syllable or a space each
            const bytes tail = from_hex(c.input);
            input.insert(input.end(), tail.begin(), tail.end());
            st_->via_iconvstr = c.one_shot;
            bytes output;
            const size_t room = c.room + 2 * prefix_chars;
            EXPECT_EQ(run(input, room, output), prefix_bytes + c.consumed);
            EXPECT_EQ(byte_order_assigned(), !output.empty());
            _icv_iconv(st_, nullptr, nullptr, nullptr, nullptr);  // afresh for the next case
        }
    }
}

// A lead byte that ends the input, at every place a window can put it, waits
// for its trail byte even when the byte after the input would be one.
TEST_P(FusedConverter, LeadByteAtTheEndWaitsWhateverFollowsInMemory) {
    for (size_t length = 2; length <= 80; ++length) {
        for (const bool syllables : {false, true}) {
            SCOPED_TRACE("length " + std::to_string(length) +
                         (syllables ? ", syllables" : ", ASCII"));
            bytes input;
            while (input.size() + 1 < length) {
                if (syllables && input.size() + 3 <= length)
                    put(input, syllable_code(static_cast<unsigned>(input.size() * 41)));
                else
                    input.push_back('a');
            }
            input.push_back(0xD9);
            bytes output;
            EXPECT_EQ(run(input, 2 * length + 64, output, {0x31, 0x41}), length - 1);
            _icv_iconv(st_, nullptr, nullptr, nullptr, nullptr);
        }
    }
}

// A NUL stops a one-shot conversion wherever it stands in a long ASCII run,
// and is an ordinary character otherwise.
TEST_P(FusedConverter, NulInALongAsciiRunStopsOnlyAOneShot) {
    for (size_t at = 0; at < 160; ++at) {
        SCOPED_TRACE("NUL at " + std::to_string(at));
        bytes input(200, 'a');
        input[at] = 0;
        bytes output;
        st_->via_iconvstr = 1;
        EXPECT_EQ(run(input, 2 * input.size(), output), at);
        _icv_iconv(st_, nullptr, nullptr, nullptr, nullptr);
        st_->via_iconvstr = 0;
        EXPECT_EQ(run(input, 2 * input.size(), output), input.size());
        _icv_iconv(st_, nullptr, nullptr, nullptr, nullptr);
    }
}

// ---- indistinguishable from the character step -------------------------------------------

struct call_config {
    uint32_t flags;
    bool one_shot;
};
constexpr call_config CODE_CONFIGS[] = {
    {0, false},
    {ICV_ILLEGAL_DISCARD, false},
    {ICV_ILLEGAL_REPLACE_HEX, false},
    {0, true},
    {ICV_STR_SKIP_NUL | ICV_ILLEGAL_REPLACE, true},
};

// Every one- and two-byte code, alone and amid plain text at a varying
// place, with room for everything and with room that ends at the code.
TEST_P(FusedConverter, EveryCodeAgreesWithTheCharacterStep) {
    bytes plain;
    for (unsigned k = 0; plain.size() < 48; ++k) {
        if (k % 4 == 3)
            plain.push_back(static_cast<unsigned char>('a' + k % 26));
        else
            put(plain, syllable_code(k * 331 % 11172));
    }
    for (const call_config &config : CODE_CONFIGS) {
        session_setup setup;
        setup.module = &linked_module();
        setup.flags = config.flags;
        setup.one_shot = config.one_shot;
        setup.fused = GetParam().entry;
        const fused_check::handle_pair h(johab_to_ucs2, setup);
        for (unsigned code = 0; code < 0x10000; ++code) {
            if (code >= 0x80 && code < 0x8000) continue;
            bytes single;
            if (code < 0x80)
                single.push_back(static_cast<unsigned char>(code));
            else
                put(single, static_cast<uint16_t>(code));
            const size_t at = code % 41;  // the code's place in the text
            bytes text(plain.begin(), plain.begin() + static_cast<long>(at));
            text.insert(text.end(), single.begin(), single.end());
            text.insert(text.end(), plain.begin(), plain.end());
            for (const bytes *input : {&single, &text}) {
                for (const size_t room : {2 * input->size() + 8, at + (code & 1)}) {
                    const std::string d = fused_check::compare(h, input, 0, input->size(), room);
                    ASSERT_EQ(d, "") << "code " << std::hex << code << ", flags " << config.flags
                                     << (config.one_shot ? " one-shot" : "") << ", room "
                                     << std::dec << room << ", length " << input->size();
                }
            }
        }
    }
}

// Generated text under every interesting flag word, one-shot or not, fed in
// random pieces with random room, resets and flag changes between calls.
TEST_P(FusedConverter, GeneratedTextAgreesWithTheCharacterStep) {
    for (uint64_t seed = 1; seed <= 250; ++seed) {
        const bytes input = generated_text(seed, 1 + seed % 60);
        unsigned k = 0;
        for (const uint32_t flags : fused_check::FLAG_WORDS) {
            for (const bool one_shot : {false, true}) {
                session_setup setup;
                setup.module = &linked_module();
                setup.flags = flags;
                setup.one_shot = one_shot;
                setup.fused = GetParam().entry;
                setup.seed = seed * 1000 + k++;
                setup.requests_between_calls = seed % 3 != 0;
                const std::string d = fused_check::run_session(johab_to_ucs2, input, setup);
                ASSERT_EQ(d, "") << "seed " << seed << ", flags " << flags
                                 << (one_shot ? " one-shot" : "");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, FusedConverter, testing::ValuesIn(WIDTHS),
                         width_check::width_name());

}  // namespace
