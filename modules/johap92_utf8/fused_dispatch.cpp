// The widths of the pair's fused converter that the build holds, and the
// widest of them that this processor runs: one row per width, narrowest first.
#include "fused.h"

// clang-format off
ICV_FUSED_DISPATCH(johap92_utf8,
                   ICV_FUSED_ROW(johap92_utf8, scalar)
                   ICV_FUSED_ROW(johap92_utf8, avx2)
                   ICV_FUSED_ROW(johap92_utf8, avx512))
// clang-format on
