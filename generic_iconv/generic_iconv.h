// The records shared by the engine, the encodings and the pairing units:
// the encoding descriptor, the conversion handle and the composition item.
// All are standard-layout C records; their field order is part of the ABI.
#ifndef GENERIC_ICONV_H
#define GENERIC_ICONV_H

#include <stddef.h>
#include <stdint.h>

#include "icv_flags.h"

#define ICV_EXPORT __attribute__((visibility("default")))

extern "C" {

struct conv_state;

// Character code of one encoding: its bytes read big-endian, or a code unit.
typedef uint32_t inc_t;

constexpr inc_t INC_NO_CHAR = 0xFFFFFFFFu;    // consumed bytes that are no character
constexpr inc_t INC_FIRST_KEY = 0xFFFF0000u;  // composition key codes from here up

typedef int (*hex_to_int_fn)(inc_t inc);
typedef int (*init_udata_fn)(void **udata);
typedef void (*udata_checkpoint_fn)(void *udata);
typedef int (*read_char_fn)(conv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                            inc_t *inc);
typedef int (*output_char_fn)(conv_state *st, inc_t inc, unsigned char *outbuf,
                              size_t outbytesleft);
typedef int (*output_reset_fn)(conv_state *st, unsigned char *outbuf, size_t outbytesleft);
typedef int (*inc_to_ucs4_fn)(uint32_t *ucs4, size_t *ucs4_len, inc_t inc);
typedef int (*ucs4_to_inc_fn)(inc_t *inc, const uint32_t *ucs4, size_t ucs4_len);

struct encoding_desc {
    const uint32_t *non_id_chars;  // replacement characters as UCS-4
    size_t non_id_chars_len;       // in bytes
    const inc_t *non_id_prefix;    // "NI--" as codes of this encoding
    size_t non_id_prefix_len;
    const inc_t *illegal_prefix;  // "IL--" as codes of this encoding
    size_t illegal_prefix_len;
    hex_to_int_fn hex_to_int;
    init_udata_fn init_udata;           // optional
    udata_checkpoint_fn save_udata;     // optional
    udata_checkpoint_fn restore_udata;  // optional
    read_char_fn read_char;
    read_char_fn read_wchar;  // optional
    output_char_fn output_char;
    output_char_fn output_wchar;   // optional
    output_reset_fn output_reset;  // optional
    inc_to_ucs4_fn inc_to_ucs4;
    ucs4_to_inc_fn ucs4_to_inc;
};

struct comp_item {
    inc_t seq[4];
    size_t seq_len;
    inc_t key;
};

// transliterate(result, result_len_bytes, ucs4, ucs4_len_bytes): 0 = none.
typedef int (*transliterate_fn_t)(uint32_t *result, size_t *result_len, const uint32_t *ucs4,
                                  size_t ucs4_len);
// Direct source-to-target conversion: -1 illegal, 0 non-identical, else one code stored.
typedef int (*inc_to_inc_fn_t)(inc_t *target, inc_t source);
// The caller's four buffer values during a call: taken at its start, moved
// as characters are written and consumed, handed back at its end.
struct call_buffers {
    char *in;
    size_t in_left;
    char *out;
    size_t out_left;
};

// Optional fused converter of a pairing unit: converts the longest prefix of plain
// characters it can, advancing the four caller values exactly as character steps would;
// it may set the status with which the next character step would end the call.
typedef void (*fused_convert_fn_t)(conv_state *st, call_buffers *io);

// Optional whole plain call of a fused converter, which the engine's lean
// path jumps to with the caller's four values: it converts as the fused
// converter does and moves the caller's values itself, and ends the call as
// the engine would (icv_end_plain_call) when input is left or a status set.
typedef size_t (*fused_plain_call_fn_t)(conv_state *st, char **inbuf, size_t *inbytesleft,
                                        char **outbuf, size_t *outbytesleft);

struct conv_state {
    int32_t status;
    uint32_t flags;
    size_t irreversible_count;
    int from_wchar;
    int to_wchar;
    int trivial;
    const encoding_desc *from_enc;
    const encoding_desc *to_enc;
    transliterate_fn_t transliterate_fn;
    inc_to_inc_fn_t inc_to_inc_fn;
    void *from_enc_udata;
    void *to_enc_udata;
    void *translit_handle;
    int via_iconvstr;
    int comp_expand;
    const comp_item *comp_items;
    size_t comp_item_count;
    inc_t comp_buf[4];
    size_t comp_buf_len;
    inc_t restore_buf[6];
    size_t restore_buf_len;
    unsigned char saved_bytes[24];
    size_t saved_bytes_len;
    // Fields of our own follow the ones above.
    fused_convert_fn_t fused_convert_fn;
    // The plain call of the fused converter fused_plain_call_of, taken only
    // while that is the handle's fused converter (null: none).
    fused_plain_call_fn_t fused_plain_call_fn;
    fused_convert_fn_t fused_plain_call_of;
};

// Engine routines.
ICV_EXPORT int _generic_iconv_open(conv_state *st);
ICV_EXPORT size_t _generic_iconv(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                                 size_t *outbytesleft);
ICV_EXPORT void _generic_iconv_close(conv_state *st);

// For the pairing units' open entries: a handle converting `from` to `to`
// with the fused converter `fused`, or null with errno set. A one-shot
// handle (via_iconvstr 1) is marked before the engine opens it.
conv_state *icv_open_pair_handle(const encoding_desc *from, const encoding_desc *to,
                                 fused_convert_fn_t fused, fused_plain_call_fn_t plain_call,
                                 int via_iconvstr);
// For the fused converters' plain calls: the end of a plain call as the
// engine's lean path makes it, the caller's values already moved past what
// the fused converter converted and the status it set left in the handle.
__attribute__((visibility("hidden"))) size_t icv_end_plain_call(conv_state *st, char **inbuf,
                                                                size_t *inbytesleft, char **outbuf,
                                                                size_t *outbytesleft);
// Each pairing unit's: its pair's handle for one one-shot conversion.
conv_state *icv_open_one_shot_handle(void);

// Module entries.
ICV_EXPORT void *_icv_open(void);
ICV_EXPORT void *_icv_open_attr(int flags, void *reserved);
ICV_EXPORT size_t _icv_iconv(conv_state *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                             size_t *outbytesleft);
ICV_EXPORT void _icv_close(conv_state *cd);
ICV_EXPORT int _icv_iconvctl(conv_state *cd, int request, void *arg);
ICV_EXPORT size_t _icv_iconvstr(char *inarray, size_t *inlen, char *outarray, size_t *outlen,
                                int flags);

ICV_EXPORT extern const int _lib_version;

}  // extern "C"

#endif
