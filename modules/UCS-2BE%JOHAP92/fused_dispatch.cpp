// Picks the pair's fused converter: the widest instruction set that both the
// processor and the build's cap (ICV_FUSED_ISA_CAP) allow.
#include "../fused_cpu.h"
#include "fused.h"

extern "C" fused_convert_fn_t ucs2be_johap92_fused_for_this_cpu(void) {
#if ICV_FUSED_ISA_CAP >= ICV_FUSED_ISA_AVX2
    if (icv_fused_cpu_runs(ICV_FUSED_ISA_AVX2)) return ucs2be_johap92_fused_avx2;
#endif
#if ICV_FUSED_ISA_CAP >= ICV_FUSED_ISA_SSSE3
    if (icv_fused_cpu_runs(ICV_FUSED_ISA_SSSE3)) return ucs2be_johap92_fused_ssse3;
#endif
    return ucs2be_johap92_fused_scalar;
}
