// The module against the system's own JOHAB converter, code by code: each
// character alone with no policy, and each pair from a lead byte amid text
// with illegal input dropped. The two agree everywhere except in the places
// listed in kDifferences, each with the reason this module decides otherwise;
// the list is exact in both directions, bar the entries marked as partial.
#include <iconv.h>

#include <cerrno>
#include <map>

#include <gtest/gtest.h>

#include "johab_model.h"
#include "loaded_module.h"

namespace proof {
namespace {

// What one character converts to, as code points and a final status.
struct decoded {
    std::vector<uint32_t> values;
    int status = 0;
    bool operator==(const decoded &) const = default;
};

class system_johab_decoder {
public:
    // "UTF-32BE//IGNORE" drops what the converter finds illegal.
    explicit system_johab_decoder(const char *to) : cd_(iconv_open(to, "JOHAB")) {}
    ~system_johab_decoder() {
        if (ok()) iconv_close(cd_);
    }
    system_johab_decoder(const system_johab_decoder &) = delete;
    system_johab_decoder &operator=(const system_johab_decoder &) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    decoded decode(const bytes &input) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::vector<char> in(input.begin(), input.end());
        unsigned char out[64];
        char *inp = in.data(), *outp = reinterpret_cast<char *>(out);
        size_t inleft = in.size(), outleft = sizeof out;
        decoded d;
        if (iconv(cd_, &inp, &inleft, &outp, &outleft) == size_t(-1)) d.status = errno;
        for (const unsigned char *p = out; p + 4 <= reinterpret_cast<unsigned char *>(outp); p += 4)
            d.values.push_back(uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 |
                               p[3]);
        return d;
    }

private:
    iconv_t cd_;
};

decoded module_decode(const module_entries &m, void *cd, const bytes &input) {
    reset(m, cd);
    const call_outcome c = convert_once(m, cd, input, 64);
    decoded d;
    d.status = c.result == kFailed ? c.error : 0;
    for (size_t k = 0; k + 1 < c.output.size(); k += 2)
        d.values.push_back(uint32_t{c.output[k]} << 8 | c.output[k + 1]);
    return d;
}

uint16_t code_of(const bytes &input) {
    return input.size() == 2 ? uint16_t(input[0] << 8 | input[1]) : 0;
}

bool is_initial_consonant_jamo(uint32_t v) {
    for (unsigned field = 2; field <= 20; ++field)  // initial consonant, vowel fill, no final
        if (combination_value(uint16_t(0x8000 | field << 10 | 2 << 5 | 1)) == v) return true;
    return false;
}

// The independent model, for what is no character at all.
const johab_model &model() {
    static const johab_model m;
    return m;
}

bool is_no_character(const bytes &in) {
    return in.size() == 2 && in[0] >= 0x80 && model().value(code_of(in)) == 0;
}

// Where a comparison is made: each character alone with no policy, or a pair
// between two ASCII letters with illegal input dropped.
enum context : unsigned { kAlone = 1, kDropping = 2 };

struct difference {
    const char *what;
    const char *reason;
    unsigned contexts;
    bool (*applies)(const bytes &input);
    // Only some of the inputs it names differ; the others agree by chance.
    bool partial = false;
};

// Every place where this module and the system's JOHAB converter part ways.
const difference kDifferences[] = {
    {"0x5C",
     "JOHAP92 keeps the ASCII half whole, so 0x5C is U+005C; the system converter reads it as "
     "the won sign U+20A9",
     kAlone, [](const bytes &in) { return in == bytes{0x5C}; }},
    {"0x5C after a stray lead byte",
     "the byte 0x5C that a lead byte without a character leaves is U+005C here, as above",
     kDropping, [](const bytes &in) { return is_no_character(in) && in[1] == 0x5C; }},
    {"lead bytes outside the system converter's ranges",
     "every byte from 0x80 up begins a two-byte character here, so alone it is an incomplete "
     "character (EINVAL); the system converter knows at once that 0x80-0x83, 0xD4-0xD8, 0xDF and "
     "0xFA-0xFF begin none (EILSEQ)",
     kAlone,
     [](const bytes &in) {
         if (in.size() != 1 || in[0] < 0x80) return false;
         const uint8_t b = in[0];
         return !((b >= 0x84 && b <= 0xD3) || (b >= 0xD9 && b <= 0xDE) || (b >= 0xE0 && b <= 0xF9));
     }},
    {"the ten symbols",
     "Johab text takes other values for ten symbols of rows 1 and 2 than the EUC-KR mapping that "
     "the system converter applies to Johab too",
     kAlone | kDropping,
     [](const bytes &in) {
         for (const adjusted_symbol &a : kAdjustedSymbols)
             if (code_of(in) == a.johab) return true;
         return false;
     }},
    {"the user-defined area",
     "D8 31-7E and D8 91-FE map to the private use area U+F700-U+F7BB here; the system converter "
     "has no user-defined area",
     kAlone | kDropping,
     [](const bytes &in) {
         const uint16_t c = code_of(in);
         const unsigned t = c & 0xFF;
         return (c >> 8) == 0xD8 && ((t >= 0x31 && t <= 0x7E) || (t >= 0x91 && t <= 0xFE));
     }},
    {"row 4",
     "DA A1-DA D3 give the compatibility jamo U+3131-U+3163 in row order here; the Johab "
     "standard, and with it the system converter, leaves them unassigned because it codes those "
     "jamo in the combination area",
     kAlone | kDropping,
     [](const bytes &in) { return code_of(in) >= 0xDAA1 && code_of(in) <= 0xDAD3; }},
    {"lone jamo",
     "a final consonant alone (initial and vowel fill) gives its compatibility jamo here; where "
     "the same consonant is also an initial, the system converter accepts only the initial's code",
     kAlone | kDropping,
     [](const bytes &in) {
         const uint16_t c = code_of(in);
         return c >> 8 == 0x84 && ((c >> 5) & 31) == 2 &&
                is_initial_consonant_jamo(combination_value(c));
     }},
    {"the additions after 1992",
     "D9 E6 and D9 E7 (euro and registered sign, 1998) and D9 E8 (a circled syllable, 2002) are "
     "illegal here, as in KS X 1001:1992; the system converter follows the later editions",
     kAlone | kDropping,
     [](const bytes &in) { return code_of(in) >= 0xD9E6 && code_of(in) <= 0xD9E8; }},
    {"the gaps inside row 5",
     "a lead byte without a character keeps the ASCII byte after it here, everywhere; in the gaps "
     "between the Roman numerals and the Greek letters of row 5 (DB 3B-3F, DB 4A-50, DB 69-70) "
     "the system converter drops that byte with the lead byte",
     kDropping,
     [](const bytes &in) {
         const uint16_t c = code_of(in);
         return (c >= 0xDB3B && c <= 0xDB3F) || (c >= 0xDB4A && c <= 0xDB50) ||
                (c >= 0xDB69 && c <= 0xDB70);
     }},
    {"a non-ASCII byte after a stray lead byte",
     "a pair without a character whose second byte is not ASCII is dropped whole here; the system "
     "converter drops the lead byte alone for many of them and reads the second byte as the start "
     "of the next character, which shows where that byte and the next one make a character",
     kDropping, [](const bytes &in) { return is_no_character(in) && in[1] >= 0x80; }, true},
};

struct comparison {
    explicit comparison(context w) : where(w) {}
    context where;
    std::map<const char *, size_t> seen;
    size_t unexplained = 0, wrongly_listed = 0;

