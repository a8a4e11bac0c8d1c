// Whether this processor runs a width of the fused converters, for the
// pairs' dispatch.
#ifndef ICV_FUSED_CPU_H
#define ICV_FUSED_CPU_H

#include "fused_isa.h"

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
#undef ICV_BOOL_DEFINED_HERE
#endif
#define ICV_HAVE_CPU_FEATURES 1
#endif
#endif

// isa is one of ICV_FUSED_ISA_...; the vector widths need POPCNT as well,
// the AVX-512 one BMI too.
static inline bool icv_fused_cpu_runs(int isa) {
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

#endif
