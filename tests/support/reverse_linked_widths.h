// The entries of the widths of the UCS-2BE -> JOHAP92 fused converter in the
// module linked into the program, for the tests and the fuzz target that
// run them in process.
#ifndef REVERSE_LINKED_WIDTHS_H
#define REVERSE_LINKED_WIDTHS_H

#include <string>

#include "modules/UCS-2BE%JOHAP92/fused.h"
#include "reverse_widths.h"

namespace reverse_check {

// The width's entry, or null when this build does not hold it (its cap).
inline fused_convert_fn_t entry_of(const width &w) {
    const std::string name = w.name;
    if (name == "scalar") return ucs2be_johap92_fused_scalar;
#if ICV_FUSED_ISA_CAP >= ICV_FUSED_ISA_SSSE3
    if (name == "ssse3") return ucs2be_johap92_fused_ssse3;
#endif
#if ICV_FUSED_ISA_CAP >= ICV_FUSED_ISA_AVX2
    if (name == "avx2") return ucs2be_johap92_fused_avx2;
#endif
    return nullptr;
}

}  // namespace reverse_check

#endif
