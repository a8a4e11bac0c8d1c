#include "tests/support/johab_text.h"

#include "tests/support/johab_syllable.h"
#include "tests/support/text_generator.h"

namespace icvtest {

namespace {

using johab_codes::combination;
using johab_codes::kVowelField;

void put_code(bytes &out, uint16_t code) {
    out.push_back(uint8_t(code >> 8));
    out.push_back(uint8_t(code));
}

class generator : public text_generator<generator, text_mix> {
public:
    using text_generator::text_generator;

    void character(bytes &out) {
        enum { jamo = own_kinds, user, illegal_code, nul };
        // ASCII, Hangul, prose, table, controls, escapes, then the own kinds.
        // Runs hold more characters each, so the stops between them come more often.
        std::array<unsigned, 10> weights =
            mix_.runs ? std::array<unsigned, 10>{16, 18, 14, 6, 3, 7, 6, 6, 24, 3}
                      : std::array<unsigned, 10>{28, 30, 6, 6, 4, 14, 5, 4, 8, 2};
        if (!mix_.escapes) weights[escape_kind] = 0;
        if (!mix_.illegal) weights[illegal_code] = 0;
        if (!mix_.nul) weights[nul] = 0;
        const unsigned kind = pick_kind(weights);
        if (common_character(out, kind)) return;
        switch (kind) {
        case jamo:
            put_code(out, lone_jamo());
            break;
        case user:
            put_code(out, user_defined());
            break;
        case illegal_code:
            illegal(out);
            break;
        default:
            out.push_back(0);  // NUL
        }
    }

    void end(bytes &out) const {
        if (mix_.lone_lead_at_end) out.push_back(0x88);
    }

    void put_ascii(bytes &out, unsigned char c) const { out.push_back(c); }
    void put_syllable(bytes &out, unsigned s) const {
        put_code(out, johab_codes::syllable_number(s));
    }
    void put_table_character(bytes &out) {
        put_code(out, mix_.table.empty() ? symbol_or_hanja() : mix_.table[pick(mix_.table.size())]);
    }

private:
    uint16_t lone_jamo() {
        switch (pick(3)) {
        case 0:
            return combination(2 + pick(19), 2, 1);  // initial consonant
        case 1:
            return combination(1, kVowelField[pick(21)], 1);  // vowel
        default: {                                            // final consonant
            const unsigned t = 1 + pick(27);
            return combination(1, 2, t <= 16 ? t + 1 : t + 2);
        }
        }
    }

    // Row 1 and row 4 of the symbols, and the Hanja rows, are full.
    uint16_t symbol_or_hanja() {
        const unsigned c2 = 0xA1 + pick(94);
        unsigned c1;
        switch (pick(3)) {
        case 0:
            c1 = 0xA1;
            break;
        case 1:
            c1 = 0xA4;
            break;
        default:
            c1 = 0xCA + pick(52);
        }
        const bool symbols = c1 <= 0xAC;
        const unsigned row = symbols ? c1 - 0xA1 : c1 - 0xCA;
        const unsigned lead = (symbols ? 0xD9 : 0xE0) + row / 2;
        const unsigned trail = row % 2 ? c2 : (c2 <= 0xEE ? c2 - 0x70 : c2 - 0x5E);
        return uint16_t(lead << 8 | trail);
    }

    uint16_t user_defined() {
        const unsigned n = pick(188);
        return uint16_t(0xD800 | (n < 78 ? 0x31 + n : 0x91 + (n - 78)));
    }

    unsigned char lead_byte() { return static_cast<unsigned char>(0x80 + pick(0x80)); }

    void illegal(bytes &out) {
        static const uint16_t kIllegal[] = {
            0xD87F, 0xD4A1, 0xFFFF, 0x8800, 0x8441 /* all fills */, 0xD9E6, 0x8041, 0xDF31, 0xDAA0,
        };
        switch (pick(8)) {
        case 0:
            put_code(out, kIllegal[pick(std::size(kIllegal))]);
            break;
        case 1: {  // the user-defined lead with a trail byte it lacks
            unsigned t;
            do t = pick(256);
            while (johab_codes::is_user_defined_trail(t));
            put_code(out, uint16_t(0xD800 | t));
            break;
        }
        case 2:  // any two bytes after a lead byte
            out.insert(out.end(), {lead_byte(), static_cast<unsigned char>(pick(256))});
            break;
        case 3:  // a lead byte of the table with any trail byte
            out.insert(out.end(), {static_cast<unsigned char>(0xD9 + pick(0x21)),
                                   static_cast<unsigned char>(pick(256))});
            break;
        case 4: {  // a lead byte of no character with any trail byte
            static const unsigned char kLeads[] = {0x80, 0x83, 0xD4, 0xD7, 0xDF, 0xFA, 0xFF};
            out.insert(out.end(),
                       {kLeads[pick(std::size(kLeads))], static_cast<unsigned char>(pick(256))});
            break;
        }
        case 5:  // a code of the combination area, its fields any
            put_code(out, uint16_t(0x8400 + pick(0x5000)));
            break;
        case 6:  // a lead byte alone, before whatever follows
            out.push_back(lead_byte());
            break;
        default:  // a lead byte before ASCII, with runs as long as the vectors
            out.push_back(lead_byte());
            printable(out, 1 + pick(mix_.runs ? 48 : 6));
        }
    }
};

}  // namespace

bytes johab_text(uint32_t seed, size_t characters, const text_mix &mix) {
    return generated_text<generator>(seed, characters, mix);
}

}  // namespace icvtest
