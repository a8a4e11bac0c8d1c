// The UTF-8 pairs' directions for the tests of fused_directions.h, their
// plain characters worked out from the UCS-2BE pairs' traits.
#ifndef UTF8_DIRECTIONS_H
#define UTF8_DIRECTIONS_H

#include <utility>
#include <vector>

#include "fused_directions.h"
#include "modules/johap92_utf8/fused.h"
#include "modules/utf8_johap92/fused.h"
#include "tests/support/johab_text.h"
#include "tests/support/ucs2_text.h"
#include "tests/support/pair_sessions.h"
#include "tests/support/utf8_text.h"

namespace direction_check {

// A UCS-2BE unit as UTF-8.
inline bytes utf8_of_unit(const bytes &unit) {
    return icvtest::utf8_of({unsigned(unit[0]) << 8 | unit[1]});
}

// The ASCII bytes, NUL too: plain in an ordinary conversion.
inline std::vector<std::pair<bytes, bytes>> ascii_characters() {
    std::vector<std::pair<bytes, bytes>> chars;
    for (unsigned c = 0; c < 0x80; ++c)
        chars.emplace_back(bytes{static_cast<uint8_t>(c)}, bytes{static_cast<uint8_t>(c)});
    return chars;
}

// What the UTF-8 pairs' directions share: ASCII as itself both ways, no
// side that keeps a byte order, up to three bytes out for a byte in, and
// how often and where their sweeps and sessions run.
struct utf8_pair_direction {
    static void *ucs2_side(conv_state * /*st*/) { return nullptr; }
    static bool order_settled(size_t, size_t) { return false; }
    static constexpr bool HOLDS_BYTE_ORDER = false;
    static constexpr size_t OUTPUT_GROWTH = 3;

    static bytes ascii(unsigned char c) { return {c}; }
    static bytes ascii_output(unsigned char c) { return {c}; }

    static size_t code_place(unsigned k) { return k % 41; }
    static size_t near_room(size_t at, unsigned k) { return at * 3 / 4 + (k & 1); }
    static constexpr call_config CODE_CONFIGS[] = {
        {0, false},
        {ICV_ILLEGAL_REPLACE_HEX | ICV_NON_ID_DISCARD, false},
        {0, true},
    };

    static constexpr uint64_t GENERATED_SEEDS = 80;
    static size_t split_pieces(uint64_t seed) { return seed % 2 ? 10 : 45; }
    static size_t capped_pieces(uint64_t seed) { return 40 + seed * 9; }
    static constexpr uint64_t CAPPED_SEEDS = 30;
};

// JOHAP92 -> UTF-8: Johab bytes in, UTF-8 out; no side keeps a byte order.
struct johab_to_utf8 : utf8_pair_direction {
    static const fused_width_table &widths() { return johap92_utf8_fused_widths; }
    static fused_convert_fn_t for_this_cpu() { return johap92_utf8_fused_for_this_cpu(); }
    static const session_check::direction &dir() { return utf8_check::johab_to_utf8; }
    static constexpr const char *SOURCE_CHARSET = "JOHAB";
    static bytes syllable(unsigned s) { return johab_to_ucs2::syllable(s); }
    static bytes syllable_output(unsigned s) { return icvtest::utf8_of({0xAC00 + s}); }

    // The JOHAP92 -> UCS-2BE pair's plain codes, written as UTF-8, and ASCII.
    static std::vector<std::pair<bytes, bytes>> plain_characters() {
        std::vector<std::pair<bytes, bytes>> chars = ascii_characters();
        for (const auto &[code, unit] : johab_to_ucs2::plain_characters())
            chars.emplace_back(code, utf8_of_unit(unit));
        return chars;
    }

    static std::vector<stop_case> stop_cases() {
        return {
            {"illegal lead byte before a letter", "61 D4 41", false, 64, 1},
            {"illegal pair", "61 D8 FF", false, 64, 1},
            {"lone lead byte at the end", "61 88", false, 64, 1},
            {"euro sign Johab lacks", "88 61 D9 E6", false, 64, 2},
            {"NUL of a one-shot conversion", "61 00 62", true, 64, 1},
            {"NUL of an ordinary conversion", "61 00 62", false, 64, 3},
            {"room for two bytes before a syllable", "61 88 61", false, 3, 1},
            {"room for one syllable of two", "88 61 88 62", false, 5, 2},
            {"room for none", "61", false, 0, 0},
        };
    }

