#include "tests/support/ucs2_text.h"

#include <string>

#include "tests/support/escape_text.h"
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
// typographic marks, the euro, the won sign, other scripts, the private use
// area beyond the user-defined one, the replacement character.
constexpr uint16_t kLacking[] = {0x00E9, 0x00E8, 0x00E4, 0x00F1, 0x00C9, 0x00A0,
                                 0x2022, 0x20AC, 0x20A9, 0x00AE, 0x2603, 0x0E01,
                                 0x05D0, 0x0107, 0xF7BC, 0xF8FF, 0xFFFD, 0x327E};
constexpr uint16_t kIllegal[] = {0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFFFE, 0xFFFF};

class generator : public text_generator<ucs2_mix> {
public:
    using text_generator::text_generator;

    void character(bytes &out) {
        const unsigned kind = pick(100);
        if (kind < 25)
            ascii_run(out);
        else if (kind < 55)
            unit(out, 0xAC00 + pick(11172));  // syllable
        else if (kind < 59)
            unit(out, 0x3131 + pick(0x318E - 0x3131 + 1));  // compatibility jamo
        else if (kind < 65)
            unit(out, kSymbols[pick(std::size(kSymbols))]);
        else if (kind < 70)
            unit(out, kHanja[pick(std::size(kHanja))]);
        else if (kind < 73)
            unit(out, 0x4E00 + pick(0x5200));  // Hanja or not
        else if (kind < 76)
            unit(out, 0xF700 + pick(188));  // user-defined area
        else if (kind < 82)
            unit(out, kLacking[pick(std::size(kLacking))]);
        else if (kind < 84)
            unit(out, pick(2) ? '\n' : '\\');
        else if (kind < 87 && mix_.byte_order_marks)
            unit(out, 0xFEFF);
        else if (kind < 91 && mix_.illegal)
            illegal(out);
        else if (kind < 93 && mix_.nul)
            unit(out, 0);
        else if (kind < 100 && mix_.escapes)
            escape(out);
        else
            unit(out, 0xAC00 + 28 * pick(399));  // syllable without final
    }

    void end(bytes &out) const {
        if (mix_.odd_end) out.push_back(0xAC);
    }

private:
    static void unit(bytes &out, uint32_t u) {
        out.insert(out.end(), {uint8_t(u >> 8), uint8_t(u)});
    }
    static void ascii(bytes &out, const std::string &s) {
        for (char c : s) unit(out, uint8_t(c));
    }

    void ascii_run(bytes &out) {
        static const std::string kWords[] = {"Debian ", "apt-get", " the ", "FAQ", ", ",
                                             "IL",      "NI",      "-",     "41",  "x"};
        ascii(out, kWords[pick(std::size(kWords))]);
    }

    void illegal(bytes &out) {
        if (pick(4) == 0) {  // a surrogate pair is two illegal units
            unit(out, 0xD83D);
            unit(out, 0xDE00);
        } else {
            unit(out, kIllegal[pick(std::size(kIllegal))]);
        }
    }

    void escape(bytes &out) { ascii(out, escape_text(rng_, 2)); }
};

}  // namespace

bytes ucs2_text(uint32_t seed, size_t characters, const ucs2_mix &mix) {
    return generated_text<generator>(seed, characters, mix);
}

}  // namespace icvtest
