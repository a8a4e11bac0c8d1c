// What every pair's width table must show, in process and in each capped
// build: the pair's widths up to the cap, narrowest first, and an open
// that installs the widest of them this processor runs.
#ifndef WIDTH_TABLE_CHECKS_H
#define WIDTH_TABLE_CHECKS_H

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/support/fused_widths.h"

namespace width_check {

// `widths`: the pair's widths that the table's build holds, separated by spaces.
inline void expect_rows(const fused_width_table &table, const std::string &widths) {
    EXPECT_EQ(names_of(table), widths);
    ASSERT_GT(table.count, 0u);
    EXPECT_EQ(table.rows[0].isa, ICV_FUSED_ISA_SCALAR);
    for (size_t k = 0; k < table.count; ++k) {
        EXPECT_NE(table.rows[k].entry, nullptr) << table.rows[k].name;
        if (k > 0) {
            EXPECT_GT(table.rows[k].isa, table.rows[k - 1].isa) << table.rows[k].name;
        }
        // The dispatch's processor check agrees with the compiler's.
        EXPECT_EQ(icv_fused_cpu_runs(table.rows[k].isa), processor_runs(table.rows[k].isa))
            << table.rows[k].name;
    }
}

// An open through `open_attr` installs the widest row this processor runs.
inline void expect_open_installs_widest(const fused_width_table &table,
                                        void *(*open_attr)(int, void *),
                                        void (*close)(conv_state *)) {
    void *h = open_attr(0, nullptr);
    ASSERT_NE(h, reinterpret_cast<void *>(-1));
    EXPECT_EQ(static_cast<conv_state *>(h)->fused_convert_fn, widest_runnable(table));
    close(static_cast<conv_state *>(h));
}

// The pair's widths up to and including `width`, from all of them.
inline std::string widths_up_to(const std::string &widths, const std::string &width) {
    std::string up_to;
    std::istringstream words(widths);
    for (std::string w; words >> w;) {
        if (!up_to.empty()) up_to += ' ';
        up_to += w;
        if (w == width) return up_to;
    }
    return "";
}

}  // namespace width_check

#endif
