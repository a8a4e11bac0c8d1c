// The fused converters' direct index of the symbols and Hanja against the
// table the character step searches: the same characters at the same codes,
// and nothing else.
#include <gtest/gtest.h>

#include <map>

#include "encodings/JOHAP92_table.h"
#include "encodings/JOHAP92_table_index.h"

namespace {

// The trail byte of each of the 188 places, in order.
unsigned trail_of_place(unsigned place) { return place < 78 ? 0x31 + place : 0x91 + (place - 78); }

TEST(TableIndex, HoldsExactlyTheTableCharactersAtTheirCodes) {
    std::map<uint32_t, uint32_t> table;
    for (size_t k = 0; k < NJH2UTF_TBL_LEN; ++k) table[njh2utf_tbl[k].johab] = njh2utf_tbl[k].ucs4;
    size_t characters = 0;
    for (unsigned lead = johap92::TABLE_INDEX_FIRST_LEAD; lead <= johap92::TABLE_INDEX_LAST_LEAD;
         ++lead) {
        for (unsigned place = 0; place < johap92::TABLE_INDEX_PLACES; ++place) {
            const uint32_t code = lead << 8 | trail_of_place(place);
            const auto entry = table.find(code);
            const uint32_t value = johap92::TABLE_INDEX[(lead - johap92::TABLE_INDEX_FIRST_LEAD) *
                                                            johap92::TABLE_INDEX_PLACES +
                                                        place];
            EXPECT_EQ(value, entry == table.end() ? 0u : entry->second)
                << "code " << std::hex << code;
            characters += value != 0;
        }
    }
    // Every entry of the table has a place: none lies outside the index.
    EXPECT_EQ(characters, NJH2UTF_TBL_LEN);
}

}  // namespace
