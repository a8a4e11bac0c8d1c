// Routines of the engine that the conversion call, the reset and the tests
// share. Not exported from the module.
#ifndef ENGINE_INTERNAL_H
#define ENGINE_INTERNAL_H

#include "generic_iconv.h"

constexpr size_t UCS4_AREA_LEN = 8;    // UCS-4 text of one character
constexpr size_t CODE_LIST_LEN = 128;  // target codes of one character
constexpr size_t ESCAPE_CODES_PER_BYTE = 6;
constexpr size_t MAX_ESCAPED_BYTES = CODE_LIST_LEN / ESCAPE_CODES_PER_BYTE;

// Source codes to target codes; returns the number of target codes stored.
size_t incs_to_incs(conv_state *st, const inc_t *src, size_t count, inc_t *dst);

// Writes the target codes whole, or leaves *outbuf and *outbytesleft as they were.
void output_incs(conv_state *st, const inc_t *codes, size_t count, char **outbuf,
                 size_t *outbytesleft);

// "IL--XX" / "NI--XX" per byte as target codes; returns the number of codes.
size_t replace_with_hex_string(conv_state *st, const uint32_t *prefix, const unsigned char *bytes,
                               size_t byte_count, inc_t *codes);

// The byte that two hexadecimal digit values (high, low) stand for.
int byte_of_hex_digits(int i0, int i1);

// 1: the codes are an item's whole sequence (key stored); 0: a proper
// beginning of the first item that fits; -1: no item fits.
int compose_match(const inc_t *comp_buf, size_t buf_len, const comp_item *items, size_t comp_len,
                  inc_t *inc);

size_t generic_iconv_reset(conv_state *st, char **outbuf, size_t *outbytesleft);

// _generic_iconv under a name of the module's own, for the conversion entry.
extern "C" __attribute__((visibility("hidden"))) size_t icv_generic_iconv(
    conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft);

#endif
