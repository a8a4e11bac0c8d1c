/*
 * Runs single conversions and resets through a module's entries, and turns the outcome of a call
 * into one line of text that failure messages can print.
 */
#include "loaded_module.h"

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace proof {

const loaded_module &built_module() {
    // Loaded on the first call and kept until exit, so every caller shares this one instance.
    static const loaded_module module(JOHAP92_MODULE_PATH);
    return module;
}

call_outcome convert_once(const module_entries &m, void *cd, const bytes &input, size_t room) {
    const icvtest::call_result r = icvtest::call_with_input(
        [&](char **in, size_t *inleft, char **out, size_t *outleft) {
            // The helper supplies only the four buffer arguments; the handle comes in by capture.
            return m.iconv(cd, in, inleft, out, outleft);
        },
        input, room);
    return call_outcome{r.result, r.error, r.in_consumed, r.output};
}

void reset(const module_entries &m, void *cd) {
    if (m.iconv(cd, nullptr, nullptr, nullptr, nullptr) != 0)
        throw std::logic_error("reset without output buffer failed");
}

std::string hex_bytes(const uint8_t *data, size_t size) {
    std::string text;
    // Holds a space, two digits and the terminator; the first byte gets no space, so 10 and 255
    // give "0A FF".
    char cell[4];
    for (size_t k = 0; k < size; ++k) {
        std::snprintf(cell, sizeof cell, k ? " %02X" : "%02X", data[k]);
        text += cell;
    }
    return text;
}

std::string errno_name(int error) {
    switch (error) {
    case 0:
        return "0";
    case E2BIG:
        return "E2BIG";
    case EINVAL:
        return "EINVAL";
    case EILSEQ:
        return "EILSEQ";
    case ENOMEM:
        return "ENOMEM";
    case EBADF:
        return "EBADF";
    default:
        return std::to_string(error);
    }
}

std::string describe(const call_outcome &c) {
    // The result is unsigned, so failure needs its own case to read as -1.
    std::string text = c.result == kFailed ? "-1" : std::to_string(c.result);
    text += " errno " + errno_name(c.error);
    text += ", consumed " + std::to_string(c.consumed) + ", output [" + hex_bytes(c.output) + "]";
    return text;
}

}  // namespace proof
