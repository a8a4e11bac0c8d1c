/* A module that loads and opens like ours but fails every conversion with an
 * errno no module uses (ENOSPC): what the adapter must survive from a module
 * it does not know to be broken. */
#include <errno.h>
#include <stdlib.h>

#define ODD_ENTRY __attribute__((visibility("default")))

ODD_ENTRY const int _lib_version = 1;

ODD_ENTRY void *_icv_open(void) { return malloc(1); }

ODD_ENTRY size_t _icv_iconv(void *cd, char **in, size_t *inleft, char **out, size_t *outleft) {
    (void)cd;
    (void)inleft;
    (void)out;
    (void)outleft;
    if (in == NULL || *in == NULL) return 0;
    errno = ENOSPC;
    return (size_t)-1;
}

ODD_ENTRY int _icv_iconvctl(void *cd, int request, void *argument) {
    (void)cd;
    (void)request;
    (void)argument;
    return 0;
}

ODD_ENTRY void _icv_close(void *cd) { free(cd); }
