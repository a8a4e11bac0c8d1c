// The UCS-2BE -> JOHAP92 fused converter, every width, in process: what it
// converts, where it stops, and that a caller can never tell it from the
// character step alone.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "encodings/JOHAP92_table.h"
#include "tests/support/johab_syllable.h"
#include "reverse_text.h"
#include "tests/support/reverse_session.h"
#include "modules/ucs2be_johap92/fused.h"
#include "width_table_checks.h"

namespace {

using reverse_check::bytes;
using reverse_check::linked_module;
using reverse_check::put_unit;
using reverse_check::random_source;
using reverse_check::session_setup;

// The Johab code of syllable U+AC00 + s.
uint16_t syllable_code(unsigned s) { return johab_codes::syllable_number(s); }

// Every UCS-2 value that converts without a policy, with its Johab bytes.
std::map<uint16_t, bytes> plain_characters() {
    std::map<uint16_t, bytes> chars;
    for (unsigned u = 0; u < 0x80; ++u)
        chars[static_cast<uint16_t>(u)] = {static_cast<unsigned char>(u)};
    auto two = [](unsigned code) {
        return bytes{static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)};
    };
    for (unsigned s = 0; s < 11172; ++s)
        chars[static_cast<uint16_t>(0xAC00 + s)] = two(syllable_code(s));
    for (unsigned d = 0; d < 188; ++d)
        chars[static_cast<uint16_t>(0xF700 + d)] = two(0xD800 + (d < 0x4E ? d + 0x31 : d + 0x43));
    for (size_t k = 0; k < utf2njh_tbl_len; ++k)
        chars[static_cast<uint16_t>(utf2njh_tbl[k].ucs4)] = two(utf2njh_tbl[k].johab);
    return chars;
}

std::vector<uint16_t> table_values() {
    std::vector<uint16_t> v;
    for (size_t k = 0; k < utf2njh_tbl_len; ++k)
        v.push_back(static_cast<uint16_t>(utf2njh_tbl[k].ucs4));
    return v;
}

const std::vector<fused_width> WIDTHS = width_check::rows_of(ucs2be_johap92_fused_widths);

class ReverseFused : public testing::TestWithParam<fused_width> {
protected:
    void SetUp() override {
        if (!width_check::processor_runs(GetParam().isa))
            GTEST_SKIP() << width_check::skip_reason(GetParam());
        fn_ = GetParam().entry;
        st_ = static_cast<conv_state *>(_icv_open());
        ASSERT_NE(st_, reinterpret_cast<conv_state *>(-1));
    }
    void TearDown() override {
        if (st_ != nullptr) _icv_close(st_);
    }

    // Runs the converter alone; returns the bytes consumed and the output.
    size_t run(const bytes &input, size_t room, bytes &output) {
        std::vector<char> in(input.begin(), input.end());
        // A5-filled with a guard behind the room: a byte counted but never
        // written, or one written past the room, shows.
        icvtest::guarded_output out(room);
        call_buffers io{in.data(), in.size(), out.data(), room};
        fn_(st_, &io);
        // The pointer first: a count run past zero and a pointer moved
        // backwards would agree once both had wrapped.
        if (io.in < in.data() || io.in_left > in.size() ||
            io.in != in.data() + (in.size() - io.in_left)) {
            ADD_FAILURE() << "input pointer and count moved apart";
            output.clear();
            return 0;
        }
        output = out.written(io.out, io.out_left);
        return in.size() - io.in_left;
    }
    bool byte_order_assigned() const {
        return static_cast<const unicode_udata *>(st_->from_enc_udata)->endianness_set != 0;
    }

    fused_convert_fn_t fn_ = nullptr;
    conv_state *st_ = nullptr;
};

TEST(ReverseFusedInstalled, TheTableHoldsThePairsWidthsUpToTheCap) {
    width_check::expect_rows(ucs2be_johap92_fused_widths, UCS2BE_JOHAP92_WIDTHS);
}

TEST(ReverseFusedInstalled, OpenGivesEveryHandleTheWidestThisProcessorRuns) {
    width_check::expect_open_installs_widest(ucs2be_johap92_fused_widths, _icv_open_attr,
                                             _icv_close);
    EXPECT_EQ(ucs2be_johap92_fused_for_this_cpu(),
              width_check::widest_runnable(ucs2be_johap92_fused_widths));
}

