// Private state shared by the Unicode encoding forms: which byte order the
// code units use and whether a byte-order mark is still due.
#ifndef UCS_COMMON_H
#define UCS_COMMON_H

#include <errno.h>
#include <stdlib.h>

#include "encoding_common.h"

namespace {

struct unicode_udata {
    unsigned endianness_set : 4;
    unsigned little_endian : 4;
    unsigned bom_done : 4;
};

int init_unicode_udata(void **udata) {
    if (*udata == nullptr) {
        void *fresh = malloc(sizeof(unicode_udata));
        if (fresh == nullptr) {
            errno = ENOMEM;
            return -1;
        }
        *udata = fresh;
    }
    unicode_udata *state = static_cast<unicode_udata *>(*udata);
    state->endianness_set = 0;
    state->little_endian = 0;
    state->bom_done = 0;
    return 1;
}

// Output is always big-endian without a byte-order mark.
inline void assign_endianness(unicode_udata *state) {
    state->endianness_set = 1;
    state->little_endian = 0;
    state->bom_done = 1;
}

// The byte order is never taken from the input.
inline void detect_endianness(unicode_udata *, const unsigned char *) {}

inline void set_endianness(unicode_udata *state, const unsigned char *inbuf) {
    assign_endianness(state);
    detect_endianness(state, inbuf);
}

// For a pairing unit's fused converter, which reads or writes UCS-2 code
// units itself and so must treat the private state as the encoding does,
// without knowing the record. udata is the handle's from_enc_udata or
// to_enc_udata of a UCS-2 encoding. Inline: the fused converters ask on
// every call.
//
// Whether the code units are big-endian; a state whose byte order is still
// to be assigned counts as big-endian, as its first read or write makes it.
inline bool ucs2_units_big_endian(const void *udata) {
    const unicode_udata *state = static_cast<const unicode_udata *>(udata);
    return !state->endianness_set || !state->little_endian;
}

// What the first write does to the state before it writes: the byte-order
// assignment, when the state has none yet.
inline void ucs2_as_first_write(void *udata) {
    unicode_udata *state = static_cast<unicode_udata *>(udata);
    if (!state->endianness_set) assign_endianness(state);
}

// What the first read of the input at inbuf does to the state, likewise.
inline void ucs2_as_first_read(void *udata, const unsigned char *inbuf) {
    unicode_udata *state = static_cast<unicode_udata *>(udata);
    if (!state->endianness_set) set_endianness(state, inbuf);
}

}  // namespace

#endif