    // Runs that fill whole windows of one kind, each ended by what stops
    // it or by a character of another kind: runs of the table's characters
    // (values of two and of three UTF-8 bytes), of syllables, of syllables
    // and ASCII, and of ASCII.
    static std::vector<std::pair<std::string, bytes>> window_runs() {
        std::vector<uint32_t> two_byte, three_byte;  // the table's codes by their UTF-8
        for (size_t k = 0; k < NJH2UTF_TBL_LEN; ++k)
            (njh2utf_tbl[k].ucs4 < 0x800 ? two_byte : three_byte).push_back(njh2utf_tbl[k].johab);
        bytes table;  // 40 of them, one of two UTF-8 bytes every third
        for (size_t k = 0; k < 40; ++k) {
            const bytes code = two_bytes(k % 3 == 2 ? two_byte[k * 7 % two_byte.size()]
                                                    : three_byte[k * 131 % three_byte.size()]);
            table.insert(table.end(), code.begin(), code.end());
        }
        bytes hanja;  // 40 of three UTF-8 bytes: the room can end at each
        for (size_t k = 0; k < 40; ++k) {
            const bytes code = two_bytes(three_byte[k * 97 % three_byte.size()]);
            hanja.insert(hanja.end(), code.begin(), code.end());
        }
        const auto syllables = [](unsigned n, unsigned first) {
            bytes b;
            for (unsigned k = 0; k < n; ++k) {
                const bytes s = syllable(first + k * 389);
                b.insert(b.end(), s.begin(), s.end());
            }
            return b;
        };
        const auto with_ascii = [](unsigned n) {
            bytes b;
            for (unsigned k = 0; k < n; ++k) {
                const bytes s = syllable(k * 211);
                b.insert(b.end(), s.begin(), s.end());
                if (k % 3 != 1) b.push_back(static_cast<unsigned char>(k % 2 ? ' ' : 'a' + k % 26));
            }
            return b;
        };
        const auto cat = [](std::initializer_list<bytes> parts) {
            bytes b;
            for (const bytes &p : parts) b.insert(b.end(), p.begin(), p.end());
            return b;
        };
        const bytes jamo = two_bytes(fused_check::lone_jamo().front().first);
        const bytes symbol_of_two_bytes = {0xD9, 0x37};  // U+00A8
        const bytes ascii(150, 'x');
        return {
            {"table run, then ASCII", cat({table, {0x41, 0x42}})},
            {"table run of three-byte sequences, then ASCII", cat({hanja, {0x41}})},
            {"table run, then a code the table lacks", cat({table, {0xD9, 0xE6}, table})},
            {"table run, then a lone jamo", cat({table, jamo, table})},
            {"table run, then the user-defined area", cat({table, {0xD8, 0x31}, table})},
            {"table run, then a syllable", cat({table, syllables(20, 5)})},
            {"table run, then a lead byte at the end", cat({table, {0xD9}})},
            {"syllables, then ASCII", cat({syllables(40, 0), {0x41}})},
            {"syllables, then an illegal pair", cat({syllables(40, 0), {0x84, 0x41}})},
            {"syllables with a lone jamo", cat({syllables(20, 1), jamo, syllables(20, 2)})},
            {"syllables with a symbol of two bytes",
             cat({syllables(20, 3), symbol_of_two_bytes, syllables(20, 4)})},
            {"syllables and ASCII", with_ascii(60)},
            {"syllables and ASCII with a symbol of two bytes",
             cat({with_ascii(20), symbol_of_two_bytes, with_ascii(20)})},
            {"syllables and ASCII, then an illegal lead byte", cat({with_ascii(30), {0xD4, 0x41}})},
            {"ASCII, then syllables", cat({ascii, syllables(20, 6)})},
            {"ASCII with a NUL", cat({ascii, {0}, ascii})},
        };
    }

    static bytes incomplete_end() { return johab_to_ucs2::incomplete_end(); }
    static bytes past_the_end() { return johab_to_ucs2::past_the_end(); }

    static std::vector<std::pair<unsigned, bytes>> every_code() {
        return johab_to_ucs2::every_code();
    }
    static constexpr size_t CODE_PLAIN_BYTES = 48;
    // Text of every kind after the plain text, so that a code meets it too.
    static bytes code_plain_tail() { return generated_text(3, 40); }

