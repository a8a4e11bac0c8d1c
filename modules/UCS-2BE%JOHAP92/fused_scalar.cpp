// The scalar width of the pair's fused converter, compiled for any processor.
#include "fused.h"
#include "fused_scalar.h"

extern "C" void ucs2be_johap92_fused_scalar(conv_state *st, call_buffers *io) {
    ucs2be_johap92_fused::cursor c;
    if (!ucs2be_johap92_fused::begin(st, *io, c)) return;
    ucs2be_johap92_fused::convert_scalar(c);
    ucs2be_johap92_fused::finish(st, *io, c);
}
