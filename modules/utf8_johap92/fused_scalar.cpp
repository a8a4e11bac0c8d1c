// The plain scalar converter: every processor runs it.
#include "fused.h"
#include "fused_scalar.h"

extern "C" void utf8_johap92_fused_scalar(conv_state *st, call_buffers *io) {
    utf8_johap92_fused::cursor c;
    if (!utf8_johap92_fused::begin(st, *io, c)) return;
    utf8_johap92_fused::convert_one_by_one(c);
    utf8_johap92_fused::finish(*io, c);
}
