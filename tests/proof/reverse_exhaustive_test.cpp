// Every UCS-2 code unit alone, and every single byte, on a fresh handle of
// UCS-2BE@JOHAP92 under each policy flag word, against the independent
// model: with the plain build and with the build that finds the
// transliteration library.
#include <gtest/gtest.h>

#include <memory>

#include "reverse_model.h"

namespace proof {
namespace {

constexpr uint32_t kNonIdenticalWords[] = {0, ICV_NON_ID_DISCARD, ICV_NON_ID_REPLACE_HEX,
                                           ICV_NON_ID_TRANSLITERATE};
constexpr uint32_t kIllegalWords[] = {ICV_ILLEGAL_DISCARD, ICV_ILLEGAL_REPLACE,
                                      ICV_ILLEGAL_REPLACE_HEX};
constexpr size_t kAmpleRoom = 64;  // the longest output, an escape of two bytes, takes 12

const reverse_model &model() {
    static const reverse_model m;
    return m;
}

std::vector<bytes> every_unit() {
    std::vector<bytes> inputs;
    inputs.reserve(0x10000);
    for (uint32_t u = 0; u <= 0xFFFF; ++u) inputs.push_back(ucs2be({u}));
    return inputs;
}

std::vector<bytes> every_illegal_unit() {
    std::vector<bytes> inputs;
    for (uint32_t u = 0; u <= 0xFFFF; ++u)
        if (illegal_unit(u)) inputs.push_back(ucs2be({u}));
    return inputs;
}

std::vector<bytes> every_single_byte() {
    std::vector<bytes> inputs;
    for (unsigned b = 0; b <= 0xFF; ++b) inputs.push_back({uint8_t(b)});
    return inputs;
}

// A module build and the transliteration library its handles find.
struct variant {
    const char *name;
    const char *module_path;
    const char *translit_path;
};

void PrintTo(const variant &v, std::ostream *os) { *os << v.name; }

class ReverseExhaustiveTest : public ::testing::TestWithParam<variant> {
protected:
    void SetUp() override {
        if (!model().available()) GTEST_SKIP() << "the system iconv has no JOHAB converter";
        module_ = std::make_unique<loaded_module>(GetParam().module_path);
        ASSERT_TRUE(module_->loaded()) << module_->error();
        library_ = std::make_unique<transliteration_library>(GetParam().translit_path);
    }

    // Each input on one handle, reset between cases, under each flag word;
    // returns the number of cases that ran.
    size_t compare_all(const std::vector<bytes> &inputs, const std::vector<uint32_t> &words) {
        const module_entries &m = module_->entries();
        void *cd = m.open();
        if (cd == failed_open()) {
            ADD_FAILURE() << "open failed";
            return 0;
        }
        size_t cases = 0, mismatches = 0;
        for (uint32_t flags : words) {
            int word = int(flags);
            EXPECT_EQ(m.ctl(cd, ICV_REQ_SET_FLAGS, &word), 0);
            for (const bytes &input : inputs) {
                reset(m, cd);
                const call_outcome got = convert_once(m, cd, input, kAmpleRoom);
                const call_outcome want = model().expected(input, flags, library_->function());
                ++cases;
                if (got == want) continue;
                if (++mismatches <= 25)
                    ADD_FAILURE() << "input [" << hex_bytes(input) << "], flags 0x" << std::hex
                                  << flags << std::dec << ":\n  module " << describe(got)
                                  << "\n  model  " << describe(want);
            }
        }
        m.close(cd);
        EXPECT_EQ(mismatches, 0u) << "mismatches of " << cases << " cases";
        return cases;
    }