    // Checks one input that both converters decoded; unit is the character
    // or pair that the input is about.
    void check(const bytes &unit, const decoded &here, const decoded &there) {
        const difference *listed = nullptr;
        for (const difference &d : kDifferences) {
            if ((d.contexts & where) && d.applies(unit)) {
                listed = &d;  // the first that names it
                break;
            }
        }
        if (here == there) {
            if (listed != nullptr && !listed->partial && ++wrongly_listed <= 10)
                ADD_FAILURE() << hex_bytes(unit) << " is listed under " << listed->what
                              << " but both converters agree";
            return;
        }
        if (listed != nullptr) {
            ++seen[listed->what];
        } else if (++unexplained <= 20) {
            ADD_FAILURE() << hex_bytes(unit) << " differs from the system converter without a "
                          << "listed reason: module " << errno_name(here.status) << " with "
                          << here.values.size() << " characters, system "
                          << errno_name(there.status) << " with " << there.values.size();
        }
    }

    void report() {
        EXPECT_EQ(unexplained, 0u);
        EXPECT_EQ(wrongly_listed, 0u);
        for (const difference &d : kDifferences) {
            if (!(d.contexts & where)) continue;
            EXPECT_GT(seen[d.what], 0u) << d.what << " never differs: drop it from the list";
            std::printf("  %-50s %5zu codes\n", d.what, seen[d.what]);
        }
    }
};

TEST(SystemJohabConverter, AgreesEverywhereButTheDocumentedDifferences) {
    system_johab_decoder system("UTF-32BE");
    if (!system.ok()) GTEST_SKIP() << "the system iconv has no JOHAB converter";
    ASSERT_TRUE(built_module().loaded()) << built_module().error();
    const module_entries &m = built_module().entries();
    void *cd = m.open();
    ASSERT_NE(cd, failed_open());

    // Each character alone: every single byte, every two-byte code.
    std::vector<bytes> inputs;
    for (unsigned b = 0; b <= 0xFF; ++b) inputs.push_back({uint8_t(b)});
    for (unsigned code = 0x8000; code <= 0xFFFF; ++code)
        inputs.push_back({uint8_t(code >> 8), uint8_t(code)});

    comparison c(kAlone);
    for (const bytes &input : inputs)
        c.check(input, module_decode(m, cd, input), system.decode(input));
    m.close(cd);
    c.report();
}

// What each converter keeps of a pair that begins with a lead byte, between
// two letters, when it drops what it finds illegal. The system converter
// reports EILSEQ after dropping; only the characters are compared.
TEST(SystemJohabConverter, KeepsWhatTheSystemKeepsAfterAStrayLeadByte) {
    system_johab_decoder system("UTF-32BE//IGNORE");
    if (!system.ok()) GTEST_SKIP() << "the system iconv has no JOHAB converter";
    if (!model().available()) GTEST_SKIP() << "the system iconv has no EUC-KR converter";
    ASSERT_TRUE(built_module().loaded()) << built_module().error();
    const module_entries &m = built_module().entries();
    void *cd = m.open();
    ASSERT_NE(cd, failed_open());
    int word = ICV_ILLEGAL_DISCARD;
    ASSERT_EQ(m.ctl(cd, ICV_REQ_SET_FLAGS, &word), 0);

    comparison c(kDropping);
    for (unsigned code = 0x8000; code <= 0xFFFF; ++code) {
        const bytes pair{uint8_t(code >> 8), uint8_t(code)};
        const bytes text{'z', pair[0], pair[1], 'z'};
        decoded here = module_decode(m, cd, text), there = system.decode(text);
        EXPECT_EQ(here.status, 0) << hex_bytes(text);
        here.status = there.status = 0;
        c.check(pair, here, there);
    }
    m.close(cd);
    c.report();
}

}  // namespace
}  // namespace proof
