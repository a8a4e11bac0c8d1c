// Picks the pair's fused converter: the widest instruction set that both the
// processor and the build's cap (ICV_FUSED_ISA_CAP) allow.
#include "fused.h"

#if ICV_FUSED_ISA_CAP > ICV_FUSED_ISA_SCALAR && (defined(__x86_64__) || defined(__i386__))
// The C library's record of the processor's features, read without cpuid;
// the header is written for C.
#if !defined(_Bool)
#define _Bool bool
#define ICV_BOOL_DEFINED_HERE 1
#endif
#include <sys/platform/x86.h>
#if defined(ICV_BOOL_DEFINED_HERE)
#undef _Bool
#endif
#define ICV_FUSED_VECTOR_WIDTHS 1
#endif

extern "C" fused_convert_fn_t ucs2be_johap92_fused_for_this_cpu(void) {
#if defined(ICV_FUSED_VECTOR_WIDTHS)
    const bool popcnt = CPU_FEATURE_ACTIVE(POPCNT);
#if ICV_FUSED_ISA_CAP >= ICV_FUSED_ISA_AVX2
    if (popcnt && CPU_FEATURE_ACTIVE(AVX2)) return ucs2be_johap92_fused_avx2;
#endif
    if (popcnt && CPU_FEATURE_ACTIVE(SSSE3)) return ucs2be_johap92_fused_ssse3;
#endif
#if defined(ICV_FUSED_VECTOR_WIDTHS) && ICV_FUSED_ISA_CAP < ICV_FUSED_ISA_AVX2
    (void)popcnt;
#endif
    return ucs2be_johap92_fused_scalar;
}