// Every plain character, with ASCII mixed in at random so that they meet in
// every arrangement, in one call, against values worked out here.
TEST_P(ReverseFused, ConvertsEveryPlainCharacterInOneCall) {
    random_source rng(7);
    bytes input, expected;
    for (const auto &[unit, johab] : plain_characters()) {
        if (rng.chance(30)) {
            const unsigned char a = static_cast<unsigned char>(1 + rng.below(0x7F));
            put_unit(input, a);
            expected.push_back(a);
        }
        put_unit(input, unit);
        expected.insert(expected.end(), johab.begin(), johab.end());
    }
    bytes output;
    EXPECT_EQ(run(input, expected.size(), output), input.size());
    EXPECT_EQ(output, expected);
    EXPECT_TRUE(byte_order_assigned());
}

struct stop_case {
    const char *name;
    std::string input;  // UCS-2BE bytes as hexadecimal text
    bool one_shot;
    size_t room;      // after the prefix's output
    size_t consumed;  // of the input after the prefix
};

bytes from_hex(const std::string &text) {
    bytes b;
    for (size_t k = 0; k + 1 < text.size(); k += 3)
        b.push_back(static_cast<unsigned char>(std::stoul(text.substr(k, 2), nullptr, 16)));
    return b;
}

// Stops exactly before what the character step must handle, after no
// prefix and after one long enough for the vector windows.
TEST_P(ReverseFused, StopsBeforeWhatNeedsTheCharacterStep) {
    const stop_case cases[] = {
        {"byte-order mark", "00 41 FE FF 00 42", false, 64, 2},
        {"swapped byte-order mark", "AC 00 FF FE", false, 64, 2},
        {"non-character", "00 41 FF FF", false, 64, 2},
        {"high surrogate", "00 41 D8 00 DC 00", false, 64, 2},
        {"low surrogate", "DC 00 00 41", false, 64, 0},
        {"character Johab lacks", "00 41 20 AC 00 41", false, 64, 2},
        {"C1 control", "00 80", false, 64, 0},
        {"past the syllables", "D7 A3 D7 A4", false, 64, 2},
        {"past the user-defined area", "F7 BB F7 BC", false, 64, 2},
        {"odd final byte", "00 41 AC", false, 64, 2},
        {"NUL of a one-shot conversion", "00 41 00 00 00 42", true, 64, 2},
        {"NUL of an ordinary conversion", "00 41 00 00 00 42", false, 64, 6},
        {"room for one byte before a syllable", "00 41 AC 00", false, 2, 2},
        {"room for an ASCII byte", "AC 00 00 41", false, 3, 4},
        {"room for none", "00 41", false, 0, 0},
    };
    for (const stop_case &c : cases) {
        for (const size_t prefix : {size_t{0}, size_t{45}}) {
            SCOPED_TRACE(std::string(c.name) + ", prefix " + std::to_string(prefix));
            bytes input;
            size_t prefix_output = 0;
            for (size_t k = 0; k < prefix; ++k) {
                const bool ascii = k % 3 == 2;
                put_unit(input, ascii ? ' ' : static_cast<uint16_t>(0xAC00 + k * 97));
                prefix_output += ascii ? 1 : 2;
            }
            const size_t prefix_bytes = input.size();
            const bytes tail = from_hex(c.input);
            input.insert(input.end(), tail.begin(), tail.end());
            st_->via_iconvstr = c.one_shot;
            bytes output;
            EXPECT_EQ(run(input, prefix_output + c.room, output), prefix_bytes + c.consumed);
            EXPECT_EQ(byte_order_assigned(), prefix_bytes + c.consumed != 0);
            _icv_iconv(st_, nullptr, nullptr, nullptr, nullptr);  // afresh for the next case
        }
    }
}

// A reader whose byte order is little-endian is the reader's business.
TEST_P(ReverseFused, LeavesALittleEndianReaderAlone) {
    unicode_udata *reader = static_cast<unicode_udata *>(st_->from_enc_udata);
    reader->endianness_set = 1;
    reader->little_endian = 1;
    bytes output;
    EXPECT_EQ(run(from_hex("00 41 00 42"), 8, output), 0u);
}

// ---- indistinguishable from the character step -------------------------------------------

struct call_config {
    uint32_t flags;
    bool one_shot;
};
constexpr call_config UNIT_CONFIGS[] = {
    {0, false},
    {ICV_ILLEGAL_DISCARD | ICV_NON_ID_DISCARD, false},
    {ICV_ILLEGAL_REPLACE_HEX | ICV_NON_ID_REPLACE_HEX, false},
    {0, true},
    {ICV_STR_SKIP_NUL | ICV_ILLEGAL_REPLACE, true},
};

