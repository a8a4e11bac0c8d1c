// UCS-2BE@JOHAP92: one-shot conversion with random flags and output room.
// Its outcome must be what a handle gives for the same text when handed one
// code unit per call (stopping at or dropping a NUL, and taking a final odd
// byte as illegal), whatever the flag bits beyond the two it uses, and with
// less room a prefix of it.
//
// Input: caller's flags (4 bytes), output room (2 bytes), then the text.
#include <cerrno>

#include "fuzz_support.h"

namespace {

using namespace fuzz;

struct outcome {
    size_t result;
    int error;     // errno when the result is -1
    size_t inlen;  // input bytes not converted
    bytes output;
    bool operator==(const outcome &) const = default;
};

outcome one_shot(const bytes &text, int flags, size_t room) {
    exact_buffer in(text.data(), text.size()), out(room);
    size_t inlen = text.size(), outlen = room;
    errno = 0x7777;
    const size_t result = _icv_iconvstr(in.data(), &inlen, out.data(), &outlen, flags);
    const int error = errno;
    FUZZ_CHECK(text.empty() || std::memcmp(in.data(), text.data(), text.size()) == 0,
               "the input was changed");
    FUZZ_CHECK(inlen <= text.size() && outlen <= room, "lengths grew: %zu of %zu, %zu of %zu",
               inlen, text.size(), outlen, room);
    if (result == kFailed)
        FUZZ_CHECK(error == E2BIG || error == EILSEQ || error == EINVAL, "errno %d", error);
    else
        FUZZ_CHECK(result % 2 == 0 && error == 0, "result %zu, errno %d", result, error);
    return {result, result == kFailed ? error : 0, inlen,
            bytes(out.data(), out.data() + (room - outlen))};
}

// The same through a handle, one code unit per call with ample room.
outcome by_units(const bytes &text, int flags) {
    conv_state *cd =
        static_cast<conv_state *>(_icv_open_attr(flags & ICV_ILLEGAL_REPLACE, nullptr));
    FUZZ_CHECK(cd != reinterpret_cast<void *>(-1), "open failed");
    outcome o{0, 0, 0, {}};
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    input_reader input(data, size);
    const int flags = int(input.u32());
    const size_t room_choice = input.u16();
    const bytes text = input.rest();

    const size_t ample = text.size() + 16;
    const outcome full = one_shot(text, flags, ample);
    const outcome expected = by_units(text, flags);
    FUZZ_CHECK(full == expected,
               "one shot: %zu, errno %d, %zu left, %zu bytes; by units: %zu, errno %d, "
               "%zu left, %zu bytes",
               full.result, full.error, full.inlen, full.output.size(), expected.result,
               expected.error, expected.inlen, expected.output.size());
    FUZZ_CHECK(one_shot(text, flags & (ICV_STR_SKIP_NUL | ICV_ILLEGAL_REPLACE), ample) == full,
               "flag bits 0x%x beyond the two made a difference", flags);

    const size_t room = room_choice % (ample + 1);
    const outcome short_of_room = one_shot(text, flags, room);
    const bytes &got = short_of_room.output;
    FUZZ_CHECK(
        got.size() <= full.output.size() && std::equal(got.begin(), got.end(), full.output.begin()),
        "with %zu bytes of room the output is no prefix of the full one", room);
    if (short_of_room.result == kFailed && short_of_room.error == E2BIG) {
        // Also when all that is left would have ended the conversion (a NUL):
        // the output is full while input is left.
        FUZZ_CHECK(room - got.size() < 2, "E2BIG with %zu of %zu bytes written", got.size(), room);
        FUZZ_CHECK(short_of_room.inlen >= full.inlen, "E2BIG, yet further than with ample room");
    } else {
        FUZZ_CHECK(short_of_room == full, "with %zu bytes of room, an outcome of its own", room);
    }
    return 0;
}
