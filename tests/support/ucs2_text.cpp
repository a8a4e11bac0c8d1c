#include "tests/support/ucs2_text.h"

#include "tests/support/text_generator.h"

namespace icvtest {

namespace {

// Symbols of KS X 1001 (the adjusted ones among them, by both of their
// values) and common Hanja; all have a Johab code.
constexpr uint16_t kSymbols[] = {
    0x3000, 0x3001, 0x00B7, 0x30FB, 0x2025, 0x2013, 0x00AD, 0x2014, 0x2015, 0x2016, 0xFF5E, 0x223C,
    0x02DC, 0x201C, 0x201D, 0x00AB, 0x00BB, 0x2236, 0x25C9, 0x2299, 0x00B1, 0x00D7, 0x2192, 0x25A0,
    0x2605, 0xFFE6, 0x0391, 0x03C9, 0x0410, 0x044F, 0x2500, 0x2121, 0x2122, 0x3260, 0x3164, 0x318E};
constexpr uint16_t kHanja[] = {0x5927, 0x97D3, 0x6C11, 0x570B, 0x5B78, 0x6821, 0x4E2D, 0x6587,
                               0x5B57, 0x4E00, 0x4EBA, 0x5C71, 0x6C34, 0x65E5, 0x6708, 0x8A70};
// Characters JOHAP92 has no identical character for: accented Latin,
// typographic marks, the euro, the won sign, other scripts, a C1 control,
// the neighbours of the syllables, the jamo and the user-defined area, the
// private use area beyond it, the replacement character.
constexpr uint16_t kLacking[] = {0x00E9, 0x00E8, 0x00E4, 0x00F1, 0x00C9, 0x00A0, 0x2022, 0x20AC,
                                 0x20A9, 0x00AE, 0x2603, 0x0E01, 0x05D0, 0x0107, 0xF7BC, 0xF8FF,
                                 0xFFFD, 0x327E, 0x0080, 0xABFF, 0xD7A4, 0x318F, 0xF6FF};
constexpr uint16_t kIllegal[] = {0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFFFE, 0xFFFF};

class generator : public text_generator<generator, ucs2_mix> {
public:
    using text_generator::text_generator;

    void character(bytes &out) {
        enum { jamo = own_kinds, cjk, user, lacking, byte_order_mark, illegal_unit, nul, odd_byte };
        // ASCII, Hangul, prose, table, controls, escapes, then the own kinds.
        // Runs hold more characters each, so the stops between them come more often.
        std::array<unsigned, 14> weights =
            mix_.runs ? std::array<unsigned, 14>{14, 20, 8, 12, 5, 12, 4, 3, 6, 8, 3, 14, 4, 5}
                      : std::array<unsigned, 14>{25, 32, 5, 11, 2, 10, 4, 3, 4, 6, 3, 8, 2, 3};
        if (!mix_.escapes) weights[escape_kind] = 0;
        if (!mix_.byte_order_marks) weights[byte_order_mark] = 0;
        if (!mix_.illegal) weights[illegal_unit] = 0;
        if (!mix_.nul) weights[nul] = 0;
        if (!mix_.odd_bytes) weights[odd_byte] = 0;
        const unsigned kind = pick_kind(weights);
        if (common_character(out, kind)) return;
        switch (kind) {
        case jamo:
            unit(out, 0x3131 + pick(0x318E - 0x3131 + 1));  // compatibility jamo
            break;
        case cjk:
            unit(out, 0x4E00 + pick(0x5200));  // Hanja or not
            break;
        case user:
            unit(out, 0xF700 + pick(0xC4));  // the user-defined area and just past it
            break;
        case lacking:
            unit(out, kLacking[pick(std::size(kLacking))]);
            break;
        case byte_order_mark:
            unit(out, 0xFEFF);
            break;
        case illegal_unit:
            illegal(out);
            break;
        case nul:
            unit(out, 0);
            break;
        default:  // an odd byte
            out.push_back(static_cast<unsigned char>(pick(256)));
        }
    }

    void end(bytes &out) const {
        if (mix_.odd_end) out.push_back(0xAC);
    }

    void put_ascii(bytes &out, unsigned char c) const { unit(out, c); }
    void put_syllable(bytes &out, unsigned s) const { unit(out, 0xAC00 + s); }
    // From the given table three times in four, where there is one.
    void put_table_character(bytes &out) {
        if (!mix_.table.empty() && pick(4))
            unit(out, mix_.table[pick(mix_.table.size())]);
        else if (pick(3))
            unit(out, kSymbols[pick(std::size(kSymbols))]);
        else
            unit(out, kHanja[pick(std::size(kHanja))]);
    }

private:
    static void unit(bytes &out, uint32_t u) {
        out.insert(out.end(), {uint8_t(u >> 8), uint8_t(u)});
    }

    void illegal(bytes &out) {
        switch (pick(4)) {
        case 0:  // a surrogate pair is two illegal units
            unit(out, 0xD83D);
            unit(out, 0xDE00);
            break;
        case 1:  // any unit at all
            unit(out, pick(0x10000));
            break;
        default:
            unit(out, kIllegal[pick(std::size(kIllegal))]);
        }
    }
};

}  // namespace

bytes ucs2_text(uint32_t seed, size_t characters, const ucs2_mix &mix) {
    return generated_text<generator>(seed, characters, mix);
}

}  // namespace icvtest