    static bytes generated_text(uint64_t seed, size_t characters) {
        return icvtest::johab_text(static_cast<uint32_t>(seed), characters,
                                   {.illegal = seed % 2 == 0,
                                    .nul = seed % 3 == 0,
                                    .escapes = seed % 4 == 1,
                                    .lone_lead_at_end = seed % 5 == 0});
    }
};

// UTF-8 -> JOHAP92: UTF-8 in, Johab bytes out; no side keeps a byte order.
struct utf8_to_johab : utf8_pair_direction {
    static const fused_width_table &widths() { return utf8_johap92_fused_widths; }
    static fused_convert_fn_t for_this_cpu() { return utf8_johap92_fused_for_this_cpu(); }
    static const session_check::direction &dir() { return utf8_check::utf8_to_johab; }
    static constexpr const char *SOURCE_CHARSET = "UTF-8";
    static bytes syllable(unsigned s) { return icvtest::utf8_of({0xAC00 + s}); }
    static bytes syllable_output(unsigned s) { return ucs2_to_johab::syllable_output(s); }

    // The UCS-2BE -> JOHAP92 pair's plain units, written as UTF-8, and ASCII.
    static std::vector<std::pair<bytes, bytes>> plain_characters() {
        std::vector<std::pair<bytes, bytes>> chars = ascii_characters();
        for (const auto &[unit, johab] : ucs2_to_johab::plain_characters())
            chars.emplace_back(utf8_of_unit(unit), johab);
        return chars;
    }

    static std::vector<stop_case> stop_cases() {
        return {
            {"byte-order mark", "61 EF BB BF 62", false, 64, 1},
            {"surrogate", "61 ED A0 80", false, 64, 1},
            {"overlong form", "EA B0 80 C0 AF", false, 64, 3},
            {"lone continuation byte", "61 80", false, 64, 1},
            {"sequence cut short at the end", "61 EA B0", false, 64, 1},
            {"sequence cut short by a letter", "61 EA B0 62", false, 64, 1},
            {"character Johab lacks", "61 C3 A9", false, 64, 1},
            {"character beyond U+FFFF", "61 F0 9F 98 80", false, 64, 1},
            {"past the syllables", "ED 9E A3 ED 9E A4", false, 64, 3},
            {"NUL of a one-shot conversion", "61 00 62", true, 64, 1},
            {"NUL of an ordinary conversion", "61 00 62", false, 64, 3},
            {"room for one byte before a syllable", "61 EA B0 80", false, 2, 1},
            {"room for none", "61", false, 0, 0},
        };
    }

    // A sequence cut short waits for the rest.
    static bytes incomplete_end() { return {0xEA, 0xB0}; }
    static bytes past_the_end() { return {0x80, 0x41}; }

    // Every BMP scalar value, characters beyond it, and every sequence of
    // one and two bytes and of three from E0 to F4 (ill-formed and cut short
    // too), each keyed by its bytes.
    static std::vector<std::pair<unsigned, bytes>> every_code() {
        std::vector<std::pair<unsigned, bytes>> codes;
        const auto add = [&codes](const bytes &b) {
            unsigned key = 0;
            for (const unsigned char c : b) key = key << 8 | c;
            codes.emplace_back(key, b);
        };
        for (uint32_t u = 0; u < 0x10000; ++u)
            if (u < 0xD800 || u > 0xDFFF) add(icvtest::utf8_of({u}));
        for (uint32_t u = 0x10000; u <= 0x10FFFF; u += 0x3FF) add(icvtest::utf8_of({u}));
        for (unsigned b = 0x80; b < 0x100; ++b) {
            add({uint8_t(b)});
            for (unsigned c = 0; c < 0x100; ++c) {
                add({uint8_t(b), uint8_t(c)});
                if (b >= 0xE0 && b <= 0xF4 && c >= 0x80 && c < 0xC0)
                    for (const unsigned d : {0x41u, 0x80u, 0xBFu, 0xC0u})
                        add({uint8_t(b), uint8_t(c), uint8_t(d)});
            }
        }
        return codes;
    }
    static constexpr size_t CODE_PLAIN_BYTES = 72;
    static bytes code_plain_tail() { return generated_text(3, 40); }

    // UCS-2 text of every kind written as UTF-8, what UCS-2 calls illegal
    // made ill-formed, some with characters beyond U+FFFF.
    static bytes generated_text(uint64_t seed, size_t characters) {
        const bytes ucs2 = icvtest::ucs2_text(static_cast<uint32_t>(seed), characters,
                                              {.byte_order_marks = seed % 2 == 0,
                                               .illegal = seed % 3 != 0,
                                               .nul = seed % 4 == 0,
                                               .escapes = seed % 5 == 1,
                                               .odd_end = seed % 7 == 0});
        return icvtest::utf8_from_ucs2(ucs2, static_cast<uint32_t>(seed), seed % 2 == 1);
    }
};

}  // namespace direction_check

#endif
