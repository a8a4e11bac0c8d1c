// A stand-in conversion module for the host's tests. It copies bytes through
// unchanged, except that 0xFF is illegal and a final 0xFE is the start of an
// incomplete character. Built in variants that break the module contract:
//   FAKE_LIB_VERSION=N   _lib_version is N
//   FAKE_OMIT_ICONVSTR   no _icv_iconvstr entry
//   FAKE_OPEN_FAILS      the open entries fail with ENOMEM
//   FAKE_OPEN_GIVES_NULL the open entries return a null handle
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>

#include "fake_module.h"

#ifndef FAKE_LIB_VERSION
#define FAKE_LIB_VERSION 1
#endif

namespace {

struct fake_handle {
    int flags;
};

// Shared by all handles of one loaded copy of this module, which is how the
// tests see whether two opens share the copy.
int live_handles = 0;

[[maybe_unused]] void *const open_failed =
    reinterpret_cast<void *>(-1);  // unused by the null variant

}  // namespace

extern "C" {

extern const int _lib_version;
const int _lib_version = FAKE_LIB_VERSION;

void *_icv_open_attr(int flags, void *) {
#if defined(FAKE_OPEN_FAILS)
    (void)flags;
    errno = ENOMEM;
    return open_failed;
#elif defined(FAKE_OPEN_GIVES_NULL)
    (void)flags;
    return nullptr;
#else
    fake_handle *h = new (std::nothrow) fake_handle{flags};
    if (!h) {
        errno = ENOMEM;
        return open_failed;
    }
    ++live_handles;
    return h;
#endif
}

void *_icv_open(void) { return _icv_open_attr(0, nullptr); }

void _icv_close(void *cd) {
    if (!cd) return;
    --live_handles;
    delete static_cast<fake_handle *>(cd);
}

size_t _icv_iconv(void *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                  size_t *outbytesleft) {
    if (!cd) {
        errno = EBADF;
        return static_cast<size_t>(-1);
    }
    if (!inbuf || !*inbuf) return 0;
    errno = 0;
    while (*inbytesleft > 0) {
        unsigned char c = static_cast<unsigned char>(**inbuf);
        if (c == 0xFF) {
            errno = EILSEQ;
            return static_cast<size_t>(-1);
        }
        if (c == 0xFE && *inbytesleft == 1) {
            errno = EINVAL;
            return static_cast<size_t>(-1);
        }
        if (*outbytesleft == 0) {
            errno = E2BIG;
            return static_cast<size_t>(-1);
        }
        *(*outbuf)++ = static_cast<char>(c);
        --*outbytesleft;
        ++*inbuf;
        --*inbytesleft;
    }
    return 0;
}

int _icv_iconvctl(void *cd, int request, void *arg) {
    fake_handle *h = static_cast<fake_handle *>(cd);
    int *value = static_cast<int *>(arg);
    switch (request) {
    case ICV_REQ_GET_FLAGS:
        *value = h->flags;
        return 0;
    case ICV_REQ_SET_FLAGS:
        h->flags = *value;
        return 0;
    case FAKE_REQ_LIVE_HANDLES:
        *value = live_handles;
        return 0;
    default:
        errno = ENOTSUP;
        return -1;
    }
}

#ifndef FAKE_OMIT_ICONVSTR
// Copies what fits and answers with the flags it was given, so that a test
// sees they arrived.
size_t _icv_iconvstr(char *in, size_t *inlen, char *out, size_t *outlen, int flags) {
    size_t n = *inlen < *outlen ? *inlen : *outlen;
    std::memcpy(out, in, n);
    *inlen -= n;
    *outlen -= n;
    return static_cast<size_t>(flags);
}
#endif

}  // extern "C"
