// The two conversion modules as the adapter uses them: loaded once per
// process from the module directory that the adapter was installed with (a
// link beside the adapter leads there), and
// a pool of idle module handles per module, so that a conversion call does
// not pay for a module open.
#pragma once

#include <stddef.h>

namespace icv_gconv {

enum class module_id { johab_to_ucs2, ucs2_to_johab };

struct module_api {
    void *(*open)();
    size_t (*convert)(void *, char **, size_t *, char **, size_t *);
    int (*control)(void *, int, void *);
    void (*close)(void *);
};

// Loads the module on first use; null when it cannot be loaded or lacks an
// entry. Thread-safe; the result stays valid until the adapter is unloaded.
const module_api *load_module(module_id id);

// A handle at flag word 0 with nothing waiting in it, or null (errno set) when
// none can be opened. One thread uses it until it gives it back.
void *take_handle(module_id id);

// Resets the handle to flag word 0 and keeps it for the next caller.
void give_back_handle(module_id id, void *handle);

}  // namespace icv_gconv
