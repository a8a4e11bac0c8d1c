#include "reverse_model.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "tests/support/adjusted_symbols.h"

namespace proof {

namespace {

// One iconv(3) conversion of a few bytes on a reused descriptor.
class system_converter {
public:
    system_converter(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~system_converter() {
        if (ok()) iconv_close(cd_);
    }
    system_converter(const system_converter &) = delete;
    system_converter &operator=(const system_converter &) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The output, or false when the system converter refuses the input.
    bool convert(const bytes &input, bytes &output) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::vector<char> in(input.begin(), input.end());
        char out[32];
        char *inp = in.data(), *outp = out;
        size_t inleft = in.size(), outleft = sizeof out;
        const bool converted = iconv(cd_, &inp, &inleft, &outp, &outleft) != size_t(-1);
        output.assign(out, outp);
        return converted && inleft == 0;
    }

private:
    iconv_t cd_;
};

std::string u_plus(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", unsigned(v));
    return text;
}

std::string code_text(uint32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X", unsigned(code));
    return text;
}

constexpr uint32_t kAsciiEnd = 0x80;
constexpr uint32_t kUserDefinedFirst = 0xF700, kUserDefinedLast = 0xF7BB;
// Row 2 cells that KS X 1001 gained after 1992 (euro, registered sign, a
// circled syllable), at their Johab codes; JOHAP92 follows the 1992 edition.
constexpr uint32_t kFirstLaterAddition = 0xD9E6, kLastLaterAddition = 0xD9E8;
// The compatibility jamo that Johab also codes in the combination area, and
// the rest of the run, which only row 4 holds.
constexpr uint32_t kFirstCombinationJamo = 0x3131, kLastCombinationJamo = 0x3163;
constexpr uint32_t kLastJamo = 0x318E;
constexpr uint32_t kRow4Code = 0xDAA1;  // the Johab code of U+3131 in row 4

bool vowel_field(unsigned m) {
    return (m >= 3 && m <= 7) || (m >= 10 && m <= 15) || (m >= 18 && m <= 23) ||
           (m >= 26 && m <= 29);
}

// Lone-jamo codes of the combination area in the order in which they are
// the canonical code of their jamo: initial consonants (vowel fill, no
// final), vowels (initial fill), then final consonants (both fills).
std::vector<uint32_t> lone_jamo_codes_in_order() {
    constexpr unsigned kFillInitial = 1, kFillMedial = 2, kNoFinal = 1;
    auto code = [](unsigned i, unsigned m, unsigned f) { return 0x8000u | i << 10 | m << 5 | f; };
    std::vector<uint32_t> codes;
    for (unsigned i = 2; i <= 20; ++i) codes.push_back(code(i, kFillMedial, kNoFinal));
    for (unsigned m = 0; m < 32; ++m)
        if (vowel_field(m)) codes.push_back(code(kFillInitial, m, kNoFinal));
    for (unsigned f = 2; f <= 29; ++f)
        if (f != 18) codes.push_back(code(kFillInitial, kFillMedial, f));
    return codes;
}

}  // namespace

bytes ucs2be(const std::vector<uint32_t> &units) {
    bytes b;
    for (uint32_t u : units) b.insert(b.end(), {uint8_t(u >> 8), uint8_t(u)});
    return b;
}

void put_johab(bytes &out, uint32_t code) {
    if (code > 0xFF) out.push_back(uint8_t(code >> 8));
    out.push_back(uint8_t(code));
}

bytes escape_text(const char *prefix, const bytes &offending) {
    static const char kDigits[] = "0123456789ABCDEF";
    bytes text;
    for (uint8_t b : offending) {
        text.insert(text.end(), prefix, prefix + 4);
        text.push_back(uint8_t(kDigits[b >> 4]));
        text.push_back(uint8_t(kDigits[b & 15]));
    }
    return text;
}

reverse_model::reverse_model() {
    codes_.fill(kNoCode);
    add_system_codes();
    if (!available_) return;
    add_rules();
    add_compatibility_jamo();
}

// Every two-byte code the system's encoder gives and its decoder takes back.
void reverse_model::add_system_codes() {
    system_converter encoder("JOHAB", "UCS-2BE"), decoder("UCS-2BE", "JOHAB");
    available_ = encoder.ok() && decoder.ok();
    if (!available_) return;
    bytes code, back;
    for (uint32_t u = kAsciiEnd; u <= 0xFFFF; ++u) {
        if (illegal_unit(u) || u == kByteOrderMark) continue;
        const bytes unit = ucs2be({u});
        // A single byte is ASCII in JOHAP92: the won sign the system puts at 0x5C has no code.
        if (!encoder.convert(unit, code) || code.size() != 2) continue;
        if (!decoder.convert(code, back) || back != unit)
            doubts_.push_back(u_plus(u) + " does not come back from its system code " +
                              hex_bytes(code));
        codes_[u] = uint32_t(code[0]) << 8 | code[1];
    }
}

void reverse_model::add_rules() {
    for (uint32_t u = 0; u < kAsciiEnd; ++u) codes_[u] = u;
    for (uint32_t &c : codes_)
        if (c >= kFirstLaterAddition && c <= kLastLaterAddition) c = kNoCode;
    for (uint32_t u = kUserDefinedFirst; u <= kUserDefinedLast; ++u) {
        const uint32_t d = u - kUserDefinedFirst;
        codes_[u] = 0xD800 | (d < 0x4E ? d + 0x31 : d + 0x43);
    }
    // The standard values keep the codes the system gives them, one way; the
    // values Johab text gives the ten codes take them both ways, and win
    // where a standard value is also one of those (U+FF5E).
    for (const auto &s : johab_tables::kAdjustedSymbols)
        if (codes_[s.euc_kr_value] != s.johab)
            doubts_.push_back("the standard value " + u_plus(s.euc_kr_value) + " of " +
                              code_text(s.johab) + " has the system code " +
                              code_text(codes_[s.euc_kr_value]));
    for (const auto &s : johab_tables::kAdjustedSymbols) codes_[s.johab_value] = s.johab;
}

// U+3131-U+3163 take the first lone-jamo code the system's decoder turns
// into them; the rest of the run takes its row 4 code.
void reverse_model::add_compatibility_jamo() {
    system_converter decoder("UCS-2BE", "JOHAB");
    for (uint32_t u = kFirstCombinationJamo; u <= kLastJamo; ++u)
        codes_[u] = u > kLastCombinationJamo ? kRow4Code + (u - kFirstCombinationJamo) : kNoCode;
    bytes value;
    for (uint32_t code : lone_jamo_codes_in_order()) {
        if (!decoder.convert({uint8_t(code >> 8), uint8_t(code)}, value) || value.size() != 2)
            continue;
        const uint32_t u = uint32_t(value[0]) << 8 | value[1];
        if (u < kFirstCombinationJamo || u > kLastCombinationJamo) {
            doubts_.push_back("the lone jamo " + code_text(code) + " decodes to " + u_plus(u));
        } else if (codes_[u] == kNoCode) {
            codes_[u] = code;
        }
    }
    for (uint32_t u = kFirstCombinationJamo; u <= kLastCombinationJamo; ++u)
        if (codes_[u] == kNoCode) doubts_.push_back("no lone-jamo code decodes to " + u_plus(u));
}

size_t reverse_model::assigned_values() const {
    return size_t(
        std::count_if(codes_.begin(), codes_.end(), [](uint32_t c) { return c != kNoCode; }));
}

call_outcome reverse_model::expected(const bytes &input, uint32_t flags,
                                     transliterate_fn translit) const {
    call_outcome c;
    auto transliterate = [&](uint32_t unit) {
        uint32_t result[8];
        size_t length = 0;
        if (translit(result, &length, &unit, 4) == 0) return bytes{'?'};
        bytes text;
        for (size_t k = 0; k < length / 4; ++k) {
            if (code(result[k]) == kNoCode) return bytes{'?'};
            put_johab(text, code(result[k]));
        }
        return text;
    };
    size_t pos = 0;
    while (pos < input.size()) {
        if (input.size() - pos < 2) {  // half a code unit waits for the rest
            c.result = kFailed;
            c.error = EINVAL;
            break;
        }
        const bytes unit_bytes(input.begin() + std::ptrdiff_t(pos),
                               input.begin() + std::ptrdiff_t(pos + 2));
        const uint32_t unit = uint32_t(unit_bytes[0]) << 8 | unit_bytes[1];
        if (unit == kByteOrderMark) {
        } else if (illegal_unit(unit)) {
            if (flags & ICV_ILLEGAL_DISCARD) {
            } else if (flags & ICV_ILLEGAL_REPLACE) {
                c.output.push_back('?');
            } else if (flags & ICV_ILLEGAL_REPLACE_HEX) {
                const bytes e = escape_text("IL--", unit_bytes);
                c.output.insert(c.output.end(), e.begin(), e.end());
            } else {
                c.result = kFailed;
                c.error = EILSEQ;
                break;
            }
        } else if (code(unit) != kNoCode) {
            put_johab(c.output, code(unit));
        } else {
            c.result += 2;  // a non-identical character counts its two bytes
            bytes text{'?'};
            if (flags & ICV_NON_ID_DISCARD)
                text.clear();
            else if (flags & ICV_NON_ID_REPLACE_HEX)
                text = escape_text("NI--", unit_bytes);
            else if ((flags & ICV_NON_ID_TRANSLITERATE) && translit)
                text = transliterate(unit);
            c.output.insert(c.output.end(), text.begin(), text.end());
        }
        pos += 2;
    }
    c.consumed = pos;
    return c;
}

}  // namespace proof
