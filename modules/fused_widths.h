// A pair's fused converter as a table of widths: one row (name, instruction
// set, entry) per width the build holds, narrowest first. The dispatch picks
// the widest row this processor runs; tests, fuzzers and the checks of
// capped builds iterate over the rows.
//
// A pair <pair> (its module's name in lower case without punctuation, e.g.
// johap92_ucs2be) names the entry of a width <pair>_fused_<width>, declares
// them all with ICV_FUSED_DECLARE(<pair>) in its fused.h and lists its rows
// in its fused_dispatch.cpp:
//
//   ICV_FUSED_DISPATCH(johap92_ucs2be,
//                      ICV_FUSED_ROW(johap92_ucs2be, scalar)
//                      ICV_FUSED_ROW(johap92_ucs2be, avx2))
//
// A row above the build's cap drops out, so its entry need not exist.
#ifndef ICV_FUSED_WIDTHS_H
#define ICV_FUSED_WIDTHS_H

#include <stddef.h>

#include "../generic_iconv/generic_iconv.h"
#include "fused_cpu.h"

extern "C" {

struct fused_width {
    const char *name;  // the instruction set's name, the entry's suffix
    int isa;           // ICV_FUSED_ISA_...
    fused_convert_fn_t entry;
    fused_plain_call_fn_t plain_call;  // the entry's whole plain call, or null
};

struct fused_width_table {
    const fused_width *rows;  // narrowest first
    size_t count;
};

}  // extern "C"

// The widest row that this processor runs; the first row, the scalar width,
// runs everywhere.
static inline const fused_width &icv_fused_widest_runnable_row(const fused_width_table &table) {
    for (size_t k = table.count; k-- > 1;)
        if (icv_fused_cpu_runs(table.rows[k].isa)) return table.rows[k];
    return table.rows[0];
}

static inline fused_convert_fn_t icv_fused_widest_runnable(const fused_width_table &table) {
    return icv_fused_widest_runnable_row(table).entry;
}

#define ICV_FUSED_PLAIN_CALL_PARAMS \
    conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft

#define ICV_FUSED_ROW(pair, width) \
    ICV_FUSED_HELD_##width({#width, ICV_FUSED_ISA_##width, pair##_fused_##width, nullptr})
// A row whose width has a plain call of its own, pair_fused_<width>_plain_call.
#define ICV_FUSED_ROW_WITH_PLAIN_CALL(pair, width) \
    ICV_FUSED_HELD_##width(                        \
        {#width, ICV_FUSED_ISA_##width, pair##_fused_##width, pair##_fused_##width##_plain_call})

// The entries of every width (only those up to the cap exist), the table and
// the dispatch. The table has default visibility only so that builds for
// tests can export it; the module's export map keeps it local.
#define ICV_FUSED_DECLARE(pair)                                          \
    extern "C" {                                                         \
    void pair##_fused_scalar(conv_state *st, call_buffers *io);          \
    void pair##_fused_ssse3(conv_state *st, call_buffers *io);           \
    void pair##_fused_avx2(conv_state *st, call_buffers *io);            \
    void pair##_fused_avx512(conv_state *st, call_buffers *io);          \
    size_t pair##_fused_scalar_plain_call(ICV_FUSED_PLAIN_CALL_PARAMS);  \
    size_t pair##_fused_ssse3_plain_call(ICV_FUSED_PLAIN_CALL_PARAMS);   \
    size_t pair##_fused_avx2_plain_call(ICV_FUSED_PLAIN_CALL_PARAMS);    \
    size_t pair##_fused_avx512_plain_call(ICV_FUSED_PLAIN_CALL_PARAMS);  \
    ICV_EXPORT extern const fused_width_table pair##_fused_widths;       \
    /* The widest width that both this processor and the build allow. */ \
    fused_convert_fn_t pair##_fused_for_this_cpu(void);                  \
    const fused_width *pair##_fused_row_for_this_cpu(void);              \
    }

#define ICV_FUSED_DISPATCH(pair, ...)                                               \
    namespace {                                                                     \
    constexpr fused_width pair##_fused_rows[] = {__VA_ARGS__};                      \
    }                                                                               \
    extern "C" const fused_width_table pair##_fused_widths = {                      \
        pair##_fused_rows, sizeof pair##_fused_rows / sizeof pair##_fused_rows[0]}; \
    extern "C" fused_convert_fn_t pair##_fused_for_this_cpu(void) {                 \
        return icv_fused_widest_runnable(pair##_fused_widths);                      \
    }                                                                               \
    extern "C" const fused_width *pair##_fused_row_for_this_cpu(void) {             \
        return &icv_fused_widest_runnable_row(pair##_fused_widths);                 \
    }

#endif
