#include "module_pool.h"

#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <string.h>

#include <atomic>

#include "generic_iconv/icv_entries.h"
#include "generic_iconv/icv_flags.h"
#include "module_trust.h"

#ifndef ICV_GCONV_MODULE_LINK
#error "ICV_GCONV_MODULE_LINK: the link beside the adapter that leads to the module directory"
#endif

namespace icv_gconv {
namespace {

constexpr int idle_slots = 64;  // more idle handles than threads converting at once are closed

// The adapter's only writable data: what the process loaded and the idle handles.
struct loaded_module {
    const char *file_name;
    pthread_mutex_t load_lock;
    void *library;
    module_api api;
    std::atomic<const module_api *> ready;
    std::atomic<void *> idle[idle_slots];
    pthread_mutex_t reserve_lock;  // held by the one caller using the reserve handle
    void *reserve;
};

loaded_module modules[3] = {
    {"JOHAP92@UCS-2BE.so",
     PTHREAD_MUTEX_INITIALIZER,
     nullptr,
     {},
     {nullptr},
     {},
     PTHREAD_MUTEX_INITIALIZER,
     nullptr},
    {"UCS-2BE@JOHAP92.so",
     PTHREAD_MUTEX_INITIALIZER,
     nullptr,
     {},
     {nullptr},
     {},
     PTHREAD_MUTEX_INITIALIZER,
     nullptr},
    {"JOHAP92@UTF-8.so",
     PTHREAD_MUTEX_INITIALIZER,
     nullptr,
     {},
     {nullptr},
     {},
     PTHREAD_MUTEX_INITIALIZER,
     nullptr},
};

loaded_module &slot_of(module_id id) { return modules[static_cast<int>(id)]; }

// "<directory of this adapter>/<link to the module dir>/<file>", or false when it does not fit.
bool module_path(const char *file_name, char (&path)[PATH_MAX]) {
    Dl_info self{};
    if (dladdr(reinterpret_cast<void *>(&load_module), &self) == 0 || self.dli_fname == nullptr)
        return false;
    const char *slash = strrchr(self.dli_fname, '/');
    const size_t dir_len = slash == nullptr ? 0 : static_cast<size_t>(slash - self.dli_fname);
    const size_t rel_len = strlen(ICV_GCONV_MODULE_LINK);
    const size_t file_len = strlen(file_name);
    if (dir_len + 1 + rel_len + 1 + file_len + 1 > sizeof path) return false;
    char *p = path;
    if (slash == nullptr) {
        *p++ = '.';  // loaded by a bare name: the current directory
    } else {
        memcpy(p, self.dli_fname, dir_len);
        p += dir_len;
    }
    *p++ = '/';
    memcpy(p, ICV_GCONV_MODULE_LINK, rel_len);
    p += rel_len;
    *p++ = '/';
    memcpy(p, file_name, file_len + 1);
    return true;
}

template <typename Fn>
bool resolve(void *library, const char *name, Fn &fn) {
    fn = reinterpret_cast<Fn>(dlsym(library, name));
    return fn != nullptr;
}

// Opens a handle at flag word 0, or null.
void *open_handle(const module_api &api) {
    void *handle = api.open();
    return handle == reinterpret_cast<void *>(-1) ? nullptr : handle;
}

// False (errno set) when the module cannot be used: a file that is not
// there, that the dynamic loader would crash on (a truncated copy), that a
// secure program may not trust, or that lacks an entry.
bool open_library(loaded_module &m) {
    char path[PATH_MAX];
    if (!module_path(m.file_name, path)) {
        errno = ENAMETOOLONG;
        return false;
    }
    char load_path[PATH_MAX];
    if (const int refused = vet_module_file(path, load_path)) {
        errno = refused;
        return false;
    }
    // Never unloaded: a conversion may run in some thread up to the very end.
    void *library = dlopen(load_path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library == nullptr) {
        errno = ELIBBAD;
        return false;
    }
    const int *version = static_cast<const int *>(dlsym(library, icv_entry::LIB_VERSION_NAME));
    module_api api{};
    if (version == nullptr || *version != icv_entry::LIB_VERSION ||
        !resolve(library, icv_entry::OPEN, api.open) ||
        !resolve(library, icv_entry::ICONV, api.convert) ||
        !resolve(library, icv_entry::ICONVCTL, api.control) ||
        !resolve(library, icv_entry::CLOSE, api.close)) {
        errno = ELIBBAD;
        return false;
    }
    m.library = library;
    m.api = api;
    return true;
}

}  // namespace

const module_api *load_module(module_id id) {
    loaded_module &m = slot_of(id);
    const module_api *api = m.ready.load(std::memory_order_acquire);
    if (api != nullptr) return api;
    pthread_mutex_lock(&m.load_lock);
    api = m.ready.load(std::memory_order_acquire);
    int error = 0;
    if (api == nullptr) {
        if (m.library == nullptr && !open_library(m)) error = errno;
        if (error == 0 && m.reserve == nullptr) {
            m.reserve = open_handle(m.api);
            if (m.reserve == nullptr) error = ENOMEM;
        }
        if (error == 0) {
            api = &m.api;
            m.ready.store(api, std::memory_order_release);
        }
    }
    pthread_mutex_unlock(&m.load_lock);
    if (api == nullptr) errno = error;
    return api;
}

handle_lease take_handle(module_id id) {
    loaded_module &m = slot_of(id);
    for (std::atomic<void *> &slot : m.idle) {
        if (slot.load(std::memory_order_relaxed) == nullptr) continue;
        void *handle = slot.exchange(nullptr, std::memory_order_acquire);
        if (handle != nullptr) return {handle, false};
    }
    const module_api &api = *m.ready.load(std::memory_order_acquire);
    const int saved_errno = errno;
    void *handle = open_handle(api);
    errno = saved_errno;
    if (handle != nullptr) return {handle, false};
    pthread_mutex_lock(&m.reserve_lock);
    return {m.reserve, true};
}

// Empties whatever could wait in the handle and sets flag word 0; false
// when the module refuses.
bool reset_handle(const module_api &api, void *handle) {
    char scratch[64];
    char *out = scratch;
    size_t room = sizeof scratch;
    int flags = 0;
    return api.convert(handle, nullptr, nullptr, &out, &room) != static_cast<size_t>(-1) &&
           api.control(handle, ICV_REQ_SET_FLAGS, &flags) == 0;
}

void give_back_handle(module_id id, handle_lease lease) {
    loaded_module &m = slot_of(id);
    const module_api &api = *m.ready.load(std::memory_order_acquire);
    const int saved_errno = errno;
    const bool clean = reset_handle(api, lease.handle);
    if (lease.reserve) {
        // The reserve is kept whatever happens; a fresh one replaces it when
        // it cannot be reset and memory allows.
        if (!clean) {
            void *fresh = open_handle(api);
            if (fresh != nullptr) {
                api.close(m.reserve);
                m.reserve = fresh;
            }
        }
        pthread_mutex_unlock(&m.reserve_lock);
        errno = saved_errno;
        return;
    }
    if (clean) {
        for (std::atomic<void *> &slot : m.idle) {
            void *expected = nullptr;
            if (slot.compare_exchange_strong(expected, lease.handle, std::memory_order_release,
                                             std::memory_order_relaxed)) {
                errno = saved_errno;
                return;
            }
        }
    }
    api.close(lease.handle);
    errno = saved_errno;
}

}  // namespace icv_gconv
