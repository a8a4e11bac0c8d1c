// Loads a built conversion module by path, the way a host framework does,
// and offers a small conversion helper over its entries. The one loader of
// the built module for all the tests.
#pragma once

#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "generic_iconv/icv_entries.h"
#include "generic_iconv/icv_flags.h"
#include "tests/support/conversion_call.h"

namespace icvtest {

// The entries a host calls, resolved by name.
struct module_entries {
    using open_fn = icv_entry::open_fn;
    using open_attr_fn = icv_entry::open_attr_fn;
    using iconv_fn = icv_entry::iconv_fn;
    using close_fn = icv_entry::close_fn;
    using ctl_fn = icv_entry::iconvctl_fn;
    using iconvstr_fn = icv_entry::iconvstr_fn;

    open_fn open = nullptr;
    open_attr_fn open_attr = nullptr;
    iconv_fn iconv = nullptr;
    close_fn close = nullptr;
    ctl_fn ctl = nullptr;
    iconvstr_fn iconvstr = nullptr;
};

// Whether a module that does not load, or lacks an entry, throws at once or
// is kept unloaded with the reason, for a test to assert on.
enum class on_load_failure { throw_error, record };

class loaded_module : public module_entries {
public:
    explicit loaded_module(const std::string &path,
                           on_load_failure failure = on_load_failure::throw_error) {
        dl_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (dl_ == nullptr) {
            const char *why = dlerror();
            error_ = std::string("dlopen: ") + (why ? why : "failed");
        } else {
            auto take = [this](auto &slot, const char *name) {
                slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(symbol(name));
                if (slot == nullptr) error_ += std::string("missing entry ") + name + "; ";
            };
            take(lib_version, icv_entry::LIB_VERSION_NAME);
            take(open, icv_entry::OPEN);
            take(open_attr, icv_entry::OPEN_ATTR);
            take(iconv, icv_entry::ICONV);
            take(close, icv_entry::CLOSE);
            take(ctl, icv_entry::ICONVCTL);
            take(iconvstr, icv_entry::ICONVSTR);
            if (!error_.empty()) {
                dlclose(dl_);
                dl_ = nullptr;
                static_cast<module_entries &>(*this) = module_entries{};
                lib_version = nullptr;
            }
        }
        if (!error_.empty() && failure == on_load_failure::throw_error)
            throw std::runtime_error(error_);
    }
    loaded_module(const loaded_module &) = delete;
    loaded_module &operator=(const loaded_module &) = delete;
    ~loaded_module() {
        if (dl_) dlclose(dl_);
    }

    bool loaded() const { return dl_ != nullptr; }
    const std::string &error() const { return error_; }
    const module_entries &entries() const { return *this; }

    // A symbol beyond the entries (a test build's controls); null if absent.
    void *symbol(const char *name) const { return dl_ ? dlsym(dl_, name) : nullptr; }
    // The same, for a symbol the test cannot do without.
    void *sym(const char *name) const {
        void *p = symbol(name);
        if (p == nullptr) throw std::runtime_error(std::string("missing symbol ") + name);
        return p;
    }

    const int *lib_version = nullptr;

private:
    void *dl_ = nullptr;
    std::string error_;
};

// One call of the module's _icv_iconv (see conversion_call.h).
inline call_result convert(const loaded_module &m, void *cd, const bytes &input, size_t room,
                           size_t offset = 0) {
    return call_with_input([&](char **in, size_t *inleft, char **out,
                               size_t *outleft) { return m.iconv(cd, in, inleft, out, outleft); },
                           input, room, offset);
}

}  // namespace icvtest
