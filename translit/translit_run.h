// One run of the transliteration table (quillstep_table.inc): consecutive
// code points whose stand-ins have one length.
#pragma once

#include <stdint.h>

struct translit_run {
    uint32_t first;  // first code point of the run
    uint16_t count;  // code points in the run
    uint16_t text;   // where the first code point's stand-in starts in STAND_IN_TEXT
    uint8_t length;  // characters of every stand-in of the run; 0: they vanish
    uint8_t step;    // distance between successive stand-ins: length, or 0 when shared
};
