// The C library stores the function pointers of a step that comes from a
// shared object mangled: XORed with a per-process guard and rotated. The
// adapter learns the rotation and the guard from its own step, whose true
// pointers it knows, and uses them to call the next step.
#pragma once

#include <gconv.h>
#include <stdint.h>

namespace icv_gconv {

struct pointer_guard {
    uintptr_t guard;
    unsigned rotation;  // bits rotated left after the XOR
};

inline uintptr_t rotate_right(uintptr_t value, unsigned bits) {
    constexpr unsigned width = sizeof(uintptr_t) * 8;
    bits %= width;
    return bits == 0 ? value : (value >> bits) | (value << (width - bits));
}

inline uintptr_t demangle(const pointer_guard &g, uintptr_t stored) {
    return rotate_right(stored, g.rotation) ^ g.guard;
}

// Finds the one way of mangling that turns each true pointer into the stored
// one, checked on all three pointers; false when there is none (the adapter
// then refuses to load, as it could not call the next step).
inline bool learn_pointer_guard(const __gconv_step *step, __gconv_fct fct, __gconv_init_fct init,
                                __gconv_end_fct end, pointer_guard &out) {
    const uintptr_t stored[3] = {reinterpret_cast<uintptr_t>(step->__fct),
                                 reinterpret_cast<uintptr_t>(step->__init_fct),
                                 reinterpret_cast<uintptr_t>(step->__end_fct)};
    const uintptr_t real[3] = {reinterpret_cast<uintptr_t>(fct), reinterpret_cast<uintptr_t>(init),
                               reinterpret_cast<uintptr_t>(end)};
    for (unsigned rotation = 0; rotation < sizeof(uintptr_t) * 8; ++rotation) {
        const pointer_guard g{rotate_right(stored[0], rotation) ^ real[0], rotation};
        if (demangle(g, stored[1]) == real[1] && demangle(g, stored[2]) == real[2]) {
            out = g;
            return true;
        }
    }
    return false;
}

// The next step's conversion function: stored plainly when the step is built
// into the C library (no shared object), mangled otherwise.
inline __gconv_fct step_function(const pointer_guard &g, const __gconv_step *step) {
    const uintptr_t stored = reinterpret_cast<uintptr_t>(step->__fct);
    return reinterpret_cast<__gconv_fct>(step->__shlib_handle == nullptr ? stored
                                                                         : demangle(g, stored));
}

}  // namespace icv_gconv
