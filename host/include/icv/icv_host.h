/* Host for conversion modules with _icv_ entries: finds a module by the
 * names of its two charsets, loads it and forwards to its entries.
 *
 * Modules live in one directory as <FROM>@<TO>.so. By default it is the
 * one installed beside the library (lib/iconv next to the library's own
 * file, wherever the install was put or moved to); a caller may name another
 * one explicitly, and nothing is ever read from the environment.
 */
#ifndef ICV_HOST_H
#define ICV_HOST_H

#include <stddef.h>

#include <icv/icv_flags.h>

#if defined(ICV_HOST_BUILDING)
#define ICV_HOST_API __attribute__((visibility("default")))
#else
#define ICV_HOST_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Longest charset name accepted, in bytes. */
#define ICV_HOST_NAME_MAX 64
/* Room for a message in icv_host_error, terminating NUL included. */
#define ICV_HOST_MESSAGE_MAX 1024

/* Why an open or a listing failed: an errno value and a sentence for a person.
 *   EINVAL   a charset name was refused (nothing was looked up), or a
 *            required argument is NULL
 *   ENOENT   no module for the pair in the directory
 *   ELIBBAD  a module was found but cannot be used: the file is damaged
 *            ("cannot load module PATH: ... the file is truncated") or not a
 *            shared object for this machine (not ELF, another class, byte
 *            order or machine), the loader refused it, its version is wrong,
 *            an entry is missing, or its open entry returned a null handle
 *            ("module PATH returned no handle from _icv_open_attr")
 *   others   from the file system (the module file cannot be opened or read:
 *            "cannot load module PATH: cannot open: ...") or from the
 *            module's own open (ENOMEM)
 * A module file is checked before it is loaded (ELF header, program headers,
 * and the segments and section headers they name within the file), so that
 * a truncated or half-copied module is an error here, not a crash. */
typedef struct icv_host_error {
    int code;
    char message[ICV_HOST_MESSAGE_MAX];
} icv_host_error;

typedef struct icv_host_conv icv_host_conv;

/* Called once per module found by icv_host_list; a nonzero result stops the walk. */
typedef int (*icv_host_list_fn)(const char *fromcode, const char *tocode, void *ctx);

/* The module directory used when a caller passes none: found from the real
 * file of this library (the configured one if that cannot be found). */
ICV_HOST_API const char *icv_host_default_module_dir(void);

/* 1 when name may be used as a charset name: 1 to ICV_HOST_NAME_MAX letters,
 * digits and "-_.:+", without "..". */
ICV_HOST_API int icv_host_name_is_valid(const char *name);

/* Opens a conversion from fromcode to tocode with the given flag word.
 * module_dir NULL means icv_host_default_module_dir(). Names compare without
 * regard to case, and JOHAB stands for JOHAP92. On failure returns NULL, sets
 * errno and, when err is not NULL, fills it in. */
ICV_HOST_API icv_host_conv *icv_host_open(const char *tocode, const char *fromcode, int flags,
                                          const char *module_dir, icv_host_error *err);

/* The module's conversion call; a null inbuf (or *inbuf) resets and, given an
 * output buffer, writes out what the handle still holds. -1 with errno EBADF
 * for a null cv; EINVAL when a call with input lacks inbytesleft, outbuf,
 * *outbuf or outbytesleft, or a reset with an output buffer lacks
 * outbytesleft. */
ICV_HOST_API size_t icv_host_iconv(icv_host_conv *cv, char **inbuf, size_t *inbytesleft,
                                   char **outbuf, size_t *outbytesleft);

/* The module's control requests (ICV_REQ_*). arg points to an int.
 * -1 with errno EBADF for a null cv, EINVAL for a null arg. */
ICV_HOST_API int icv_host_iconvctl(icv_host_conv *cv, int request, void *arg);

/* One-shot conversion of a whole string by the module cv was opened from;
 * cv's own handle, state and flags take no part. -1 with errno EBADF for a
 * null cv, EINVAL when any of in, inlen, out and outlen is NULL. */
ICV_HOST_API size_t icv_host_iconvstr(icv_host_conv *cv, char *in, size_t *inlen, char *out,
                                      size_t *outlen, int flags);

/* Closes the handle and releases the module; NULL is ignored. */
ICV_HOST_API void icv_host_close(icv_host_conv *cv);

/* Path of the module file that cv was opened from; NULL for a null cv. */
ICV_HOST_API const char *icv_host_module_path(const icv_host_conv *cv);

/* Calls fn for each module file in module_dir (NULL: the default), in name
 * order. Returns 0, or -1 with errno set and err filled in (EINVAL when fn
 * is NULL). Module files are listed by name only, without being checked. */
ICV_HOST_API int icv_host_list(const char *module_dir, icv_host_list_fn fn, void *ctx,
                               icv_host_error *err);

#ifdef __cplusplus
}
#endif

#endif
