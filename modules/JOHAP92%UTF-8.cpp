// Pairing unit of the module JOHAP92@UTF-8: the one place that names the
// pair of encodings.
#include "JOHAP92_table.h"
#include "johap92_utf8/fused.h"
#include "pairing_unit.h"

// JOHAP92 is only ever a source here, so its reverse table holds no mapping; the
// one zero entry keeps the exported array non-empty.
extern "C" const utf2njh_entry utf2njh_tbl[] = {{0x0000, 0x0000}};
extern "C" const size_t utf2njh_tbl_len = 1;

ICV_PAIRING_UNIT_OPENS(johap92_desc, utf8_desc, johap92_utf8)
