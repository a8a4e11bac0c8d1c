// The widths of the pairs' fused converters, narrowest first, as the build
// caps them and the dispatch picks them.
#ifndef ICV_FUSED_ISA_H
#define ICV_FUSED_ISA_H

#define ICV_FUSED_ISA_SCALAR 0
#define ICV_FUSED_ISA_SSSE3 1
#define ICV_FUSED_ISA_AVX2 2
#define ICV_FUSED_ISA_AVX512 3

// ICV_FUSED_ISA_CAP (set by the build) is the widest width a build holds.
#ifndef ICV_FUSED_ISA_CAP
#define ICV_FUSED_ISA_CAP ICV_FUSED_ISA_AVX512
#endif

#endif
