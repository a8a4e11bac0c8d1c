// The module entries that every pairing unit shares: close, the conversion
// forwarder, open with flags, one-shot string conversion and control requests.
#include <errno.h>
#include <stdlib.h>

#include "engine_internal.h"
#include "generic_iconv.h"
#include "icv_assert.h"

extern "C" {

const int _lib_version = 1;

void _icv_close(conv_state *cd) {
    if (cd == nullptr) {
        errno = EBADF;
        return;
    }
    _generic_iconv_close(cd);
    free(cd);
}

size_t _icv_iconv(conv_state *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                  size_t *outbytesleft) {
    return icv_generic_iconv(cd, inbuf, inbytesleft, outbuf, outbytesleft);
}

void *_icv_open_attr(int flags, void *) {
    void *handle = _icv_open();
    if (handle == reinterpret_cast<void *>(-1)) return handle;
    static_cast<conv_state *>(handle)->flags = static_cast<uint32_t>(flags);
    return handle;
}

conv_state *icv_open_pair_handle(const encoding_desc *from, const encoding_desc *to,
                                 fused_convert_fn_t fused, fused_plain_call_fn_t plain_call,
                                 int via_iconvstr) {
    conv_state *st = static_cast<conv_state *>(calloc(1, sizeof(conv_state)));
    if (st == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    st->from_enc = from;
    st->to_enc = to;
    st->via_iconvstr = via_iconvstr;
    if (_generic_iconv_open(st) == 0) {
        const int init_errno = errno;  // the initialiser's reason, kept over the release
        _icv_close(st);
        errno = init_errno;
        return nullptr;
    }
    // The fused converter takes plain characters only: a handle of wide
    // characters or with composition never runs it (fixed for its life).
    if (!st->from_wchar && !st->to_wchar && st->comp_items == nullptr) {
        st->fused_convert_fn = fused;
        if (fused != nullptr && plain_call != nullptr) {
            st->fused_plain_call_fn = plain_call;
            st->fused_plain_call_of = fused;
        }
    }
    return st;
}

size_t _icv_iconvstr(char *inarray, size_t *inlen, char *outarray, size_t *outlen, int flags) {
    // The pair's open, with the handle marked as a one-shot one before the
    // engine opens it, and the flags that _icv_open_attr would set.
    conv_state *cd = icv_open_one_shot_handle();
    if (cd == nullptr) return static_cast<size_t>(-1);
    cd->flags = static_cast<uint32_t>(flags & (ICV_STR_SKIP_NUL | ICV_ILLEGAL_REPLACE));

    char *in = inarray;
    char *out = outarray;
    size_t result = _icv_iconv(cd, &in, inlen, &out, outlen);
    const int32_t status = cd->status;
    if (status == 0) {
        if (_icv_iconv(cd, nullptr, inlen, &out, outlen) == static_cast<size_t>(-1))
            result = static_cast<size_t>(-1);
    } else if (status == EILSEQ || status == EINVAL) {
        _icv_iconv(cd, nullptr, inlen, &out, outlen);
        errno = status;
    }
    _icv_close(cd);
    return result;
}

int _icv_iconvctl(conv_state *cd, int request, void *arg) {
    ICV_ASSERT(cd != NULL && arg != NULL);
    int *value = static_cast<int *>(arg);
    constexpr uint32_t DISCARD_BITS = ICV_ILLEGAL_DISCARD | ICV_NON_ID_DISCARD;
    switch (static_cast<unsigned>(request)) {
    case ICV_REQ_GET_FLAGS:
        *value = static_cast<int>(cd->flags);
        return 0;
    case ICV_REQ_GET_DISCARD:
        *value = (cd->flags & DISCARD_BITS) ? 1 : 0;
        return 0;
    case ICV_REQ_GET_TRANSLITERATE:
        *value = (cd->flags & ICV_NON_ID_TRANSLITERATE) ? 1 : 0;
        return 0;
    case ICV_REQ_SET_FLAGS:
        cd->flags = static_cast<uint32_t>(*value);
        return 0;
    case ICV_REQ_SET_DISCARD:
        cd->flags = *value ? (cd->flags | DISCARD_BITS) : (cd->flags & ~DISCARD_BITS);
        return 0;
    case ICV_REQ_SET_TRANSLITERATE:
        cd->flags = *value ? (cd->flags | ICV_NON_ID_TRANSLITERATE)
                           : (cd->flags & ~ICV_NON_ID_TRANSLITERATE);
        return 0;
    case ICV_REQ_IS_TRIVIAL:
        *value = cd->trivial;
        return 0;
    default:
        errno = ENOTSUP;
        return -1;
    }
}

}  // extern "C"
