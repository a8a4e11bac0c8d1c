// The pair's fused converters against the character step alone: what they
// convert, where they stop, and that a caller can never tell them apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bulk_session.h"
#include "encodings/JOHAP92.h"
#include "encodings/JOHAP92_table.h"
#include "modules/JOHAP92%UCS-2BE_bulk.h"

namespace {

using bulk_check::bytes;
using bulk_check::random_source;
using bulk_check::session_setup;

struct variant {
    const char *name;
    bulk_convert_fn_t fn;
};

void PrintTo(const variant &v, std::ostream *os) { *os << v.name; }

// The portable converter, and the vectorised ones that the processor runs
// (one that runs AVX2 runs SSSE3 too).
std::vector<variant> variants() {
    std::vector<variant> v{{"portable", johap92_ucs2be_bulk_convert}};
    const bulk_convert_fn_t fastest = johap92_ucs2be_bulk_for_this_cpu();
    if (fastest == johap92_ucs2be_bulk_convert_ssse3 || fastest == johap92_ucs2be_bulk_convert_avx2)
        v.push_back({"ssse3", johap92_ucs2be_bulk_convert_ssse3});
    if (fastest == johap92_ucs2be_bulk_convert_avx2)
        v.push_back({"avx2", johap92_ucs2be_bulk_convert_avx2});
    return v;
}

// ---- characters ----------------------------------------------------------------------

uint16_t syllable_code(unsigned s) {
    const unsigned I = s / 588, M = (s % 588) / 28, F = s % 28;
    const unsigned m = M <= 4 ? M + 3 : M <= 10 ? M + 5 : M <= 16 ? M + 7 : M + 9;
    const unsigned f = F <= 16 ? F + 1 : F + 2;
    return static_cast<uint16_t>(0x8000u | (I + 2) << 10 | m << 5 | f);
}

bool is_syllable(uint32_t u) { return u >= 0xAC00 && u <= 0xD7A3; }

// Combination codes of the lone jamo, with their compatibility jamo.
std::vector<std::pair<uint16_t, uint16_t>> lone_jamo() {
    std::vector<std::pair<uint16_t, uint16_t>> result;
    for (uint32_t code = 0x8000; code <= 0xD3FF; ++code) {
        const uint32_t u = johap92::combination_to_ucs4(code);
        if (u != 0 && !is_syllable(u))
            result.emplace_back(static_cast<uint16_t>(code), static_cast<uint16_t>(u));
    }
    return result;
}

bool is_user_defined_trail(unsigned t) { return (t >= 0x31 && t <= 0x7E) || (t >= 0x91 && t <= 0xFE); }

void put(bytes &b, uint16_t code) {
    b.push_back(static_cast<unsigned char>(code >> 8));
    b.push_back(static_cast<unsigned char>(code));
}

// Text made of random pieces: plain runs of every kind, and the things the
// character step must see (illegal and incomplete codes, NUL, escapes).
bytes generated_text(uint64_t seed, size_t pieces) {
    random_source rng(seed);
    static const auto jamo = lone_jamo();
    bytes b;
    for (size_t p = 0; p < pieces; ++p) {
        switch (rng.below(17)) {
            case 0:
            case 1: {  // ASCII
                const size_t n = 1 + rng.below(rng.chance(20) ? 80 : 6);
                for (size_t k = 0; k < n; ++k) b.push_back(static_cast<unsigned char>(0x20 + rng.below(0x5F)));
                break;
            }
            case 2:
            case 3:
            case 4: {  // Hangul
                const size_t n = 1 + rng.below(rng.chance(20) ? 60 : 4);
                for (size_t k = 0; k < n; ++k) put(b, syllable_code(static_cast<unsigned>(rng.below(11172))));
                break;
            }
            case 5: put(b, jamo[rng.below(jamo.size())].first); break;
            case 6: put(b, static_cast<uint16_t>(njh2utf_tbl[rng.below(NJH2UTF_TBL_LEN)].johab)); break;
            case 7: {  // user-defined area, sometimes with a trail byte it lacks
                const unsigned t = static_cast<unsigned>(rng.below(256));
                if (rng.chance(70) && !is_user_defined_trail(t)) break;
                b.push_back(0xD8);
                b.push_back(static_cast<unsigned char>(t));
                break;
            }
            case 8: {  // any two bytes with the high bit set in the first
                b.push_back(static_cast<unsigned char>(0x80 + rng.below(0x80)));
                b.push_back(static_cast<unsigned char>(rng.below(256)));
                break;
            }
            case 9: {  // a lead byte of the table with any trail byte
                b.push_back(static_cast<unsigned char>(0xD9 + rng.below(0x21)));
                b.push_back(static_cast<unsigned char>(rng.below(256)));
                break;
            }
            case 10: b.push_back(rng.chance(50) ? 0x00 : static_cast<unsigned char>(rng.below(0x20))); break;
            case 11: {  // an escape, whole or broken off
                static const char *const escapes[] = {"IL--4A", "NI--c3", "IL--", "NI-", "IL--Z1",
                                                      "IL--FF", "NI--00"};
                const char *e = escapes[rng.below(7)];
                b.insert(b.end(), e, e + strlen(e));
                break;
            }
            case 12: b.push_back(static_cast<unsigned char>(0x80 + rng.below(0x80))); break;  // lone lead
            case 13: {  // a stray lead byte before a run of ASCII long enough for the vectors
                b.push_back(static_cast<unsigned char>(0x80 + rng.below(0x80)));
                const size_t n = 1 + rng.below(48);
                for (size_t k = 0; k < n; ++k) b.push_back(static_cast<unsigned char>(0x20 + rng.below(0x5F)));
                break;
            }
            default: {  // prose: a word and a space
                const size_t n = 1 + rng.below(4);
                for (size_t k = 0; k < n; ++k) put(b, syllable_code(static_cast<unsigned>(rng.below(11172))));
                b.push_back(' ');
                break;
            }
        }
    }
    return b;
}

// ---- what the fused converter covers ---------------------------------------------------

class FusedConverter : public testing::TestWithParam<variant> {
protected:
    void SetUp() override {
        st_ = static_cast<conv_state *>(_icv_open());
        ASSERT_NE(st_, reinterpret_cast<conv_state *>(-1));
    }
    void TearDown() override { _icv_close(st_); }

