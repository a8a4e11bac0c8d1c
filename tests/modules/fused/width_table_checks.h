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
    const conv_state *st = static_cast<conv_state *>(h);
    EXPECT_EQ(st->fused_convert_fn, widest_runnable(table));
    // With it, that row's plain call, for that converter only.
    for (const fused_width &w : rows_of(table))
        if (w.entry == st->fused_convert_fn) {
            EXPECT_EQ(st->fused_plain_call_fn, w.plain_call) << w.name;
            EXPECT_EQ(st->fused_plain_call_of, w.plain_call != nullptr ? w.entry : nullptr)
                << w.name;
        }
    close(static_cast<conv_state *>(h));
}

inline int replaced_converter_calls = 0;
inline void replaced_converter(conv_state *, call_buffers *) { ++replaced_converter_calls; }

// A handle whose fused converter is replaced after the open (as the tests
// of each width do) runs the replacement in a plain call, not the plain
// call of the converter installed at the open.
inline void expect_plain_call_follows_the_converter(void *(*open_attr)(int, void *),
                                                    void (*close)(conv_state *),
                                                    size_t (*iconv)(conv_state *, char **, size_t *,
                                                                    char **, size_t *)) {
    void *h = open_attr(0, nullptr);
    ASSERT_NE(h, reinterpret_cast<void *>(-1));
    conv_state *st = static_cast<conv_state *>(h);
    st->fused_convert_fn = replaced_converter;
    replaced_converter_calls = 0;
    char in[] = "AB";
    char out[16];
    char *ip = in, *op = out;
    size_t in_left = 2, out_left = sizeof out;
    iconv(st, &ip, &in_left, &op, &out_left);
    EXPECT_GE(replaced_converter_calls, 1);
    close(st);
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
