#include "module_pool.h"

#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <string.h>

#include <atomic>

#include "generic_iconv/icv_entries.h"
#include "generic_iconv/icv_flags.h"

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
};

loaded_module modules[2] = {
    {"JOHAP92@UCS-2BE.so", PTHREAD_MUTEX_INITIALIZER, nullptr, {}, {nullptr}, {}},
    {"UCS-2BE@JOHAP92.so", PTHREAD_MUTEX_INITIALIZER, nullptr, {}, {nullptr}, {}},
};

loaded_module &slot_of(module_id id) { return modules[id == module_id::johab_to_ucs2 ? 0 : 1]; }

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

bool open_library(loaded_module &m) {
    char path[PATH_MAX];
    if (!module_path(m.file_name, path)) return false;
    void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    const int *version = static_cast<const int *>(dlsym(library, icv_entry::LIB_VERSION_NAME));
    module_api api{};
    if (version == nullptr || *version != icv_entry::LIB_VERSION ||
        !resolve(library, icv_entry::OPEN, api.open) ||
        !resolve(library, icv_entry::ICONV, api.convert) ||
        !resolve(library, icv_entry::ICONVCTL, api.control) ||
        !resolve(library, icv_entry::CLOSE, api.close)) {
        dlclose(library);
        return false;
    }
    m.library = library;
    m.api = api;
    return true;
}

// Runs when the C library unloads the adapter: no step of it is in use then.
__attribute__((destructor)) void unload_modules() {
    for (loaded_module &m : modules) {
        const module_api *api = m.ready.load(std::memory_order_acquire);
        if (api == nullptr) continue;
        for (std::atomic<void *> &slot : m.idle) {
            void *handle = slot.exchange(nullptr, std::memory_order_acquire);
            if (handle != nullptr) api->close(handle);
        }
        m.ready.store(nullptr, std::memory_order_release);
        dlclose(m.library);
        m.library = nullptr;
    }
}

}  // namespace

const module_api *load_module(module_id id) {
    loaded_module &m = slot_of(id);
    const module_api *api = m.ready.load(std::memory_order_acquire);
    if (api != nullptr) return api;
    pthread_mutex_lock(&m.load_lock);
    api = m.ready.load(std::memory_order_acquire);
    if (api == nullptr && open_library(m)) {
        api = &m.api;
        m.ready.store(api, std::memory_order_release);
    }
    pthread_mutex_unlock(&m.load_lock);
    return api;
}

void *take_handle(module_id id) {
    loaded_module &m = slot_of(id);
    for (std::atomic<void *> &slot : m.idle) {
        if (slot.load(std::memory_order_relaxed) == nullptr) continue;
        void *handle = slot.exchange(nullptr, std::memory_order_acquire);
        if (handle != nullptr) return handle;
    }
    const module_api *api = load_module(id);
    if (api == nullptr) {
        errno = ENOENT;
        return nullptr;
    }
    void *handle = api->open();
    return handle == reinterpret_cast<void *>(-1) ? nullptr : handle;
}

void give_back_handle(module_id id, void *handle) {
    loaded_module &m = slot_of(id);
    const module_api *api = m.ready.load(std::memory_order_acquire);
    // A reset with output room empties whatever could wait in the handle.
    char scratch[64];
    char *out = scratch;
    size_t room = sizeof scratch;
    int flags = 0;
    if (api->convert(handle, nullptr, nullptr, &out, &room) == static_cast<size_t>(-1) ||
        api->control(handle, ICV_REQ_SET_FLAGS, &flags) != 0) {
        api->close(handle);
        return;
    }
    for (std::atomic<void *> &slot : m.idle) {
        void *expected = nullptr;
        if (slot.compare_exchange_strong(expected, handle, std::memory_order_release,
                                         std::memory_order_relaxed))
            return;
    }
    api->close(handle);
}

}  // namespace icv_gconv
