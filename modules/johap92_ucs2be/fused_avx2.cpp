// The AVX2 width: 32 input bytes in one vector, table characters by 32-bit
// gathers from the direct index. Compiled with -mavx2 -mpopcnt (see
// modules/CMakeLists.txt); run only where the dispatch found both.
#define ICV_FUSED_WIDTH avx2
#include "fused_windows_256.h"

extern "C" void johap92_ucs2be_fused_avx2(conv_state *st, call_buffers *io) {
    johap92_fused::avx2::convert_call(st, io);
}
