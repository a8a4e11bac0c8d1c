// The UTF-8 -> JOHAP92 fused converter on fuzzer input (utf8_fused_check.h).
#include "modules/utf8_johap92/fused.h"
#include "utf8_fused_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return utf8_fuzz::check(utf8_johap92_fused_widths, utf8_check::utf8_to_johab, data, size);
}
