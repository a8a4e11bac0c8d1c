// Pairing unit of the module JOHAP92@UTF-8: the one place that names the
// pair of encodings.
#include "JOHAP92_table.h"
#include "generic_iconv.h"
#include "johap92_utf8/fused.h"

extern "C" {

extern const encoding_desc johap92_desc;
extern const encoding_desc utf8_desc;

// JOHAP92 is only ever a source here, so its reverse table holds no mapping; the
// one zero entry keeps the exported array non-empty.
const utf2njh_entry utf2njh_tbl[] = {{0x0000, 0x0000}};
const size_t utf2njh_tbl_len = 1;

void *_icv_open(void) {
    conv_state *st =
        icv_open_pair_handle(&johap92_desc, &utf8_desc, johap92_utf8_fused_for_this_cpu(), 0);
    return st != nullptr ? st : reinterpret_cast<void *>(-1);
}

conv_state *icv_open_one_shot_handle(void) {
    return icv_open_pair_handle(&johap92_desc, &utf8_desc, johap92_utf8_fused_for_this_cpu(), 1);
}

}  // extern "C"
