// The scalar width of the pair's fused converter, compiled for any processor.
#include "fused.h"
#include "fused_scalar.h"

extern "C" void ucs2be_johap92_fused_scalar(conv_state *st, call_buffers *io) {
    ucs2be_johap92_fused::fused_call(st, io, ucs2be_johap92_fused::convert_scalar);
}
