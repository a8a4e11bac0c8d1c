// The widths of the pairs' fused converters, narrowest first, as the build
// caps them and the dispatch picks them. A width is known here by its rank
// (ICV_FUSED_ISA_AVX2), by its own name (ICV_FUSED_ISA_avx2, for the rows of
// a width table) and by whether the build's cap holds it.
#ifndef ICV_FUSED_ISA_H
#define ICV_FUSED_ISA_H

#define ICV_FUSED_ISA_SCALAR 0
#define ICV_FUSED_ISA_SSSE3 1
#define ICV_FUSED_ISA_AVX2 2
#define ICV_FUSED_ISA_AVX512 3

#define ICV_FUSED_ISA_scalar ICV_FUSED_ISA_SCALAR
#define ICV_FUSED_ISA_ssse3 ICV_FUSED_ISA_SSSE3
#define ICV_FUSED_ISA_avx2 ICV_FUSED_ISA_AVX2
#define ICV_FUSED_ISA_avx512 ICV_FUSED_ISA_AVX512

// ICV_FUSED_ISA_CAP (set by the build) is the widest width a build holds.
#ifndef ICV_FUSED_ISA_CAP
#define ICV_FUSED_ISA_CAP ICV_FUSED_ISA_AVX512
#endif

// ICV_FUSED_HELD_<width>(x...) is x followed by a comma when the cap holds
// the width, nothing otherwise: the rows of a width table drop out by it.
#define ICV_FUSED_HELD_scalar(...) __VA_ARGS__,
#if ICV_FUSED_ISA_CAP >= ICV_FUSED_ISA_SSSE3
#define ICV_FUSED_HELD_ssse3(...) __VA_ARGS__,
#else
#define ICV_FUSED_HELD_ssse3(...)
#endif
#if ICV_FUSED_ISA_CAP >= ICV_FUSED_ISA_AVX2
#define ICV_FUSED_HELD_avx2(...) __VA_ARGS__,
#else
#define ICV_FUSED_HELD_avx2(...)
#endif
#if ICV_FUSED_ISA_CAP >= ICV_FUSED_ISA_AVX512
#define ICV_FUSED_HELD_avx512(...) __VA_ARGS__,
#else
#define ICV_FUSED_HELD_avx512(...)
#endif

#endif
