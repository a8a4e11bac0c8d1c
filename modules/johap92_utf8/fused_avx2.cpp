// The AVX2 width: 32-byte windows from Johab bytes straight to UTF-8 bytes
// in 256-bit lanes. Compiled with -mavx2 -mpopcnt.
#define ICV_FUSED_WIDTH avx2
#include "fused_windows_256.h"

extern "C" void johap92_utf8_fused_avx2(conv_state *st, call_buffers *io) {
    johap92_utf8_fused::avx2::convert_call(st, io);
}
