// Every single byte and every two-byte sequence, alone on a fresh handle and
// between other characters, under each illegal-input policy, against the
// independent model.
#include <gtest/gtest.h>

#include "johab_model.h"
#include "loaded_module.h"

namespace proof {
namespace {

constexpr uint32_t kFlagWords[] = {0, ICV_ILLEGAL_DISCARD, ICV_ILLEGAL_REPLACE,
                                   ICV_ILLEGAL_REPLACE_HEX};
constexpr size_t kAmpleRoom = 64;  // the longest output, two escaped bytes amid text, takes 28

class ExhaustiveTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { model_ = new johab_model; }
    static void TearDownTestSuite() {
        delete model_;
        model_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(built_module().loaded()) << built_module().error();
        if (!model_->available()) GTEST_SKIP() << "the system iconv has no EUC-KR converter";
    }
    static johab_model *model_;
};

johab_model *ExhaustiveTest::model_ = nullptr;

TEST_F(ExhaustiveTest, TheSystemConverterIsWhatTheModelAssumes) {
    for (const std::string &doubt : model_->reference_doubts()) ADD_FAILURE() << doubt;
}

// The model's own shape: 11,172 syllables and 67 lone jamo by arithmetic,
// 188 user-defined codes, 986 symbols and 4,888 Hanja from the converter.
TEST_F(ExhaustiveTest, ModelAssignsTheExpectedNumberOfCodes) {
    size_t syllables = 0, jamo = 0;
    for (uint32_t code = 0x8000; code <= 0xD3FF; ++code) {
        const uint32_t v = model_->value(uint16_t(code));
        if (v >= 0xAC00 && v <= 0xD7A3)
            ++syllables;
        else if (v != 0)
            ++jamo;
    }
    EXPECT_EQ(syllables, 11172u);
    EXPECT_EQ(jamo, 19u + 21u + 27u);
    EXPECT_EQ(model_->assigned_codes(), 11172u + 67u + 188u + 986u + 4888u);
    EXPECT_EQ(model_->value(0x8861), 0xAC00u);
    EXPECT_EQ(model_->value(0xD3BD), 0xD7A3u);
    EXPECT_EQ(model_->value(0x8841), 0x3131u);
    EXPECT_EQ(model_->value(0xD931), 0x3000u);
    EXPECT_EQ(model_->value(0xF9FE), 0x8A70u);
}

// Runs each input through one handle, reset between cases, and compares the
// whole outcome; returns the number of cases run.
size_t compare_all(const johab_model &model, const std::vector<bytes> &inputs) {
    const module_entries &m = built_module().entries();
    void *cd = m.open();
    if (cd == failed_open()) {
        ADD_FAILURE() << "open failed";
        return 0;
    }
    size_t cases = 0, mismatches = 0;
    for (uint32_t flags : kFlagWords) {
        int word = int(flags);
        EXPECT_EQ(m.ctl(cd, ICV_REQ_SET_FLAGS, &word), 0);
        for (const bytes &input : inputs) {
            reset(m, cd);
            const call_outcome got = convert_once(m, cd, input, kAmpleRoom);
            const call_outcome want = model.expected(input, flags);
            ++cases;
            if (got == want) continue;
            if (++mismatches <= 25)
                ADD_FAILURE() << "input [" << hex_bytes(input) << "], flags 0x" << std::hex << flags
                              << std::dec << ":\n  module " << describe(got) << "\n  model  "
                              << describe(want);
        }
    }
    m.close(cd);
    EXPECT_EQ(mismatches, 0u) << "mismatches of " << cases << " cases";
    return cases;
}

TEST_F(ExhaustiveTest, EverySingleByte) {
    std::vector<bytes> inputs;
    for (unsigned b = 0; b <= 0xFF; ++b) inputs.push_back({uint8_t(b)});
    EXPECT_EQ(compare_all(*model_, inputs), 4u * 256u);
}

TEST_F(ExhaustiveTest, EveryTwoByteSequence) {
    std::vector<bytes> inputs;
    inputs.reserve(0x10000);
    for (unsigned code = 0; code <= 0xFFFF; ++code)
        inputs.push_back({uint8_t(code >> 8), uint8_t(code)});
    EXPECT_EQ(compare_all(*model_, inputs), 4u * 65536u);
}

// Each pair from a lead byte on between an ASCII byte and a Hangul syllable:
// what an illegal pair takes with it shows in how the text after it reads.
TEST_F(ExhaustiveTest, EveryPairFromALeadByteAmidText) {
    std::vector<bytes> inputs;
    inputs.reserve(0x8000);
    for (unsigned code = 0x8000; code <= 0xFFFF; ++code)
        inputs.push_back({'a', uint8_t(code >> 8), uint8_t(code), 0x88, 0x61});
    EXPECT_EQ(compare_all(*model_, inputs), 4u * 32768u);
}

}  // namespace
}  // namespace proof
