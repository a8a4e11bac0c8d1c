// Loads a built conversion module by path, the way a host framework does,
// and offers a small conversion helper over its entries.
#pragma once

#include <dlfcn.h>
#include <errno.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "generic_iconv/icv_flags.h"

namespace icvtest {

using bytes = std::vector<unsigned char>;

// Resolves seven symbols of a shared object into typed pointers, then runs single conversion calls
// on byte vectors. The constructor either fills every pointer or throws, so code holding a
// loaded_module never has to test one for null. The pointers lead into the library that the
// destructor closes, so the object must outlive their use and any handle passed to convert.
// convert takes that handle from its caller and neither opens nor closes it, so successive calls
// can continue on one handle. hex builds the byte vectors from readable text.
struct loaded_module {
    using open_fn = void *(*)();
    using open_attr_fn = void *(*)(int, void *);
    using iconv_fn = size_t (*)(void *, char **, size_t *, char **, size_t *);
    using close_fn = void (*)(void *);
    using ctl_fn = int (*)(void *, int, void *);
    using iconvstr_fn = size_t (*)(char *, size_t *, char *, size_t *, int);

    void *dl = nullptr;
    const int *lib_version = nullptr;
    open_fn open = nullptr;
    open_attr_fn open_attr = nullptr;
    iconv_fn iconv = nullptr;
    close_fn close = nullptr;
    ctl_fn ctl = nullptr;
    iconvstr_fn iconvstr = nullptr;

    explicit loaded_module(const std::string &path) {
        // RTLD_NOW makes an unresolved function reference fail here rather than in the middle of a
        // later call. RTLD_LOCAL keeps the module's symbols from serving objects loaded
        // afterwards.
        dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (dl == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
        lib_version = static_cast<const int *>(sym("_lib_version"));
        open = reinterpret_cast<open_fn>(sym("_icv_open"));
        open_attr = reinterpret_cast<open_attr_fn>(sym("_icv_open_attr"));
        iconv = reinterpret_cast<iconv_fn>(sym("_icv_iconv"));
        close = reinterpret_cast<close_fn>(sym("_icv_close"));
        ctl = reinterpret_cast<ctl_fn>(sym("_icv_iconvctl"));
        iconvstr = reinterpret_cast<iconvstr_fn>(sym("_icv_iconvstr"));
    }
    // A copy would pass the same dl handle to dlclose a second time.
    loaded_module(const loaded_module &) = delete;
    loaded_module &operator=(const loaded_module &) = delete;
    ~loaded_module() {
        if (dl) dlclose(dl);
    }

    void *sym(const char *name) const {
        void *p = dlsym(dl, name);
        if (p == nullptr) throw std::runtime_error(std::string("missing symbol ") + name);
        return p;
    }
};

// What one conversion call did, as the caller sees it.
struct call_result {
    size_t result;
    int error;          // errno after the call
    size_t in_consumed;
    bytes output;       // bytes between the old and the new output pointer
    size_t out_left;
};

// The offset must not exceed input.size(), or the unsigned subtraction for inleft wraps around.
// With five input bytes and offset 2, the entry sees three bytes, and in_consumed counts from the
// third.
inline call_result convert(const loaded_module &m, void *cd, const bytes &input, size_t room,
                           size_t offset = 0) {
    // One spare byte each, so that even empty buffers have a non-null address.
    std::vector<char> in(input.begin(), input.end());
    in.push_back(0);
    std::vector<char> out(room + 1);
    char *inp = in.data() + offset;
    size_t inleft = input.size() - offset;
    char *outp = out.data();
    // The entry is told of room bytes only, so the spare byte is never offered to it.
    size_t outleft = room;
    // An entry that leaves errno alone gives back 12345, which a preset of 0 could not tell from
    // one that clears it.
    errno = 12345;
    const size_t r = m.iconv(cd, &inp, &inleft, &outp, &outleft);
    call_result res{r, errno, static_cast<size_t>(inp - (in.data() + offset)), {}, outleft};
    res.output.assign(out.data(), outp);
    return res;
}

// Characters that are not hex digits are skipped, even between the two digits of a byte, and a
// last unpaired digit is dropped: "88 6" gives the single byte 0x88. A "0x" prefix does not work,
// because its 0 counts as a digit.
inline bytes hex(const std::string &text) {
    bytes b;
    int nibble = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else continue;
        if (nibble < 0) {
            nibble = v;
        } else {
            b.push_back(static_cast<unsigned char>(nibble * 16 + v));
            nibble = -1;
        }
    }
    return b;
}

}  // namespace icvtest
