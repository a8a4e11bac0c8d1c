// Deterministic Johab text of the project's own, for the streaming and
// thread tests: ASCII, Hangul syllables, lone jamo, symbols, Hanja and the
// user-defined area, optionally with illegal bytes, NULs and hex escapes.
#ifndef PROOF_JOHAB_TEXT_H
#define PROOF_JOHAB_TEXT_H

#include <cstdint>

#include "loaded_module.h"

namespace proof {

struct text_mix {
    bool illegal = false;         // illegal codes and a bad trail byte after D8
    bool nul = false;             // NUL bytes between characters
    bool escapes = false;         // "IL--XX" and "NI--XX", whole, broken and cut short
    bool lone_lead_at_end = false;
};

// About `characters` characters (an escape counts as one) from the seed.
bytes johab_text(uint32_t seed, size_t characters, const text_mix &mix);

// Johab code of a syllable from its Unicode indices (initial, vowel, final).
uint16_t johab_syllable(unsigned initial, unsigned vowel, unsigned final_consonant);

}  // namespace proof

#endif
