// JOHAP92@UCS-2BE: one-shot conversion with random flags and output room
// (iconvstr_check.h), held to a handle driven one character at a time
// (stopping at or dropping a NUL, and taking an incomplete final character
// as illegal).
#include <cerrno>

#include "iconvstr_check.h"

namespace {

using namespace fuzz;

// The same through a handle, one character per call: with two bytes of room
// every call converts exactly one character.
iconvstr_outcome by_characters(const bytes &text, int flags) {
    conv_state *cd = open_step_handle(flags);
    iconvstr_outcome o{0, 0, 0, {}};
    size_t pos = 0;
    while (pos < text.size()) {
        exact_buffer in(text.data() + pos, text.size() - pos), out(2);
        char *ip = in.data(), *op = out.data();
        size_t inleft = in.size(), outleft = 2;
        const size_t result = _icv_iconv(cd, &ip, &inleft, &op, &outleft);
        const int error = errno;
        const size_t consumed = size_t(ip - in.data());
        if (outleft == 0 && out.data()[0] == 0 && out.data()[1] == 0) {  // a NUL character
            if (!(flags & ICV_STR_SKIP_NUL)) break;
            pos += consumed;
            if (result != kFailed) break;
            continue;
        }
        o.output.insert(o.output.end(), out.data(), op);
        pos += consumed;
        if (result != kFailed) break;
        if (error == E2BIG) continue;
        if (error == EINVAL && (flags & ICV_ILLEGAL_REPLACE)) {
            o.output.insert(o.output.end(), {0x00, 0x3F});
            pos = text.size();
        } else {
            o.result = kFailed;
            o.error = error;
        }
        break;
    }
    _icv_close(cd);
    o.inlen = text.size() - pos;
    return o;
}

struct johab_to_ucs2 {
    static constexpr const char *kSteps = "characters";
    static size_t ample_room(size_t text_size) { return text_size * 2 + 16; }
    // Nothing of this pair is irreversible.
    static bool count_fits(size_t result) { return result == 0; }
    static iconvstr_outcome by_steps(const bytes &text, int flags) {
        return by_characters(text, flags);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::keep_translit_library_loaded();
    check_iconvstr<johab_to_ucs2>(data, size);
    return 0;
}
