// The JOHAP92 -> UTF-8 fused converter on fuzzer input (utf8_fused_check.h).
#include "modules/johap92_utf8/fused.h"
#include "utf8_fused_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return utf8_fuzz::check(johap92_utf8_fused_widths, utf8_check::johab_to_utf8, data, size);
}