// Every unit, alone and amid plain text at a varying place, with room for
// everything and with room that ends near it.
TEST_P(ReverseFused, EveryUnitAgreesWithTheCharacterStep) {
    bytes plain;
    for (unsigned k = 0; plain.size() < 96; ++k)
        put_unit(plain, k % 4 == 3 ? static_cast<uint16_t>('a' + k % 26)
                                   : static_cast<uint16_t>(0xAC00 + k * 331 % 11172));
    for (const call_config &config : UNIT_CONFIGS) {
        session_setup setup;
        setup.module = &linked_module();
        setup.flags = config.flags;
        setup.one_shot = config.one_shot;
        setup.fused = fn_;
        const reverse_check::handle_pair h(reverse_check::ucs2_to_johab, setup);
        for (unsigned unit = 0; unit < 0x10000; ++unit) {
            bytes single;
            put_unit(single, static_cast<uint16_t>(unit));
            const size_t at = 2 * (unit % 41);  // the unit's place in the text
            bytes text(plain.begin(), plain.begin() + static_cast<long>(at));
            text.insert(text.end(), single.begin(), single.end());
            text.insert(text.end(), plain.begin(), plain.end());
            for (const bytes *input : {&single, &text}) {
                for (const size_t room : {2 * input->size() + 8, at * 3 / 4 + (unit & 1)}) {
                    const std::string d = reverse_check::compare(h, input, 0, input->size(), room);
                    ASSERT_EQ(d, "") << "unit " << std::hex << unit << ", flags " << config.flags
                                     << (config.one_shot ? " one-shot" : "") << ", room "
                                     << std::dec << room << ", length " << input->size();
                }
            }
        }
    }
}

// Generated text under every interesting flag word, one-shot or not, fed in
// random pieces with random room, resets and flag changes between calls.
TEST_P(ReverseFused, GeneratedTextAgreesWithTheCharacterStep) {
    const std::vector<uint16_t> table = table_values();
    for (uint64_t seed = 1; seed <= 150; ++seed) {
        const bytes input = reverse_check::generated_text(seed, 1 + seed % 60, table);
        unsigned k = 0;
        for (const uint32_t flags : reverse_check::FLAG_WORDS) {
            for (const bool one_shot : {false, true}) {
                session_setup setup;
                setup.module = &linked_module();
                setup.flags = flags;
                setup.one_shot = one_shot;
                setup.fused = fn_;
                setup.seed = seed * 1000 + k++;
                setup.requests_between_calls = seed % 3 != 0;
                const std::string d =
                    reverse_check::run_session(reverse_check::ucs2_to_johab, input, setup);
                ASSERT_EQ(d, "") << "seed " << seed << ", flags " << flags
                                 << (one_shot ? " one-shot" : "");
            }
        }
    }
}

// Random units, most of them plain, split into two calls at every point,
// with every output room up to the whole output.
TEST_P(ReverseFused, RandomTextAgreesAtEverySplitAndRoom) {
    const std::vector<uint16_t> table = table_values();
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        const bytes input = reverse_check::generated_text(seed * 7919, 12, table);
        session_setup setup;
        setup.module = &linked_module();
        setup.fused = fn_;
        setup.one_shot = seed % 2 == 0;
        setup.flags = seed % 3 == 0 ? ICV_ILLEGAL_REPLACE | ICV_NON_ID_REPLACE_HEX : 0;
        for (size_t split = 0; split <= input.size(); ++split) {
            for (size_t room = 0; room <= 2 * input.size() + 2; room += 1 + room / 16) {
                const reverse_check::handle_pair h(reverse_check::ucs2_to_johab, setup);
                // Every other call with an output buffer of exactly the room.
                const size_t slack = split % 2 ? reverse_check::SLACK : 0;
                const auto a =
                    reverse_check::call(h, h.fast(), &input, 0, split, room, true, slack);
                const auto b =
                    reverse_check::call(h, h.reference(), &input, 0, split, room, true, slack);
                ASSERT_TRUE(a == b) << "seed " << seed << ", split " << split << ", room " << room
                                    << "\n  fused:     " << reverse_check::describe(a)
                                    << "\n  reference: " << reverse_check::describe(b);
                const std::string d =
                    reverse_check::compare(h, &input, a.in_moved, input.size(), room);
                ASSERT_EQ(d, "") << "seed " << seed << ", split " << split << ", room " << room;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, ReverseFused, testing::ValuesIn(WIDTHS),
                         width_check::width_name());

}  // namespace
