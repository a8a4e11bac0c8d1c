// The widths of the pair's fused converter that the build holds, and the
// widest of them that this processor runs: one row per width, narrowest first.
#include "fused.h"

// clang-format off
ICV_FUSED_DISPATCH(utf8_johap92,
                   ICV_FUSED_ROW(utf8_johap92, scalar)
                   ICV_FUSED_ROW(utf8_johap92, avx2))
// clang-format on
