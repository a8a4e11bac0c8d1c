// UCS-2BE@JOHAP92: one-shot conversion with random flags and output room
// (iconvstr_check.h), held to a handle handed one code unit per call
// (stopping at or dropping a NUL, and taking a final odd byte as illegal).
#include <cerrno>

#include "iconvstr_check.h"

namespace {

using namespace fuzz;

// The same through a handle, one code unit per call with ample room.
iconvstr_outcome by_units(const bytes &text, int flags) {
    conv_state *cd = open_step_handle(flags);
    iconvstr_outcome o{0, 0, 0, {}};
    size_t pos = 0;
    while (pos < text.size()) {
        if (text.size() - pos == 1) {  // a final odd byte is illegal input here
            if (flags & ICV_ILLEGAL_REPLACE) {
                o.output.push_back('?');
                pos = text.size();
            } else {
                o = {kFailed, EINVAL, 0, o.output};
            }
            break;
        }
        if (text[pos] == 0 && text[pos + 1] == 0) {  // a NUL character
            if (!(flags & ICV_STR_SKIP_NUL)) break;
            pos += 2;
            continue;
        }
        exact_buffer in(text.data() + pos, 2), out(16);
        char *ip = in.data(), *op = out.data();
        size_t inleft = 2, outleft = 16;
        const size_t result = _icv_iconv(cd, &ip, &inleft, &op, &outleft);
        const int error = errno;
        o.output.insert(o.output.end(), out.data(), op);
        if (result == kFailed) {
            o = {kFailed, error, 0, o.output};
            break;
        }
        o.result += result;
        pos += 2;
    }
    _icv_close(cd);
    o.inlen = text.size() - pos;
    return o;
}

struct ucs2_to_johab {
    static constexpr const char *kSteps = "units";
    // No Johab character is longer than its UCS-2 unit.
    static size_t ample_room(size_t text_size) { return text_size + 16; }
    // Two for each character Johab lacks.
    static bool count_fits(size_t result) { return result % 2 == 0; }
    static iconvstr_outcome by_steps(const bytes &text, int flags) { return by_units(text, flags); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::keep_translit_library_loaded();
    check_iconvstr<ucs2_to_johab>(data, size);
    return 0;
}
