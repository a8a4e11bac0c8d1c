// Pairing unit of the module UTF-8@JOHAP92: the one place that names the
// pair of encodings. Its reverse Johab table is the generated one, the same
// as UCS-2BE@JOHAP92's; its fused converter takes the characters that need
// no policy.
#include "generic_iconv.h"
#include "utf8_johap92/fused.h"

extern "C" {

extern const encoding_desc utf8_desc;
extern const encoding_desc johap92_desc;

void *_icv_open(void) {
    conv_state *st =
        icv_open_pair_handle(&utf8_desc, &johap92_desc, utf8_johap92_fused_for_this_cpu(), 0);
    return st != nullptr ? st : reinterpret_cast<void *>(-1);
}

conv_state *icv_open_one_shot_handle(void) {
    return icv_open_pair_handle(&utf8_desc, &johap92_desc, utf8_johap92_fused_for_this_cpu(), 1);
}

}  // extern "C"
