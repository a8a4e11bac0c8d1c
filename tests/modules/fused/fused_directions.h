// The directions of the fused converters as the tests see them: each trait
// says how its text is written, what converts plainly and to what, where its
// converter must stop, and which handle side holds the UCS-2 byte order (if
// one does). fused_direction_test.cpp and capped_direction_test.cpp run the
// same cases over any; a build of either links one pair's core and picks
// that pair's trait. The UCS-2BE pairs' traits here, the UTF-8 pairs' in
// utf8_directions.h.
#ifndef FUSED_DIRECTIONS_H
#define FUSED_DIRECTIONS_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "encodings/JOHAP92_table.h"
#include "johab_characters.h"
#include "modules/johap92_ucs2be/fused.h"
#include "modules/ucs2be_johap92/fused.h"
#include "tests/support/johab_text.h"
#include "tests/support/pair_sessions.h"
#include "tests/support/ucs2_text.h"

namespace direction_check {

using session_check::bytes;

// A case of a converter stopping before what only the character step takes.
struct stop_case {
    const char *name;
    std::string input;  // bytes as hexadecimal text
    bool one_shot;
    size_t room;      // after the prefix's output
    size_t consumed;  // of the input after the prefix
};

// A flag word and kind of handle the every-code sweep runs under.
struct call_config {
    uint32_t flags;
    bool one_shot;
};

inline bytes two_bytes(unsigned v) {
    return bytes{static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

// What the UCS-2BE pairs' directions share: a UCS-2 side that keeps the
// byte order, up to two bytes out for a byte in, nothing after the plain
// text around a code, and how often their splits and sessions run.
struct ucs2_pair_direction {
    static constexpr bool HOLDS_BYTE_ORDER = true;
    // Output bytes per input byte that room for everything allows.
    static constexpr size_t OUTPUT_GROWTH = 2;
    // What follows the plain text around a code (nothing more here).
    static bytes code_plain_tail() { return {}; }
    // The pieces of the texts split at every point, and of the capped
    // builds' sessions, over that many seeds.
    static size_t split_pieces(uint64_t /*seed*/) { return 12; }
    static size_t capped_pieces(uint64_t seed) { return 20 + seed % 80; }
    static constexpr uint64_t CAPPED_SEEDS = 60;
};

// JOHAP92 -> UCS-2BE: Johab bytes in, UCS-2BE out; the writer holds the byte order.
struct johab_to_ucs2 : ucs2_pair_direction {
    static const fused_width_table &widths() { return johap92_ucs2be_fused_widths; }
    static fused_convert_fn_t for_this_cpu() { return johap92_ucs2be_fused_for_this_cpu(); }
    static const session_check::direction &dir() { return fused_check::johab_to_ucs2; }
    // The source encoding by the C library's name, for real Johab text turned into it.
    static constexpr const char *SOURCE_CHARSET = "JOHAB";
    static void *ucs2_side(conv_state *st) { return st->to_enc_udata; }
    // The byte order is settled by the first write.
    static bool order_settled(size_t /*consumed*/, size_t written) { return written != 0; }

    static bytes ascii(unsigned char c) { return {c}; }
    static bytes ascii_output(unsigned char c) { return {0, c}; }
    static bytes syllable(unsigned s) { return two_bytes(fused_check::syllable_code(s)); }
    static bytes syllable_output(unsigned s) { return two_bytes(0xAC00 + s); }

    // Every two-byte code that converts plainly, with its output.
    static std::vector<std::pair<bytes, bytes>> plain_characters() {
        std::vector<std::pair<bytes, bytes>> chars;
        for (unsigned s = 0; s < 11172; ++s) chars.emplace_back(syllable(s), syllable_output(s));
        for (const auto &[code, u] : fused_check::lone_jamo())
            chars.emplace_back(two_bytes(code), two_bytes(u));
        for (unsigned t = 0; t < 256; ++t)
            if (fused_check::is_user_defined_trail(t))
                chars.emplace_back(two_bytes(0xD800 + t),
                                   two_bytes(0xF700 + (t < 0x91 ? t - 0x31 : t - 0x43)));
        for (size_t k = 0; k < NJH2UTF_TBL_LEN; ++k)
            chars.emplace_back(two_bytes(njh2utf_tbl[k].johab), two_bytes(njh2utf_tbl[k].ucs4));
        return chars;
    }

    static std::vector<stop_case> stop_cases() {
        return {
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
    }

    // What waits at the end of the input for bytes that may follow (a lead
    // byte), and what follows it in memory, not offered (a trail byte).
    static bytes incomplete_end() { return {0xD9}; }
    static bytes past_the_end() { return {0x31, 0x41}; }

    // Every code with its bytes: the ASCII bytes and every pair from a lead byte.
    static std::vector<std::pair<unsigned, bytes>> every_code() {
        std::vector<std::pair<unsigned, bytes>> codes;
        for (unsigned code = 0; code < 0x80; ++code)
            codes.emplace_back(code, bytes{static_cast<uint8_t>(code)});
        for (unsigned code = 0x8000; code < 0x10000; ++code)
            codes.emplace_back(code, two_bytes(code));
        return codes;
    }
    static constexpr size_t CODE_PLAIN_BYTES = 48;
    // A code's place in the plain text (any byte, a syllable's second too)
    // and a room that ends near it.
    static size_t code_place(unsigned k) { return k % 41; }
    static size_t near_room(size_t at, unsigned k) { return at + (k & 1); }
    static constexpr call_config CODE_CONFIGS[] = {
        {0, false},
        {ICV_ILLEGAL_DISCARD, false},
        {ICV_ILLEGAL_REPLACE_HEX, false},
        {0, true},
        {ICV_STR_SKIP_NUL | ICV_ILLEGAL_REPLACE, true},
    };

    // Text of every kind, the whole table's characters among it, in runs
    // past the widest vector.
    static bytes generated_text(uint64_t seed, size_t pieces) {
        static const std::vector<uint16_t> table = [] {
            std::vector<uint16_t> v;
            for (const njh2utf_entry &e : njh2utf_tbl) v.push_back(static_cast<uint16_t>(e.johab));
            return v;
        }();
        return icvtest::johab_text(static_cast<uint32_t>(seed), pieces,
                                   {.illegal = true,
                                    .nul = true,
                                    .escapes = true,
                                    .lone_lead_at_end = seed % 5 == 0,
                                    .runs = true,
                                    .table = table});
    }
    static constexpr uint64_t GENERATED_SEEDS = 250;
};

// UCS-2BE -> JOHAP92: UCS-2BE units in, Johab bytes out; the reader holds the byte order.
struct ucs2_to_johab : ucs2_pair_direction {
    static const fused_width_table &widths() { return ucs2be_johap92_fused_widths; }
    static fused_convert_fn_t for_this_cpu() { return ucs2be_johap92_fused_for_this_cpu(); }
    static const session_check::direction &dir() { return reverse_check::ucs2_to_johab; }
    static constexpr const char *SOURCE_CHARSET = "UCS-2BE";
    static void *ucs2_side(conv_state *st) { return st->from_enc_udata; }
    // The byte order is settled by the first read.
    static bool order_settled(size_t consumed, size_t /*written*/) { return consumed != 0; }

    static bytes ascii(unsigned char c) { return {0, c}; }
    static bytes ascii_output(unsigned char c) { return {c}; }
    static bytes syllable(unsigned s) { return two_bytes(0xAC00 + s); }
    static bytes syllable_output(unsigned s) { return two_bytes(fused_check::syllable_code(s)); }

    // Every unit from U+0080 up that converts plainly, with its output.
    static std::vector<std::pair<bytes, bytes>> plain_characters() {
        std::map<uint16_t, bytes> chars;
        for (unsigned s = 0; s < 11172; ++s)
            chars[static_cast<uint16_t>(0xAC00 + s)] = syllable_output(s);
        for (unsigned d = 0; d < 188; ++d)
            chars[static_cast<uint16_t>(0xF700 + d)] =
                two_bytes(0xD800 + (d < 0x4E ? d + 0x31 : d + 0x43));
        for (size_t k = 0; k < utf2njh_tbl_len; ++k)
            chars[static_cast<uint16_t>(utf2njh_tbl[k].ucs4)] = two_bytes(utf2njh_tbl[k].johab);
        std::vector<std::pair<bytes, bytes>> result;
        for (const auto &[unit, johab] : chars) result.emplace_back(two_bytes(unit), johab);
        return result;
    }

    static std::vector<stop_case> stop_cases() {
        return {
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
    }

    // An odd final byte waits for the other half of its unit.
    static bytes incomplete_end() { return {0xAC}; }
    static bytes past_the_end() { return {0x00, 0x41}; }

    static std::vector<std::pair<unsigned, bytes>> every_code() {
        std::vector<std::pair<unsigned, bytes>> units;
        for (unsigned unit = 0; unit < 0x10000; ++unit) units.emplace_back(unit, two_bytes(unit));
        return units;
    }
    static constexpr size_t CODE_PLAIN_BYTES = 96;
    static size_t code_place(unsigned k) { return 2 * (k % 41); }
    static size_t near_room(size_t at, unsigned k) { return at * 3 / 4 + (k & 1); }
    static constexpr call_config CODE_CONFIGS[] = {
        {0, false},
        {ICV_ILLEGAL_DISCARD | ICV_NON_ID_DISCARD, false},
        {ICV_ILLEGAL_REPLACE_HEX | ICV_NON_ID_REPLACE_HEX, false},
        {0, true},
        {ICV_STR_SKIP_NUL | ICV_ILLEGAL_REPLACE, true},
    };

    static bytes generated_text(uint64_t seed, size_t pieces) {
        static const std::vector<uint16_t> table = [] {
            std::vector<uint16_t> v;
            for (size_t k = 0; k < utf2njh_tbl_len; ++k)
                v.push_back(static_cast<uint16_t>(utf2njh_tbl[k].ucs4));
            return v;
        }();
        return icvtest::ucs2_text(static_cast<uint32_t>(seed), pieces,
                                  {.byte_order_marks = true,
                                   .illegal = true,
                                   .nul = true,
                                   .escapes = true,
                                   .odd_end = seed % 5 == 0,
                                   .odd_bytes = true,
                                   .runs = true,
                                   .table = table});
    }
    static constexpr uint64_t GENERATED_SEEDS = 150;
};

}  // namespace direction_check

#endif
