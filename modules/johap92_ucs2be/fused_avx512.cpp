// The AVX-512 width: the AVX2 width's windows, with the syllable fields
// looked up by word permutations, the table lanes' masks in mask registers
// and the output gathered by compression. Compiled with -mavx512f -mavx512bw
// -mavx512vl -mavx512vbmi2 -mbmi -mbmi2 -mpopcnt (see modules/CMakeLists.txt;
// without BMI the compiler does the bit arithmetic of the windows in mask
// registers, a fifth slower); run only where the dispatch found them all.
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

#if !defined(ICV_FUSED_MASK_REGISTERS)
#error "the AVX-512 width needs -mavx512bw -mavx512vl -mavx512vbmi2 -mbmi2"
#endif

extern "C" void johap92_ucs2be_fused_avx512(conv_state *st, call_buffers *io) {
    johap92_fused::avx512::convert_call(st, io);
}
