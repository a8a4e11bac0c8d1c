// One run of a conversion step over a stretch of input and output, through
// a module handle, with the outcome as a gconv status. A run is
// deterministic: the same input with less output room gives a prefix of the
// same output, which is how a step finds the input that matches the part of
// its output that the next step took.
#pragma once

#include <stddef.h>

#include "module_pool.h"

namespace icv_gconv {

enum class step_kind {
    johab_to_ucs2,  // JOHAP92 -> UNICODEBIG: the forward module as it is
    johab_to_ucs4,  // JOHAP92 -> INTERNAL: the forward module, widened
    ucs4_to_johab,  // INTERNAL -> JOHAP92: narrowed, then the reverse module
    johab_to_utf8,  // JOHAP92 -> ISO-10646/UTF8/: the UTF-8 module as it is
};

inline bool is_from_johab(step_kind kind) { return kind != step_kind::ucs4_to_johab; }

inline module_id module_of(step_kind kind) {
    switch (kind) {
    case step_kind::johab_to_ucs2:
    case step_kind::johab_to_ucs4:
        return module_id::johab_to_ucs2;
    case step_kind::johab_to_utf8:
        return module_id::johab_to_utf8;
    case step_kind::ucs4_to_johab:
        break;
    }
    return module_id::ucs2_to_johab;
}

struct run_mode {
    bool ignore_errors;  // skip what cannot be converted, report it at the end
    bool transliterate;  // characters Johab lacks go to the module's transliteration
};

struct run_result {
    int status;  // __GCONV_EMPTY_INPUT, _FULL_OUTPUT, _ILLEGAL_INPUT, _INCOMPLETE_INPUT, ...
    const unsigned char *in;
    unsigned char *out;
    size_t irreversible;  // characters skipped or transliterated
    bool skipped;         // input dropped under //IGNORE
};

run_result run_step(step_kind kind, const module_api &api, void *handle, run_mode mode,
                    const unsigned char *in, const unsigned char *inend, unsigned char *out,
                    unsigned char *outend);

}  // namespace icv_gconv
