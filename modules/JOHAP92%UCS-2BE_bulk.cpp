// The fused converters of the pair JOHAP92 -> UCS-2BE. They take Johab bytes
// straight to UCS-2BE bytes for the characters that need no policy and leave
// everything else to the engine's character step, so their result is always
// the one those character steps give; they are only faster.
#include <string.h>

#include "JOHAP92%UCS-2BE_bulk.h"
#include "JOHAP92%UCS-2BE_plain.h"

#if defined(__x86_64__) || defined(__i386__)
#define ICV_HAVE_WINDOWS 1
#include "JOHAP92%UCS-2BE_windows.h"
#if __has_include(<sys/platform/x86.h>)
// The C library's record of the processor's features, read without cpuid;
// the header is written for C.
#if !defined(_Bool)
#define _Bool bool
#define ICV_BOOL_DEFINED_HERE 1
#endif
#include <sys/platform/x86.h>
#if defined(ICV_BOOL_DEFINED_HERE)
#undef _Bool
#endif
#define ICV_HAVE_CPU_FEATURES 1
#endif
#endif

// The header defines the UCS-2 state routines for the encoding units; this
// unit uses only the record and the byte-order assignment.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "../encodings/ucs_common.h"
#pragma GCC diagnostic pop

extern "C" {
extern const encoding_desc johap92_desc;
extern const encoding_desc ucs2be_desc;
}

namespace {

using johap92_plain::cursor;

// Sets up the cursor over the caller's buffers; false when this handle's
// conversion is not the one fused here, or its writer is in a state that
// only the writer itself handles.
bool begin(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
           size_t *outbytesleft, cursor &c) {
    if (st->from_enc != &johap92_desc || st->to_enc != &ucs2be_desc ||
        st->inc_to_inc_fn != nullptr)
        return false;
    const unicode_udata *target = static_cast<const unicode_udata *>(st->to_enc_udata);
    if (target->endianness_set && target->little_endian) return false;
    c.in = reinterpret_cast<const unsigned char *>(*inbuf);
    c.in_end = c.in + *inbytesleft;
    c.out = reinterpret_cast<unsigned char *>(*outbuf);
    c.room = *outbytesleft / 2;
    c.stop_at_nul = st->via_iconvstr != 0;
    return true;
}

// Commits what the cursor converted, as the character steps would have.
void finish(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
            size_t *outbytesleft, const cursor &c) {
    const size_t written = static_cast<size_t>(c.out - reinterpret_cast<unsigned char *>(*outbuf));
    if (written == 0) return;
    // The writer assigns the byte order when it writes its first character.
    unicode_udata *target = static_cast<unicode_udata *>(st->to_enc_udata);
    if (!target->endianness_set) assign_endianness(target);
    const size_t read = static_cast<size_t>(c.in - reinterpret_cast<const unsigned char *>(*inbuf));
    *inbuf += read;
    *inbytesleft -= read;
    *outbuf += written;
    *outbytesleft -= written;
}

}  // namespace

extern "C" {

void johap92_ucs2be_bulk_convert(conv_state *st, char **inbuf, size_t *inbytesleft,
                                 char **outbuf, size_t *outbytesleft) {
    cursor c;
    if (!begin(st, inbuf, inbytesleft, outbuf, outbytesleft, c)) return;
    while (c.room != 0 && c.in != c.in_end && johap92_plain::convert_next(c)) {
    }
    finish(st, inbuf, inbytesleft, outbuf, outbytesleft, c);
}

#if defined(ICV_HAVE_WINDOWS)

ICV_SSSE3 void johap92_ucs2be_bulk_convert_ssse3(conv_state *st, char **inbuf,
                                                 size_t *inbytesleft, char **outbuf,
                                                 size_t *outbytesleft) {
    cursor c;
    if (!begin(st, inbuf, inbytesleft, outbuf, outbytesleft, c)) return;
    johap92_windows::convert_ssse3(c);
    finish(st, inbuf, inbytesleft, outbuf, outbytesleft, c);
}

ICV_AVX2 void johap92_ucs2be_bulk_convert_avx2(conv_state *st, char **inbuf,
                                               size_t *inbytesleft, char **outbuf,
                                               size_t *outbytesleft) {
    cursor c;
    if (!begin(st, inbuf, inbytesleft, outbuf, outbytesleft, c)) return;
    johap92_windows::convert_avx2(c);
    finish(st, inbuf, inbytesleft, outbuf, outbytesleft, c);
}

bulk_convert_fn_t johap92_ucs2be_bulk_for_this_cpu(void) {
#if defined(ICV_HAVE_CPU_FEATURES)
    if (CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(POPCNT))
        return johap92_ucs2be_bulk_convert_avx2;
    if (CPU_FEATURE_ACTIVE(SSSE3) && CPU_FEATURE_ACTIVE(POPCNT))
        return johap92_ucs2be_bulk_convert_ssse3;
#elif defined(__AVX2__) && defined(__POPCNT__)
    return johap92_ucs2be_bulk_convert_avx2;
#elif defined(__SSSE3__) && defined(__POPCNT__)
    return johap92_ucs2be_bulk_convert_ssse3;
#endif
    return johap92_ucs2be_bulk_convert;
}

#else

void johap92_ucs2be_bulk_convert_ssse3(conv_state *st, char **inbuf, size_t *inbytesleft,
                                       char **outbuf, size_t *outbytesleft) {
    johap92_ucs2be_bulk_convert(st, inbuf, inbytesleft, outbuf, outbytesleft);
}

void johap92_ucs2be_bulk_convert_avx2(conv_state *st, char **inbuf, size_t *inbytesleft,
                                      char **outbuf, size_t *outbytesleft) {
    johap92_ucs2be_bulk_convert(st, inbuf, inbytesleft, outbuf, outbytesleft);
}

bulk_convert_fn_t johap92_ucs2be_bulk_for_this_cpu(void) { return johap92_ucs2be_bulk_convert; }

#endif

}  // extern "C"
