// The engine's code-list routines on their own: converting a list of source
// codes, and writing a list of target codes whole or not at all.
#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/engine_handle.h"
#include "tests/engine/fixture_encodings.h"

extern "C" const encoding_desc ucs2be_desc;  // the real UCS-2 big-endian target

using namespace enginetest;
using namespace fixture;

namespace {

TEST(CodeListConversion, ConvertsEachCodeThroughUcs4) {
    engine_handle h(&two_byte_source, &ucs2be_desc);
    const inc_t prefix[] = {0x4E, 0x49, 0x2D, 0x2D};
    inc_t out[8] = {};
    EXPECT_EQ(incs_to_incs(h.get(), prefix, 4, out), 4u);
    EXPECT_EQ(std::vector<inc_t>(out, out + 4), (std::vector<inc_t>{0x4E, 0x49, 0x2D, 0x2D}));
    const inc_t two_byte[] = {HANGUL_GA, WIDE_LATIN_A};
    EXPECT_EQ(incs_to_incs(h.get(), two_byte, 2, out), 2u);
    EXPECT_EQ(out[0], 0xAC00u);
    EXPECT_EQ(out[1], 0x41u);
}

TEST(CodeListConversion, KeyCodesComeOutOfTheTarget) {
    engine_handle h(&two_byte_source, &ucs4_target);
    const inc_t codes[] = {DECOMPOSABLE, 0x41};
    inc_t out[4] = {};
    EXPECT_EQ(incs_to_incs(h.get(), codes, 2, out), 2u);
    EXPECT_EQ(out[0], 0xFFFF0000u);
    EXPECT_EQ(out[1], 0x41u);
}

class CodeListWriter : public ::testing::Test {
protected:
    engine_handle h{&two_byte_source, &ucs2be_desc};
    const std::vector<inc_t> escape{0x49, 0x4C, 0x2D, 0x2D, 0x44, 0x38};  // IL--D8
    // Not zero-filled: zero is the high byte of these UCS-2 codes, so a byte
    // counted as written but never written would pass.
    icvtest::guarded_output output{12};
    char *const out = output.data();
    char *outp = out;
};

TEST_F(CodeListWriter, WritesTheWholeList) {
    size_t left = 12;
    output_incs(h.get(), escape.data(), escape.size(), &outp, &left);
    EXPECT_EQ(h->status, 0);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(output.written(outp, left), hex("00 49 00 4C 00 2D 00 2D 00 44 00 38"));
}

TEST_F(CodeListWriter, TakesTheListBackWhenOneByteIsMissing) {
    size_t left = 11;
    output_incs(h.get(), escape.data(), escape.size(), &outp, &left);
    EXPECT_EQ(h->status, E2BIG);
    EXPECT_EQ(outp, out);
    EXPECT_EQ(left, 11u);
}

TEST(CodeListWriterEmpty, WritesNothingButTakesACheckpoint) {
    engine_handle h(&two_byte_source, &recorded_target);
    auto &data = *static_cast<recorded_udata *>(h->to_enc_udata);
    data.log_len = 0;
    h->status = EILSEQ;
    char out[4];
    char *outp = out;
    size_t left = 0;
    output_incs(h.get(), nullptr, 0, &outp, &left);
    EXPECT_EQ(outp, out);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(h->status, EILSEQ);
    EXPECT_EQ(std::string(data.log, data.log_len), "S");
}

}  // namespace