    // Runs the converter alone; returns the bytes consumed and the output.
    size_t run(const bytes &input, size_t room, bytes &output) {
        std::vector<char> in(input.begin(), input.end());
        output.assign(room, 0);
        char *ip = in.data(), *op = reinterpret_cast<char *>(output.data());
        size_t il = in.size(), ol = room;
        GetParam().fn(st_, &ip, &il, &op, &ol);
        EXPECT_EQ(static_cast<size_t>(ip - in.data()), in.size() - il);
        EXPECT_EQ(static_cast<size_t>(op - reinterpret_cast<char *>(output.data())), room - ol);
        output.resize(room - ol);
        return in.size() - il;
    }
    bool byte_order_assigned() const {
        return static_cast<const unicode_udata *>(st_->to_enc_udata)->endianness_set != 0;
    }

    conv_state *st_ = nullptr;
};

TEST(FusedConverterInstalled, OpenGivesEveryHandleTheFastestOne) {
    conv_state *st = static_cast<conv_state *>(_icv_open());
    ASSERT_NE(st, reinterpret_cast<conv_state *>(-1));
    EXPECT_NE(st->bulk_convert_fn, nullptr);
    EXPECT_EQ(st->bulk_convert_fn, johap92_ucs2be_bulk_for_this_cpu());
    _icv_close(st);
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

// Stops exactly before what the character step must handle, after a short
// prefix and after one long enough for the vector windows.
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
        for (const size_t prefix : {size_t{0}, size_t{45}}) {
            SCOPED_TRACE(std::string(c.name) + ", prefix " + std::to_string(prefix));
            bytes input;
            for (size_t k = 0; k < prefix; ++k) {
                if (k % 3 == 2) input.push_back(' ');
                else put(input, syllable_code(static_cast<unsigned>(k * 97)));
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
        if (k % 4 == 3) plain.push_back(static_cast<unsigned char>('a' + k % 26));
        else put(plain, syllable_code(k * 331 % 11172));
    }
    for (const call_config &config : CODE_CONFIGS) {
        session_setup setup;
        setup.flags = config.flags;
        setup.one_shot = config.one_shot;
        setup.bulk = GetParam().fn;
        const bulk_check::handle_pair h(setup);
        for (unsigned code = 0; code < 0x10000; ++code) {
            if (code >= 0x80 && code < 0x8000) continue;
            bytes single;
            if (code < 0x80) single.push_back(static_cast<unsigned char>(code));
            else put(single, static_cast<uint16_t>(code));
            const size_t at = code % 41;  // the code's place in the text
            bytes text(plain.begin(), plain.begin() + static_cast<long>(at));
            text.insert(text.end(), single.begin(), single.end());
            text.insert(text.end(), plain.begin(), plain.end());
            for (const bytes *input : {&single, &text}) {
                for (const size_t room : {2 * input->size() + 8, at + (code & 1)}) {
                    const std::string d = bulk_check::compare(h, input, 0, input->size(), room);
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
        for (const uint32_t flags : bulk_check::FLAG_WORDS) {
            for (const bool one_shot : {false, true}) {
                session_setup setup;
                setup.flags = flags;
                setup.one_shot = one_shot;
                setup.bulk = GetParam().fn;
                setup.seed = seed * 1000 + k++;
                setup.requests_between_calls = seed % 3 != 0;
                const std::string d = bulk_check::run_session(input, setup);
                ASSERT_EQ(d, "") << "seed " << seed << ", flags " << flags
                                 << (one_shot ? " one-shot" : "");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, FusedConverter, testing::ValuesIn(variants()),
                         [](const testing::TestParamInfo<variant> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
