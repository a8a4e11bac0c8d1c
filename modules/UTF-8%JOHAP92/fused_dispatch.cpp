// Picks the fused converter: the scalar one, the only width so far.
#include "fused.h"

extern "C" fused_convert_fn_t utf8_johap92_fused_for_this_cpu(void) {
    return utf8_johap92_fused_convert_scalar;
}
