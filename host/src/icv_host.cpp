// The C entries of the host: open by names, forward to the module, close.
#include "icv/icv_host.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "charset_names.h"
#include "icv_host_config.h"
#include "module_dir.h"
#include "module_file_check.h"
#include "shown_name.h"

namespace {

using open_fn = void *(*)(void);
using open_attr_fn = void *(*)(int, void *);
using iconv_fn = size_t (*)(void *, char **, size_t *, char **, size_t *);
using close_fn = void (*)(void *);
using iconvctl_fn = int (*)(void *, int, void *);
using iconvstr_fn = size_t (*)(char *, size_t *, char *, size_t *, int);

constexpr int supported_lib_version = 1;
constexpr size_t conversion_failed = static_cast<size_t>(-1);

// The iconv_open convention for failure, distinct from null, so icv_host_open tests for both. It
// is const rather than constexpr because a reinterpret_cast is not allowed in a constant
// expression.
void *const open_failed = reinterpret_cast<void *>(-1);

// Modules are called through pointer types of our own, with the handle as
// void *; the module's own declaration names its handle record. Both are the
// same C call, but clang's function sanitizer compares the C++ types.
#if defined(__clang__)
#define ICV_HOST_CALLS_MODULE __attribute__((no_sanitize("function")))
#else
#define ICV_HOST_CALLS_MODULE
#endif

// unique_ptr skips its deleter when it holds null, so a failed dlopen leads to no dlclose.
struct library_closer {
    void operator()(void *library) const { dlclose(library); }
};
using library_ptr = std::unique_ptr<void, library_closer>;

// Names and paths in messages come from users or the file system; keep
// control bytes out of the terminal, and very long ones short.
std::string printable(std::string_view text) {
    constexpr size_t max_shown = 200;
    // The limit counts the raw bytes given, before shown_name runs: a 250-byte path keeps its
    // first 200 and gains "...".
    if (text.size() <= max_shown) return icv_host::shown_name(text);
    return icv_host::shown_name(text.substr(0, max_shown)) + "...";
}

// Fills err (when given) and errno; returns nullptr for the open's convenience.
icv_host_conv *fail(icv_host_error *err, int code, const std::string &message) {
    if (err) {
        err->code = code;
        // A message longer than the buffer is cut to fit and still ends in a NUL.
        std::snprintf(err->message, sizeof err->message, "%s", message.c_str());
    }
    // Set last, because the formatting above may itself change errno.
    errno = code;
    return nullptr;
}

// The 64 in the text is typed by hand and has to change together with ICV_HOST_NAME_MAX.
std::string refused_name_message(std::string_view name) {
    return "invalid charset name \"" + printable(name) +
           "\": a name is 1 to 64 letters, digits or -_.:+ and never contains \"..\"";
}

// Serves data symbols as well as functions: _lib_version is fetched with Fn = const int *. A
// missing symbol gives null, which the caller must check before use.
template <typename Fn>
Fn lookup(void *library, const char *symbol) {
    return reinterpret_cast<Fn>(dlsym(library, symbol));
}

}  // namespace

// Owns the loaded module but not the module's handle: destroying the record unloads the library
// and leaves cd alone. That suits the failure paths of icv_host_open, where no usable cd exists
// yet; once one does, the record has to go through icv_host_close.
struct icv_host_conv {
    library_ptr library;
    void *cd = nullptr;
    iconv_fn iconv = nullptr;
    close_fn close = nullptr;
    iconvctl_fn iconvctl = nullptr;
    iconvstr_fn iconvstr = nullptr;
    std::string path;
};

