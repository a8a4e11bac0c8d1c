// The conversion modules as the adapter uses them: loaded once per
// process from the module directory that the adapter was installed with (a
// link beside the adapter leads there), and
// a pool of idle module handles per module, so that a conversion call does
// not pay for a module open.
//
// Nothing of it is ever given back to the system: the adapter and the
// modules stay loaded until the process is gone, so that a thread still
// converting while another one exits never meets an unloaded module.
#pragma once

#include <stddef.h>

namespace icv_gconv {

enum class module_id { johab_to_ucs2, ucs2_to_johab, johab_to_utf8 };

struct module_api {
    void *(*open)();
    size_t (*convert)(void *, char **, size_t *, char **, size_t *);
    int (*control)(void *, int, void *);
    void (*close)(void *);
};

// Loads the module on first use, with one handle held in reserve for when no
// other can be opened; null with errno set when it cannot be loaded (ELIBBAD
// for a damaged or untrusted file, ENOENT, ENOMEM, ...). Thread-safe; the
// result stays valid until the process ends.
const module_api *load_module(module_id id);

// A handle at flag word 0 with nothing waiting in it, which one thread uses
// until it gives it back. When memory runs out it is the module's reserve
// handle, which callers then share one at a time; so a loaded module always
// has a handle to give.
struct handle_lease {
    void *handle;
    bool reserve;
};
handle_lease take_handle(module_id id);

// Resets the handle to flag word 0 and keeps it for the next caller.
void give_back_handle(module_id id, handle_lease lease);

}  // namespace icv_gconv
