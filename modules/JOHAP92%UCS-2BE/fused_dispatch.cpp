// Picks the widest width of the fused converter that both this processor
// and the build's cap (ICV_FUSED_ISA_CAP) allow.
#include "../fused_cpu.h"
#include "fused.h"

extern "C" {

bool johap92_ucs2be_fused_cpu_runs(int isa) { return icv_fused_cpu_runs(isa); }

fused_convert_fn_t johap92_ucs2be_fused_for_this_cpu(void) {
#if ICV_FUSED_ISA_CAP >= ICV_FUSED_ISA_AVX512
    if (johap92_ucs2be_fused_cpu_runs(ICV_FUSED_ISA_AVX512))
        return johap92_ucs2be_fused_convert_avx512;
#endif
#if ICV_FUSED_ISA_CAP >= ICV_FUSED_ISA_AVX2
    if (johap92_ucs2be_fused_cpu_runs(ICV_FUSED_ISA_AVX2)) return johap92_ucs2be_fused_convert_avx2;
#endif
#if ICV_FUSED_ISA_CAP >= ICV_FUSED_ISA_SSSE3
    if (johap92_ucs2be_fused_cpu_runs(ICV_FUSED_ISA_SSSE3))
        return johap92_ucs2be_fused_convert_ssse3;
#endif
    return johap92_ucs2be_fused_convert_scalar;
}

}  // extern "C"
