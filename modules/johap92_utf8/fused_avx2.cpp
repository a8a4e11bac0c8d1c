// The AVX2 width: blocks through the JOHAP92 -> UCS-2BE pair's AVX2 windows,
// units written as UTF-8 in 256-bit lanes. Compiled with -mavx2 -mpopcnt.
#define ICV_FUSED_WIDTH avx2
#include "../johap92_ucs2be/fused_avx2_lanes.h"
#include "fused_blocks_256.h"

extern "C" void johap92_utf8_fused_avx2(conv_state *st, call_buffers *io) {
    johap92_utf8_fused::avx2::convert_call(st, io);
}
