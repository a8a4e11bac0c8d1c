#include "tests/support/johab_text.h"

#include <string>

#include "tests/support/escape_text.h"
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

void put_text(bytes &out, const std::string &s) { out.insert(out.end(), s.begin(), s.end()); }

class generator : public text_generator<text_mix> {
public:
    using text_generator::text_generator;

    void character(bytes &out) {
        const unsigned kind = pick(100);
        if (kind < 30)
            ascii_run(out);
        else if (kind < 65)
            put_code(out, johab_codes::syllable(pick(19), pick(21), pick(28)));
        else if (kind < 70)
            lone_jamo(out);
        else if (kind < 76)
            put_code(out, symbol_or_hanja());
        else if (kind < 80)
            put_code(out, user_defined());
        else if (kind < 84)
            out.push_back(pick(2) ? '\n' : '\\');
        else if (kind < 90 && mix_.illegal)
            illegal(out);
        else if (kind < 92 && mix_.nul)
            out.push_back(0);
        else if (kind < 100 && mix_.escapes)
            escape(out);
        else
            put_code(out, johab_codes::syllable(pick(19), pick(21), 0));
    }

    void end(bytes &out) const {
        if (mix_.lone_lead_at_end) out.push_back(0x88);
    }

private:
    void ascii_run(bytes &out) {
        static const std::string kWords[] = {"Debian ", "apt-get", " the ", "GNU/Linux",
                                             "FAQ",     ", ",      "IL",    "NI",
                                             "-",       "41",      "x",     "0x5C"};
        put_text(out, kWords[pick(std::size(kWords))]);
    }

    void lone_jamo(bytes &out) {
        switch (pick(3)) {
        case 0:
            put_code(out, combination(2 + pick(19), 2, 1));
            break;  // initial consonant
        case 1:
            put_code(out, combination(1, kVowelField[pick(21)], 1));
            break;  // vowel
        default: {  // final consonant
            const unsigned t = 1 + pick(27);
            put_code(out, combination(1, 2, t <= 16 ? t + 1 : t + 2));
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

    void illegal(bytes &out) {
        static const uint16_t kIllegal[] = {
            0xD820,  // bad trail byte after D8
            0xD87F, 0xD4A1, 0xFFFF, 0x8800, 0x8441 /* all fills */, 0xD9E6, 0x8041, 0xDF31, 0xDAA0,
        };
        put_code(out, kIllegal[pick(std::size(kIllegal))]);
    }

    void escape(bytes &out) { put_text(out, escape_text(rng_, 4)); }
};

}  // namespace

bytes johab_text(uint32_t seed, size_t characters, const text_mix &mix) {
    return generated_text<generator>(seed, characters, mix);
}

}  // namespace icvtest
