// UCS-2BE@JOHAP92 against the system's own UCS-2BE -> JOHAB converter, code
// unit by code unit. The two agree everywhere except in the places listed in
// kDifferences, each with the reason this module decides otherwise; the list
// is exact in both directions.
#include <iconv.h>

#include <cerrno>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "reverse_model.h"
#include "tests/support/adjusted_symbols.h"

namespace proof {
namespace {

// The Johab bytes a converter gives one code unit, or nothing when it gives
// none (no such character, or an illegal unit).
using outcome = std::optional<bytes>;

// Owns one iconv descriptor for its whole life. Copying is ruled out because two owners would
// close the same descriptor.
class system_johab_encoder {
public:
    system_johab_encoder() : cd_(iconv_open("JOHAB", "UCS-2BE")) {}
    ~system_johab_encoder() {
        if (ok()) iconv_close(cd_);
    }
    system_johab_encoder(const system_johab_encoder &) = delete;
    system_johab_encoder &operator=(const system_johab_encoder &) = delete;
    // iconv_open reports failure as (iconv_t)-1, not null. The destructor asks this too, so a
    // failed descriptor is never closed.
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    outcome encode(const bytes &input) {
        // Null buffers put the descriptor back in its initial state, so the result for a unit does
        // not depend on the unit before it, even after a failure.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // iconv takes a pointer to non-const char, hence the copy of the input.
        std::vector<char> in(input.begin(), input.end());
        char out[16];
        char *inp = in.data(), *outp = out;
        size_t inleft = in.size(), outleft = sizeof out;
        // Only the error value means none; a positive irreversible count would still return the
        // bytes written.
        if (iconv(cd_, &inp, &inleft, &outp, &outleft) == size_t(-1)) return std::nullopt;
        return bytes(out, outp);
    }

private:
    iconv_t cd_;
};

// Flag word 0: a non-identical unit becomes "?" and counts 2.
outcome module_encode(const module_entries &m, void *cd, const bytes &input) {
    // The same handle serves all units, so it is reset before each one.
    reset(m, cd);
    const call_outcome c = convert_once(m, cd, input, 16);
    // Drops both failures and the "?" written for a character Johab lacks. A lone byte-order mark
    // has result 0 and no output, so it yields an empty byte string, which is not equal to
    // nothing.
    if (c.result != 0) return std::nullopt;
    return c.output;
}

bool one_of(uint32_t unit, std::initializer_list<uint32_t> values) {
    return std::find(values.begin(), values.end(), unit) != values.end();
}

struct difference {
    const char *what;
    const char *reason;
    bool (*applies)(uint32_t unit);
};

// Each entry must match only units on which the converters really differ, and must match at least
// one. The user-defined range, for example, is 188 units (0xF7BB - 0xF700 + 1), equal to the 78
// codes D8 31-7E plus the 110 codes D8 91-FE.
const difference kDifferences[] = {
    {"U+005C",
     "JOHAP92 keeps the ASCII half whole, so U+005C is 0x5C; the system converter has 0x5C for "
     "the won sign and no code for the backslash",
     [](uint32_t u) { return u == 0x5C; }},
    {"U+FEFF",
     "a byte-order mark is dropped wherever it stands, so FE FF alone gives nothing; the system "
     "converter takes it for the zero-width no-break space, which Johab lacks",
     [](uint32_t u) { return u == kByteOrderMark; }},
    {"U+20A9 won sign",
     "the system converter writes it as 0x5C, which is the backslash in JOHAP92; Johab has no "
     "other code for it",
     [](uint32_t u) { return u == 0x20A9; }},
    {"the user-defined area",
     "U+F700-U+F7BB convert to D8 31-7E and D8 91-FE, the user-defined area of JOHAP92; the "
     "system converter has none",
     [](uint32_t u) { return u >= 0xF700 && u <= 0xF7BB; }},
    {"the values Johab text gives the adjusted symbols",
     "nine of the ten symbols of rows 1 and 2 whose value in Johab text is not the EUC-KR one "
     "convert from that value here, both ways; the system converter knows only the EUC-KR value",
     [](uint32_t u) {
         // U+FF5E is left out because it has its own entry with a different reason; with it, this
         // entry covers nine symbols.
         for (const auto &s : johab_tables::kAdjustedSymbols)
             if (u == s.johab_value && u != 0xFF5E) return true;
         return false;
     }},
    {"U+FF5E fullwidth tilde",
     "it is the value Johab text gives D9 3D and the EUC-KR value of D9 A6; the round trip "
     "wins, so it converts to D9 3D, where the system converter writes D9 A6",
     [](uint32_t u) { return u == 0xFF5E; }},
    {"the additions after 1992",
     "the euro sign U+20AC, the registered sign U+00AE (1998) and the circled syllable U+327E "
     "(2002) have no code in KS X 1001:1992; the system converter follows the later editions",
     [](uint32_t u) {
         return one_of(u, {0x20AC, 0x00AE, 0x327E});
     }},
};

TEST(ReverseSystemJohabConverter, AgreesEverywhereButTheDocumentedDifferences) {
    system_johab_encoder system;
    if (!system.ok()) GTEST_SKIP() << "the system iconv has no JOHAB converter";
    const loaded_module &module = built_reverse_module();
    ASSERT_TRUE(module.loaded()) << module.error();
    const module_entries &m = module.entries();
    void *cd = m.open();
    ASSERT_NE(cd, failed_open());

    // The key is the pointer, not the text. That works because both the counting and the final
    // check take it from the same kDifferences entry.
    std::map<const char *, size_t> seen;
    size_t unexplained = 0, wrongly_listed = 0, agreeing = 0;
    for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
        const bytes input = ucs2be({unit});
        const outcome here = module_encode(m, cd, input), there = system.encode(input);
        const difference *listed = nullptr;
        // If several entries applied, the last would win, so entries should not overlap or the
        // counts of the earlier ones fall short.
        for (const difference &d : kDifferences)
            if (d.applies(unit)) listed = &d;
        // Two empty results are equal as well, so a unit that neither converter can encode counts
        // as agreement.
        if (here == there) {
            ++agreeing;
            if (listed != nullptr && ++wrongly_listed <= 10)
                ADD_FAILURE() << "U+" << std::hex << unit << " is listed under " << listed->what
                              << " but both converters agree";
            continue;
        }
        if (listed != nullptr) {
            // A listed difference is only counted here; the totals are checked and printed after
            // the loop.
            ++seen[listed->what];
        } else if (++unexplained <= 20) {
            ADD_FAILURE() << "U+" << std::hex << unit << std::dec
                          << " differs from the system converter without a listed reason: module ["
                          << (here ? hex_bytes(*here) : "none") << "], system ["
                          << (there ? hex_bytes(*there) : "none") << "]";
        }
    }
    m.close(cd);
    EXPECT_EQ(unexplained, 0u);
    EXPECT_EQ(wrongly_listed, 0u);
    // Of 65536 units more than 60000 must agree, which keeps a long list or a broken converter
    // from passing as mere differences.
    EXPECT_GT(agreeing, 60000u);
    for (const difference &d : kDifferences) {
        // Indexing the map creates a zero for an entry that was never counted, so a stale entry
        // fails here.
        EXPECT_GT(seen[d.what], 0u) << d.what << " never differs: drop it from the list";
        std::printf("  %-50s %5zu units\n", d.what, seen[d.what]);
    }
}

}  // namespace
}  // namespace proof
