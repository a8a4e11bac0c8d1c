// The plain scalar converter: every processor runs it, and it takes the
// small calls of the vector widths, whose set-up would cost more than it saves.
#include "fused.h"
#include "fused_scalar.h"

extern "C" void johap92_ucs2be_fused_scalar(conv_state *st, call_buffers *io) {
    johap92_fused::cursor c;
    if (!johap92_fused::begin(st, *io, c)) return;
    johap92_fused::convert_one_by_one(c);
    johap92_fused::finish(st, *io, c);
}
