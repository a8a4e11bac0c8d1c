// What every pairing unit defines for the shared entries, which call it:
// the open of an ordinary handle and of a one-shot one, for its pair of
// encodings, each with the fused converter of the pair's width table that
// this processor runs widest.
//
//   ICV_PAIRING_UNIT_OPENS(johap92_desc, ucs2be_desc, johap92_ucs2be)
#ifndef ICV_PAIRING_UNIT_H
#define ICV_PAIRING_UNIT_H

#include "../generic_iconv/generic_iconv.h"

#define ICV_PAIRING_UNIT_OPENS(from_desc, to_desc, pair)                                   \
    extern "C" {                                                                           \
    extern const encoding_desc from_desc;                                                  \
    extern const encoding_desc to_desc;                                                    \
    void *_icv_open(void) {                                                                \
        const fused_width *row = pair##_fused_row_for_this_cpu();                          \
        conv_state *st =                                                                   \
            icv_open_pair_handle(&from_desc, &to_desc, row->entry, row->plain_call, 0);    \
        return st != nullptr ? st : reinterpret_cast<void *>(-1);                          \
    }                                                                                      \
    conv_state *icv_open_one_shot_handle(void) {                                           \
        const fused_width *row = pair##_fused_row_for_this_cpu();                          \
        return icv_open_pair_handle(&from_desc, &to_desc, row->entry, row->plain_call, 1); \
    }                                                                                      \
    }
#endif
