// The AVX-512 width: blocks through the JOHAP92 -> UCS-2BE pair's AVX-512
// windows, units written as UTF-8 as in the AVX2 width. Compiled with the
// AVX-512 width's flags (see modules/CMakeLists.txt).
#define ICV_FUSED_WIDTH avx512

// GCC 12's AVX-512 intrinsics start some results from a deliberately
// undefined vector, which its own analysis then reports as uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "../johap92_ucs2be/fused_avx512_lanes.h"
#include "fused_blocks_256.h"
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

extern "C" void johap92_utf8_fused_avx512(conv_state *st, call_buffers *io) {
    johap92_utf8_fused::avx512::convert_call(st, io);
}
