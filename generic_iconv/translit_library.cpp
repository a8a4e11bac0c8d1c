// Finding and loading the transliteration library for a handle; see
// translit_library.h for the places and their order.
#include "translit_library.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <link.h>
#include <string.h>
#include <unistd.h>

#include "translit_path.h"

namespace {

// Stands in translit_handle for "looked, found nothing". Read-only: only its
// address is used, and it is never handed to the dynamic loader.
const char NO_LIBRARY_FOUND = 0;

void *no_library_marker() { return const_cast<char *>(&NO_LIBRARY_FOUND); }

// Loads the library at `path` into the handle when a file is there and it
// exports `transliterate`. The look for the file first spares an absent
// library the dynamic loader's search under its lock; it goes by the
// effective ids, so the kernel switches no credentials.
bool load_from(conv_state *st, const char *path) {
    if (faccessat(AT_FDCWD, path, F_OK, AT_EACCESS) != 0) return false;
    void *library = dlopen(path, RTLD_LAZY);
    if (library == nullptr) {
        dlerror();  // the host's next dlerror() is not about this
        return false;
    }
    void *function = dlsym(library, "transliterate");
    if (function == nullptr) {
        dlerror();
        dlclose(library);
        return false;
    }
    st->translit_handle = library;
    st->transliterate_fn = reinterpret_cast<transliterate_fn_t>(function);
    return true;
}

// The path of the library beside the shared object that holds this code,
// into `path`; false when there is none to form: the code is linked into the
// program itself (whose name is whatever its caller chose), the object's
// name has no directory, or the path would not fit. A module loaded by a
// relative name looks relative to the current directory, as its name does.
bool path_beside_module(char (&path)[PATH_MAX]) {
    Dl_info info;
    link_map *object = nullptr;
    if (dladdr1(reinterpret_cast<void *>(&load_translit_library), &info,
                reinterpret_cast<void **>(&object), RTLD_DL_LINKMAP) == 0 ||
        object == nullptr || object->l_name == nullptr || object->l_name[0] == '\0')
        return false;
    const char *name = object->l_name;
    const char *last_slash = strrchr(name, '/');
    if (last_slash == nullptr) return false;
    const size_t directory_len = static_cast<size_t>(last_slash - name) + 1;
    if (directory_len + sizeof TRANSLIT_LIBRARY_BESIDE_MODULE > sizeof path) return false;
    memcpy(path, name, directory_len);
    memcpy(path + directory_len, TRANSLIT_LIBRARY_BESIDE_MODULE,
           sizeof TRANSLIT_LIBRARY_BESIDE_MODULE);
    return true;
}

}  // namespace

// Out of line and cold: it runs once per handle at most, and its path buffer
// stays off the conversion call's frame.
__attribute__((noinline, cold)) void load_translit_library(conv_state *st) {
    const int saved_errno = errno;  // a successful conversion call leaves errno at 0
    char beside[PATH_MAX];
    const bool has_beside = path_beside_module(beside);
    bool loaded = has_beside && load_from(st, beside);
    // A module installed at the fixed path's own directory has nothing more to look at.
    if (!loaded && !(has_beside && strcmp(beside, TRANSLIT_LIBRARY_PATH) == 0))
        loaded = load_from(st, TRANSLIT_LIBRARY_PATH);
    if (!loaded) st->translit_handle = no_library_marker();
    errno = saved_errno;
}

void close_translit_library(conv_state *st) {
    if (st->translit_handle != nullptr && st->translit_handle != no_library_marker())
        dlclose(st->translit_handle);
}
