// The replacement character and the two escape prefixes as UCS-4 values.
// Each unit that includes this header holds its own copies: the engine writes
// its escapes from them, and every encoding points its descriptor at them.
#ifndef REPLACEMENT_CONSTANTS_H
#define REPLACEMENT_CONSTANTS_H

#include <stdint.h>

namespace {

constexpr uint32_t GENERIC_UCS4_NON_ID_CHARS[] = {0x3F};                             // "?"
constexpr uint32_t GENERIC_NON_ID_UCS4_REPLACE_PREFIX[] = {0x4E, 0x49, 0x2D, 0x2D};   // "NI--"
constexpr uint32_t GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX[] = {0x49, 0x4C, 0x2D, 0x2D};  // "IL--"

}  // namespace

#endif
