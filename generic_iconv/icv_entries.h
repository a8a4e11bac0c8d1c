// A conversion module's entry table as every loader of one sees it (the
// host library, the gconv adapter, the tests and the benchmarks): the
// version it must carry, the names of its C entries and the types a loader
// calls them through (the handle as void *). Header only, no C++ library:
// the adapter uses it inside other programs.
#ifndef ICV_ENTRIES_H
#define ICV_ENTRIES_H

#include <stddef.h>

namespace icv_entry {

constexpr int LIB_VERSION = 1;

using open_fn = void *(*)(void);
using open_attr_fn = void *(*)(int, void *);
using iconv_fn = size_t (*)(void *, char **, size_t *, char **, size_t *);
using close_fn = void (*)(void *);
using iconvctl_fn = int (*)(void *, int, void *);
using iconvstr_fn = size_t (*)(char *, size_t *, char *, size_t *, int);

constexpr char LIB_VERSION_NAME[] = "_lib_version";
constexpr char OPEN[] = "_icv_open";
constexpr char OPEN_ATTR[] = "_icv_open_attr";
constexpr char ICONV[] = "_icv_iconv";
constexpr char CLOSE[] = "_icv_close";
constexpr char ICONVCTL[] = "_icv_iconvctl";
constexpr char ICONVSTR[] = "_icv_iconvstr";

}  // namespace icv_entry

#endif
