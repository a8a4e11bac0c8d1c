// Pairing unit of the module JOHAP92@UCS-2BE: the one place that names the
// pair of encodings.
#include <errno.h>
#include <stdlib.h>

#include "JOHAP92_table.h"
#include "generic_iconv.h"
#include "JOHAP92%UCS-2BE/fused.h"

extern "C" {

extern const encoding_desc johap92_desc;
extern const encoding_desc ucs2be_desc;

// JOHAP92 is only ever a source here, so its reverse table holds no mapping; the
// one zero entry keeps the exported array non-empty.
const utf2njh_entry utf2njh_tbl[] = {{0x0000, 0x0000}};
const size_t utf2njh_tbl_len = 1;

void *_icv_open(void) {
    conv_state *st = static_cast<conv_state *>(calloc(1, sizeof(conv_state)));
    if (st == nullptr) {
        errno = ENOMEM;
        return reinterpret_cast<void *>(-1);
    }
    st->from_enc = &johap92_desc;
    st->to_enc = &ucs2be_desc;
    if (_generic_iconv_open(st) == 0) {
        const int init_errno = errno;  // the initialiser's reason, kept over the release
        _icv_close(st);
        errno = init_errno;
        return reinterpret_cast<void *>(-1);
    }
    st->fused_convert_fn = johap92_ucs2be_fused_for_this_cpu();
    return st;
}

}  // extern "C"
