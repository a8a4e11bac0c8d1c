// The fused converter's direct index against the reverse table it is
// generated from: the same code for every UCS-2 value, 0 where the table
// has none.
#include <gtest/gtest.h>

#include <map>

#include "encodings/JOHAP92_table.h"
#include "modules/ucs2be_johap92/fused_index.h"

namespace {

TEST(ReverseIndex, GivesTheReverseTablesCodeForEveryUnit) {
    std::map<uint32_t, uint32_t> table;
    for (size_t k = 0; k < utf2njh_tbl_len; ++k) table[utf2njh_tbl[k].ucs4] = utf2njh_tbl[k].johab;
    ASSERT_GT(table.size(), 5000u);
    size_t found = 0;
    for (uint32_t u = 0; u < 0x10000; ++u) {
        const auto it = table.find(u);
        const uint32_t expected = it == table.end() ? 0 : it->second;
        const uint16_t code = ucs2be_johap92_fused::indexed_code(static_cast<uint16_t>(u));
        ASSERT_EQ(code, expected) << std::hex << "U+" << u;
        found += code != 0;
    }
    EXPECT_EQ(found, table.size());
}

}  // namespace
