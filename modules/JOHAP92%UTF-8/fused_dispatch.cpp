// Picks the fused converter: the scalar one, the only width so far.
#include "fused.h"

extern "C" fused_convert_fn_t johap92_utf8_fused_for_this_cpu(void) {
    return johap92_utf8_fused_convert_scalar;
}
