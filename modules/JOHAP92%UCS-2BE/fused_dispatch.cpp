// Picks the widest width of the fused converter that both this processor
// and the build's cap (ICV_FUSED_ISA_CAP) allow.
#include "fused.h"

#if defined(__x86_64__) || defined(__i386__)
#if __has_include(<sys/platform/x86.h>)
// The C library's record of the processor's features, read without cpuid or
// writable data of our own; the header is written for C.
#if !defined(_Bool)
#define _Bool bool
#define ICV_BOOL_DEFINED_HERE 1
#endif
#include <sys/platform/x86.h>
#if defined(ICV_BOOL_DEFINED_HERE)
#undef _Bool
#endif
#define ICV_HAVE_CPU_FEATURES 1
#endif
#endif

extern "C" {

bool johap92_ucs2be_fused_cpu_runs(int isa) {
    switch (isa) {
    case ICV_FUSED_ISA_SCALAR:
        return true;
#if defined(ICV_HAVE_CPU_FEATURES)
    case ICV_FUSED_ISA_SSSE3:
        return CPU_FEATURE_ACTIVE(SSSE3) && CPU_FEATURE_ACTIVE(POPCNT);
    case ICV_FUSED_ISA_AVX2:
        return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(POPCNT);
    case ICV_FUSED_ISA_AVX512:
        return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(AVX512F) &&
               CPU_FEATURE_ACTIVE(AVX512BW) && CPU_FEATURE_ACTIVE(AVX512VL) &&
               CPU_FEATURE_ACTIVE(AVX512_VBMI2) && CPU_FEATURE_ACTIVE(BMI1) &&
               CPU_FEATURE_ACTIVE(BMI2) && CPU_FEATURE_ACTIVE(POPCNT);
#endif
    default:
        return false;
    }
}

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
