// Small encodings that exercise the engine paths the Johab pair never takes:
// a target that lacks most characters, private data with checkpoints, wide
// readers and writers, a closing sequence, and composition key codes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "generic_iconv/generic_iconv.h"

namespace fixture {

// Two-byte source, ASCII-compatible:
//   00-7F  ASCII, one byte
//   80-EF  lead byte of a two-byte code; a trail below 40 makes both bytes
//          illegal, a lead at the end of the input is incomplete
//   F0-FD  an illegal single byte
//   FE     an illegal single byte whose escape shows the saved bytes C0 FF EE
//   FF     a byte that stands for no character
// Two-byte codes with a character (others have none):
constexpr inc_t FULLWIDTH_A = 0x8041;       // U+FF21
constexpr inc_t ELLIPSIS = 0x8042;          // U+2026
constexpr inc_t ZERO_WIDTH_SPACE = 0x8043;  // U+200B
constexpr inc_t ONE_HALF = 0x8044;          // U+00BD
constexpr inc_t HANGUL_GA = 0x8045;         // U+AC00
constexpr inc_t HANGUL_GAG = 0x8046;        // U+AC01
constexpr inc_t PARENTHESIZED_A = 0x8047;   // U+1F110
constexpr inc_t WIDE_LATIN_A = 0x8048;      // U+0041, a second spelling of 'A'
constexpr inc_t DECOMPOSABLE = 0x8049;      // U+E000, a key code in the UCS-4 target
// Key codes 0xFFFF0000-0xFFFF00FF convert to U+E000-U+E0FF; higher keys do not.
// read_wchar reads four-byte little-endian units instead.
extern const encoding_desc two_byte_source;

// The same with private data whose save/restore/init calls and reads are logged.
extern const encoding_desc recorded_source;

// One byte per character; holds ASCII except '/', nothing else. Replacement "?".
// Its writer refuses DEL (7F) without setting a status.
extern const encoding_desc narrow_target;

// The same with private data whose checkpoints and writes are logged.
extern const encoding_desc recorded_target;

// Four bytes per code, big-endian (little-endian through output_wchar).
// U+E000-U+E0FF become the key codes 0xFFFF0000-0xFFFF00FF, so that a handle
// that expands keys writes them as their item's sequence.
extern const encoding_desc ucs4_target;

// ASCII in one byte; U+AC00-U+AC5E as 21-7F after a shift-out byte 0E, with
// a shift-in byte 0F before ASCII again and, at a reset, as closing sequence.
extern const encoding_desc shifting_target;

// The two-byte source and the narrow target with private data that cannot be
// created: their init_udata fails with ENOMEM.
extern const encoding_desc source_without_memory;
extern const encoding_desc target_without_memory;

// A target whose converter gives 2 instead of 4 for the escape prefix
// characters: broken on purpose.
extern const encoding_desc broken_prefix_target;

// Private data of the recorded encodings. position counts successful reads
// (source) or writes (target); checkpoints and initialisation act on it.
struct recorded_udata {
    int position;
    int checkpoint;
    char log[256];
    size_t log_len;
};

// Private data of shifting_target.
struct shift_udata {
    int shifted;
    int saved_shifted;
};

}  // namespace fixture
