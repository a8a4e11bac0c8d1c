// The Johab mapping tables. njh2utf_tbl lives in the generated JOHAP92_table.cpp;
// each module brings its own utf2njh_tbl: the generated JOHAP92_reverse_table.cpp
// where JOHAP92 is a target, a single zero entry where it is not.
#ifndef JOHAP92_TABLE_H
#define JOHAP92_TABLE_H

#include <stddef.h>
#include <stdint.h>

#include "../generic_iconv/generic_iconv.h"

extern "C" {

// Johab code (lead * 256 + trail) to Unicode, sorted by Johab code.
struct njh2utf_entry {
    uint32_t johab;
    uint32_t ucs4;
};

// Unicode to Johab code, sorted by Unicode value.
struct utf2njh_entry {
    uint32_t ucs4;
    uint32_t johab;
};

constexpr size_t NJH2UTF_TBL_LEN = 5874;

ICV_EXPORT extern const njh2utf_entry njh2utf_tbl[NJH2UTF_TBL_LEN];
ICV_EXPORT extern const utf2njh_entry utf2njh_tbl[];
extern const size_t utf2njh_tbl_len;  // entries of utf2njh_tbl

}  // extern "C"

#endif