    std::unique_ptr<loaded_module> module_;
    std::unique_ptr<transliteration_library> library_;
};

TEST_P(ReverseExhaustiveTest, EveryCodeUnitUnderTheNonIdenticalPolicies) {
    const std::vector<uint32_t> words(std::begin(kNonIdenticalWords), std::end(kNonIdenticalWords));
    EXPECT_EQ(compare_all(every_unit(), words), 4u * 0x10000u);
}

TEST_P(ReverseExhaustiveTest, EveryIllegalUnitUnderTheIllegalPolicies) {
    const std::vector<uint32_t> words(std::begin(kIllegalWords), std::end(kIllegalWords));
    EXPECT_EQ(compare_all(every_illegal_unit(), words), 3u * 2050u);
}

// Half a code unit waits for the rest, whatever the policy.
TEST_P(ReverseExhaustiveTest, EverySingleByte) {
    EXPECT_EQ(compare_all(every_single_byte(), {0, ICV_ILLEGAL_REPLACE, ICV_NON_ID_DISCARD}),
              3u * 256u);
}

// The transliteration runs above prove something only when the library is
// there and transliterates some of what Johab lacks.
TEST_P(ReverseExhaustiveTest, TransliterationIsReachedWhereTheBuildFindsTheLibrary) {
    if (GetParam().translit_path[0] == '\0')
        GTEST_SKIP() << "no transliteration library in this build";
    if (library_->function() == nullptr) {
        EXPECT_STREQ(GetParam().translit_path, default_transliteration_path())
            << "the build with a library of its own does not find it";
        return;
    }
    size_t transliterated = 0;
    for (uint32_t u = 0x80; u <= 0xFFFF; ++u) {
        if (illegal_unit(u) || model().code(u) != reverse_model::kNoCode) continue;
        if (model().expected(ucs2be({u}), ICV_NON_ID_TRANSLITERATE, library_->function()).output !=
            bytes{'?'})
            ++transliterated;
    }
    EXPECT_GT(transliterated, 50u);
}

const variant kVariants[] = {
    // The build tree's module finds the library of the same build beside it.
    {"built", UCS2BE_JOHAP92_MODULE_PATH, QUILLSTEP_PATH},
    {"with_transliteration", UCS2BE_JOHAP92_TRANSLIT_MODULE_PATH, QUILLSTEP_PATH},
};

INSTANTIATE_TEST_SUITE_P(Builds, ReverseExhaustiveTest, ::testing::ValuesIn(kVariants),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ReverseModel, TheSystemConverterIsWhatTheModelAssumes) {
    if (!model().available()) GTEST_SKIP() << "the system iconv has no JOHAB converter";
    for (const std::string &doubt : model().reference_doubts()) ADD_FAILURE() << doubt;
}

// ASCII, 11,172 syllables, the user-defined area, the 986 symbols (the 94
// compatibility jamo among them) and 4,888 Hanja of the table, and the
// standard values of nine adjusted symbols one way (the tenth, U+FF5E, is
// the table's value of another code).
TEST(ReverseModel, AssignsTheExpectedCodes) {
    if (!model().available()) GTEST_SKIP() << "the system iconv has no JOHAB converter";
    EXPECT_EQ(model().assigned_values(), 128u + 11172u + 188u + 986u + 4888u + 9u);
    const struct {
        uint32_t value, code;
    } kSamples[] = {
        {0x0041, 0x41},   {0x005C, 0x5C},   {0xAC00, 0x8861}, {0xD7A3, 0xD3BD}, {0x3131, 0x8841},
        {0x314F, 0x8461}, {0x3133, 0x8444}, {0x3164, 0xDAD4}, {0x318E, 0xDAFE}, {0x3000, 0xD931},
        {0x8A70, 0xF9FE}, {0xF700, 0xD831}, {0xF7BB, 0xD8FE}, {0x30FB, 0xD934}, {0x00B7, 0xD934},
        {0xFF5E, 0xD93D}, {0x02DC, 0xD9A6}, {0x223C, 0xD93D},
    };
    for (const auto &s : kSamples) EXPECT_EQ(model().code(s.value), s.code) << std::hex << s.value;
    for (uint32_t none : {0x20A9u, 0x20ACu, 0x00AEu, 0x327Eu, 0xF7BCu, 0x00E9u})
        EXPECT_EQ(model().code(none), reverse_model::kNoCode) << std::hex << none;
}

}  // namespace
}  // namespace proof
