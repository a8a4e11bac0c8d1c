// What the tests of the encodings' descriptors share: a character read from
// bytes, held to what it must give, and a code turned into its scalar value.
#ifndef DESCRIPTOR_CHECKS_H
#define DESCRIPTOR_CHECKS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generic_iconv/generic_iconv.h"

namespace descriptor_check {

// Bytes read as one character: the result, the status left, the code read.
struct read_case {
    std::vector<unsigned char> input;
    int result;
    int32_t status;
    inc_t inc;
};

// What the descriptor reads from the input, on the state given (a fresh one
// by default).
inline read_case read_one(const encoding_desc &desc, const std::vector<unsigned char> &input,
                          conv_state st = {}) {
    inc_t inc = INC_NO_CHAR;
    const int result = desc.read_char(&st, input.data(), input.size(), &inc);
    return {input, result, st.status, inc};
}

inline void expect_reads(const encoding_desc &desc, const read_case &expected,
                         const conv_state &st = {}) {
    SCOPED_TRACE(testing::PrintToString(expected.input));
    const read_case got = read_one(desc, expected.input, st);
    EXPECT_EQ(got.result, expected.result);
    EXPECT_EQ(got.status, expected.status);
    EXPECT_EQ(got.inc, expected.inc);
}

// The scalar value of a code, `failed` where the descriptor converts none.
inline uint32_t to_ucs4(const encoding_desc &desc, inc_t inc, uint32_t failed) {
    uint32_t u = failed;
    size_t len = 0;
    if (desc.inc_to_ucs4(&u, &len, inc) != 4) return failed;
    EXPECT_EQ(len, 4u);
    return u;
}

}  // namespace descriptor_check

#endif
