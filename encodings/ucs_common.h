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

}  // namespace

#endif
