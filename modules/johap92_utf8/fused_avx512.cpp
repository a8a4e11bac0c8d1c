// The AVX-512 width: the AVX2 width's 32-byte windows compiled with the
// AVX-512 width's flags (see modules/CMakeLists.txt).
#define ICV_FUSED_WIDTH avx512

// GCC 12's AVX-512 intrinsics start some results from a deliberately
// undefined vector, which its own analysis then reports as uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "fused_windows_256.h"
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

extern "C" void johap92_utf8_fused_avx512(conv_state *st, call_buffers *io) {
    johap92_utf8_fused::avx512::convert_call(st, io);
}