extern "C" {

// The static's initialisation is thread-safe and runs on the first call. If it throws, the static
// stays uninitialised, so this call answers with the configured directory and the next one tries
// again.
const char *icv_host_default_module_dir(void) try {
    // Found once: the library does not move while it is loaded.
    static const std::string dir = icv_host::module_dir_beside_library(
        reinterpret_cast<const void *>(&icv_host_default_module_dir),
        ICV_HOST_MODULE_DIR_FROM_LIBRARY, ICV_HOST_DEFAULT_MODULE_DIR);
    return dir.c_str();
} catch (const std::bad_alloc &) {
    return ICV_HOST_DEFAULT_MODULE_DIR;
}

int icv_host_name_is_valid(const char *name) {
    // Null is tested first because building a string_view from a null pointer is undefined.
    return name != nullptr && icv_host::is_valid_charset_name(name);
}

// Works in stages: check names, scan the directory, pick a module, check its file, load it, check
// version and entries, then open the handle. The unique_ptr owns the half-built record throughout,
// so each early return also unloads whatever was loaded.
ICV_HOST_CALLS_MODULE
icv_host_conv *icv_host_open(const char *tocode, const char *fromcode, int flags,
                             const char *module_dir, icv_host_error *err) try {
    // Names are checked before anything touches the file system.
    if (!icv_host_name_is_valid(fromcode)) {
        return fail(err, EINVAL, refused_name_message(fromcode ? fromcode : ""));
    }
    if (!icv_host_name_is_valid(tocode)) {
        return fail(err, EINVAL, refused_name_message(tocode ? tocode : ""));
    }
    std::string dir = module_dir ? module_dir : icv_host_default_module_dir();

    std::vector<icv_host::module_entry> modules;
    std::string message;
    if (int code = icv_host::scan_module_dir(dir, modules, message)) {
        return fail(err, code, printable(message));
    }
    const icv_host::module_entry *module = icv_host::pick_module(modules, fromcode, tocode);
    if (!module) {
        return fail(err, ENOENT,
                    "no conversion from " + std::string(fromcode) + " to " + std::string(tocode) +
                        " in " + printable(dir));
    }

    auto conv = std::make_unique<icv_host_conv>();
    conv->path = dir;
    if (conv->path.empty() || conv->path.back() != '/') conv->path += '/';
    conv->path += module->file_name;
    // For messages only; the file check and the loader get the raw conv->path.
    const std::string shown_path = printable(conv->path);

    std::string damage;
    if (int code = icv_host::check_module_file(conv->path, damage)) {
        return fail(err, code, "cannot load module " + shown_path + ": " + printable(damage));
    }
    // RTLD_NOW makes an unresolved function fail here rather than in the middle of a conversion.
    // RTLD_LOCAL keeps the entry names, which are the same in each module, out of the global
    // symbol scope.
    conv->library.reset(dlopen(conv->path.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!conv->library) {
        // Fetched once into a variable, since reading dlerror clears it and a second call would
        // return null.
        const char *why = dlerror();
        return fail(err, ELIBBAD,
                    "cannot load module " + shown_path + ": " + printable(why ? why : "unknown"));
    }
    void *library = conv->library.get();

    const int *version = lookup<const int *>(library, "_lib_version");
    if (!version) return fail(err, ELIBBAD, "module " + shown_path + " has no _lib_version");
    // Checked before any entry is called, as the pointer types used here assume this version of
    // the interface.
    if (*version != supported_lib_version) {
        return fail(err, ELIBBAD,
                    "module " + shown_path + " has version " + std::to_string(*version) +
                        ", expected " + std::to_string(supported_lib_version));
    }

    auto open = lookup<open_fn>(library, "_icv_open");
    auto open_attr = lookup<open_attr_fn>(library, "_icv_open_attr");
    conv->iconv = lookup<iconv_fn>(library, "_icv_iconv");
    conv->close = lookup<close_fn>(library, "_icv_close");
    conv->iconvctl = lookup<iconvctl_fn>(library, "_icv_iconvctl");
    conv->iconvstr = lookup<iconvstr_fn>(library, "_icv_iconvstr");
    const std::pair<const char *, bool> entries[] = {
        {"_icv_open", open != nullptr},
        {"_icv_open_attr", open_attr != nullptr},
        {"_icv_iconv", conv->iconv != nullptr},
        {"_icv_close", conv->close != nullptr},
        {"_icv_iconvctl", conv->iconvctl != nullptr},
        {"_icv_iconvstr", conv->iconvstr != nullptr},
    };
    // The message names the first missing entry in table order. Past this loop the pointers kept
    // in conv are non-null, which is why the forwarding functions call them untested.
    for (const auto &[name, present] : entries) {
        if (!present) return fail(err, ELIBBAD, "module " + shown_path + " lacks entry " + name);
    }

    // Cleared so that a leftover value is not taken for the module's reason. If the module fails
    // without setting errno, EIO is reported.
    errno = 0;
    conv->cd = open_attr(flags, nullptr);
    if (conv->cd == open_failed) {
        int code = errno ? errno : EIO;
        return fail(err, code,
                    "cannot open the conversion from " + std::string(fromcode) + " to " +
                        std::string(tocode) + " in " + shown_path + ": " + std::strerror(code));
    }
    // A null handle would reach the module's other entries, which need a real one.
    if (!conv->cd) {
        return fail(err, ELIBBAD,
                    "module " + shown_path + " returned no handle from _icv_open_attr");
    }
    // Wipes what an earlier failed call may have left in a reused err.
    if (err) {
        err->code = 0;
        err->message[0] = '\0';
    }
    // Ownership passes to the caller, who ends it with icv_host_close.
    return conv.release();
} catch (const std::bad_alloc &) {
    // The locals are already destroyed when this handler runs, so the module is unloaded. Nothing
    // allocates after a successful open_attr, so no open cd can be lost this way.
    return fail(err, ENOMEM, "out of memory");
}

ICV_HOST_CALLS_MODULE
size_t icv_host_iconv(icv_host_conv *cv, char **inbuf, size_t *inbytesleft, char **outbuf,
                      size_t *outbytesleft) {
    if (!cv) {
        errno = EBADF;
        return conversion_failed;
    }
    // The module reads and writes through every pointer a call with input
    // gives it, and through the output pointers of a reset with output.
    const bool has_input = inbuf && *inbuf;
    const bool has_output = outbuf && *outbuf;
    // With input, both counts and an output buffer are required. Without it the call is a reset,
    // and only an output buffer lacking its count is refused; inbytesleft is not looked at. A
    // non-null inbuf whose *inbuf is null counts as a reset too.
    if (has_input ? !inbytesleft || !has_output || !outbytesleft : has_output && !outbytesleft) {
        errno = EINVAL;
        return conversion_failed;
    }
    // The module's result and errno go back to the caller unchanged.
    return cv->iconv(cv->cd, inbuf, inbytesleft, outbuf, outbytesleft);
}

ICV_HOST_CALLS_MODULE
int icv_host_iconvctl(icv_host_conv *cv, int request, void *arg) {
    if (!cv) {
        errno = EBADF;
        return -1;
    }
    // The module treats a null argument as a programming error and aborts.
    if (!arg) {
        errno = EINVAL;
        return -1;
    }
    return cv->iconvctl(cv->cd, request, arg);
}

ICV_HOST_CALLS_MODULE
size_t icv_host_iconvstr(icv_host_conv *cv, char *in, size_t *inlen, char *out, size_t *outlen,
                         int flags) {
    if (!cv) {
        errno = EBADF;
        return conversion_failed;
    }
    // Only null pointers are refused; lengths of zero go on to the module.
    if (!in || !inlen || !out || !outlen) {
        errno = EINVAL;
        return conversion_failed;
    }
    return cv->iconvstr(in, inlen, out, outlen, flags);
}

ICV_HOST_CALLS_MODULE
void icv_host_close(icv_host_conv *cv) {
    if (!cv) return;
    // Must come before the delete: the close function's code lives in the library that the delete
    // may unmap.
    cv->close(cv->cd);
    delete cv;  // unloads the module once no other handle holds it
}

const char *icv_host_module_path(const icv_host_conv *cv) {
    // The string belongs to cv and is valid until icv_host_close.
    return cv ? cv->path.c_str() : nullptr;
}

int icv_host_list(const char *module_dir, icv_host_list_fn fn, void *ctx, icv_host_error *err) try {
    if (!fn) {
        fail(err, EINVAL, "no function given to call for each module");
        return -1;
    }
    std::string dir = module_dir ? module_dir : icv_host_default_module_dir();
    std::vector<icv_host::module_entry> modules;
    std::string message;
    // The whole directory is scanned before the first callback, so a scan that fails calls fn for
    // no module.
    if (int code = icv_host::scan_module_dir(dir, modules, message)) {
        fail(err, code, printable(message));
        return -1;
    }
    for (const auto &m : modules) {
        // The strings live in the local list, so fn must copy what it wants to keep. Stopping
        // early is no error: the result is still 0.
        if (fn(m.names.from.c_str(), m.names.to.c_str(), ctx) != 0) break;
    }
    return 0;
} catch (const std::bad_alloc &) {
    fail(err, ENOMEM, "out of memory");
    return -1;
}

}  // extern "C"
