// The plain scalar converter: every processor runs it, and it takes the
// small calls of the vector widths, whose set-up would cost more than it saves.
#include "fused.h"
#include "fused_scalar.h"

extern "C" void johap92_ucs2be_fused_scalar(conv_state *st, call_buffers *io) {
    icv_fused::fused_call<johap92_ucs2be_fused::cursor>(st, io,
                                                        johap92_ucs2be_fused::convert_one_by_one);
}
