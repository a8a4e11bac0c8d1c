// The widths of the pair's fused converter that the build holds, and the
// widest of them that this processor runs: one row per width, narrowest first.
#include "fused.h"

// clang-format off
ICV_FUSED_DISPATCH(johap92_ucs2be,
                   ICV_FUSED_ROW(johap92_ucs2be, scalar)
                   ICV_FUSED_ROW(johap92_ucs2be, ssse3)
                   ICV_FUSED_ROW_WITH_PLAIN_CALL(johap92_ucs2be, avx2)
                   ICV_FUSED_ROW_WITH_PLAIN_CALL(johap92_ucs2be, avx512))
// clang-format on
