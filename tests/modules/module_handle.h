// The built module loaded by path, as a host loads it, and a handle on it.
#pragma once

#include <string>

#include "generic_iconv/generic_iconv.h"
#include "tests/support/byte_text.h"
#include "tests/support/loaded_module.h"

namespace enginetest {

inline const icvtest::loaded_module &module() {
    static icvtest::loaded_module m(ICV_MODULE_PATH);
    return m;
}

// The same module built to load the transliteration library of this build tree.
inline const icvtest::loaded_module &translit_module() {
    static icvtest::loaded_module m(ICV_TRANSLIT_MODULE_PATH);
    return m;
}

class module_handle {
public:
    // Opened with _icv_open.
    explicit module_handle(const icvtest::loaded_module &m = module()) : m_(m), cd_(m.open()) {}
    // Opened with _icv_open_attr and that flag word.
    explicit module_handle(uint32_t flags, const icvtest::loaded_module &m = module())
        : m_(m), cd_(m.open_attr(static_cast<int>(flags), nullptr)) {}
    module_handle(const module_handle &) = delete;
    module_handle &operator=(const module_handle &) = delete;
    ~module_handle() {
        if (cd_ != reinterpret_cast<void *>(-1)) m_.close(cd_);
    }

    void *cd() const { return cd_; }
    // The handle's record, for what a host cannot see through the entries.
    conv_state *state() const { return static_cast<conv_state *>(cd_); }

    icvtest::call_result convert(const icvtest::bytes &input, size_t room) const {
        return icvtest::convert(m_, cd_, input, room);
    }
    icvtest::call_result convert(const std::string &input, size_t room) const {
        return convert(icvtest::bytes(input.begin(), input.end()), room);
    }

    // A call without input, with that much output room.
    icvtest::call_result reset(size_t room) const {
        return icvtest::call_without_input(
            [this](char **in, size_t *inleft, char **out, size_t *outleft) {
                return m_.iconv(cd_, in, inleft, out, outleft);
            },
            room);
    }
    size_t reset_without_output() const {
        return m_.iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }

    int ctl(int request, int *arg) const { return m_.ctl(cd_, request, arg); }
    uint32_t flags() const {
        int value = 0;
        m_.ctl(cd_, ICV_REQ_GET_FLAGS, &value);
        return static_cast<uint32_t>(value);
    }

private:
    const icvtest::loaded_module &m_;
    void *cd_;
};

}  // namespace enginetest
