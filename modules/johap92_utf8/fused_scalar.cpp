// The plain scalar converter: every processor runs it.
#include "fused.h"
#include "fused_scalar.h"

extern "C" void johap92_utf8_fused_scalar(conv_state *st, call_buffers *io) {
    johap92_utf8_fused::cursor c;
    if (!johap92_utf8_fused::begin(st, *io, c)) return;
    johap92_utf8_fused::convert_one_by_one(c);
    johap92_utf8_fused::finish(*io, c);
}
