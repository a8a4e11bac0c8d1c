// Pairing unit of the module UCS-2BE@JOHAP92: the one place that names the
// pair of encodings. Its reverse Johab table is the generated one; its fused
// converter takes the characters that need no policy.
#include "generic_iconv.h"
#include "ucs2be_johap92/fused.h"

extern "C" {

extern const encoding_desc ucs2be_desc;
extern const encoding_desc johap92_desc;

void *_icv_open(void) {
    conv_state *st =
        icv_open_pair_handle(&ucs2be_desc, &johap92_desc, ucs2be_johap92_fused_for_this_cpu(), 0);
    return st != nullptr ? st : reinterpret_cast<void *>(-1);
}

conv_state *icv_open_one_shot_handle(void) {
    return icv_open_pair_handle(&ucs2be_desc, &johap92_desc, ucs2be_johap92_fused_for_this_cpu(),
                                1);
}

}  // extern "C"
