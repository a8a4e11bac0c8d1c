// Pairing unit of the module UCS-2BE@JOHAP92: the one place that names the
// pair of encodings. Its reverse Johab table is the generated one; its fused
// converter takes the characters that need no policy.
#include <errno.h>
#include <stdlib.h>

#include "generic_iconv.h"
#include "UCS-2BE%JOHAP92/fused.h"

extern "C" {

extern const encoding_desc ucs2be_desc;
extern const encoding_desc johap92_desc;

void *_icv_open(void) {
    conv_state *st = static_cast<conv_state *>(calloc(1, sizeof(conv_state)));
    if (st == nullptr) {
        errno = ENOMEM;
        return reinterpret_cast<void *>(-1);
    }
    st->from_enc = &ucs2be_desc;
    st->to_enc = &johap92_desc;
    if (_generic_iconv_open(st) == 0) {
        const int init_errno = errno;  // the initialiser's reason, kept over the release
        _icv_close(st);
        errno = init_errno;
        return reinterpret_cast<void *>(-1);
    }
    st->fused_convert_fn = ucs2be_johap92_fused_for_this_cpu();
    return st;
}

}  // extern "C"
