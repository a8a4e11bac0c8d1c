#include "reverse_stream_driver.h"

#include <cerrno>
#include <stdexcept>
#include <string>

#include "reverse_model.h"

namespace proof {

namespace {

[[noreturn]] void broken(const std::string &what, size_t position) {
    throw std::logic_error(what + " at input position " + std::to_string(position));
}

// The most a code unit turns into: a transliteration of eight characters.
constexpr size_t kMostPerUnit = 16;

struct call {
    size_t result, consumed, written;
    int error;
};

// One call on the window [pos, end) into `room` bytes; appends what it wrote.
call one_call(const module_entries &m, void *cd, const bytes &input, size_t pos, size_t end,
              size_t room, bytes &output) {
    // Exactly sized copies: a sanitizer catches any access beyond either.
    std::vector<char> in(input.begin() + std::ptrdiff_t(pos), input.begin() + std::ptrdiff_t(end));
    std::vector<char> out(room);
    char *inp = in.data(), *outp = out.data();
    size_t inleft = in.size(), outleft = room;
    errno = kErrnoSentinel;
    call c;
    c.result = m.iconv(cd, &inp, &inleft, &outp, &outleft);
    c.error = errno;
    c.consumed = size_t(inp - in.data());
    c.written = size_t(outp - out.data());
    if (c.consumed != in.size() - inleft || c.consumed > in.size())
        broken("input pointer and count apart", pos);
    if (c.written != room - outleft || c.written > room)
        broken("output pointer and count apart", pos);
    if (c.result != kFailed) {
        if (c.error != 0) broken("successful call left errno set", pos);
        if (inleft != 0) broken("successful call left input", pos);
        if (c.result % 2 != 0) broken("odd irreversible count " + std::to_string(c.result), pos);
    } else if (c.error == EINVAL) {
        if (inleft != 1) broken("EINVAL with " + std::to_string(inleft) + " bytes left", pos);
    } else if (c.error == EILSEQ) {
        if (inleft < 2 || !illegal_unit(uint32_t(uint8_t(inp[0])) << 8 | uint8_t(inp[1])))
            broken("EILSEQ not at an illegal unit", pos + c.consumed);
    } else if (c.error != E2BIG) {
        broken("unexpected errno " + std::to_string(c.error), pos);
    }
    output.insert(output.end(), out.begin(), out.begin() + std::ptrdiff_t(c.written));
    return c;
}

// A reset with output, with more room while it reports E2BIG.
void finish(const module_entries &m, void *cd, room_source &room, stream_outcome &s) {
    size_t wanted = room.next();
    for (;;) {
        std::vector<char> out(wanted);
        char *outp = out.data();
        size_t outleft = wanted;
        const size_t result = m.iconv(cd, nullptr, nullptr, &outp, &outleft);
        const size_t written = size_t(outp - out.data());
        if (written != wanted - outleft) broken("reset moved pointer and count apart", s.consumed);
        s.output.insert(s.output.end(), out.begin(), out.begin() + std::ptrdiff_t(written));
        if (result == 0) return;
        if (errno != E2BIG || written != 0) broken("reset failed other than for room", s.consumed);
        if (wanted > 4096) broken("reset never fits", s.consumed);
        wanted = wanted * 2 + 1;
    }
}

}  // namespace

stream_outcome convert_ucs2_stream(const module_entries &m, void *cd, const bytes &input,
                                   const std::vector<size_t> &cuts, room_source &room) {
    reset(m, cd);
    stream_outcome s;
    size_t pos = 0, next_cut = 0;
    auto window_end = [&] { return next_cut < cuts.size() ? cuts[next_cut] : input.size(); };
    size_t stalled_room = 0;  // grows while calls end with E2BIG without progress
    while (true) {
        if (pos >= window_end()) {
            if (window_end() == input.size()) break;
            ++next_cut;
            continue;
        }
        const size_t offered = stalled_room ? stalled_room : room.next();
        const call c = one_call(m, cd, input, pos, window_end(), offered, s.output);
        pos += c.consumed;
        if (c.result != kFailed) {
            s.irreversible += c.result;
            stalled_room = 0;
        } else if (c.error == E2BIG) {
            if (c.consumed || c.written) {
                stalled_room = 0;
            } else {
                if (offered > 1 << 16) broken("E2BIG whatever the room", pos);
                stalled_room = offered * 2;
            }
        } else if (c.error == EINVAL) {
            if (window_end() == input.size()) {
                s.final_error = EINVAL;
                break;
            }
            ++next_cut;  // hand the half unit again with the next piece
        } else {
            s.illegal_at.push_back(pos);
            pos += 2;
        }
    }
    s.consumed = pos;
    finish(m, cd, room, s);
    return s;
}

stream_outcome convert_ucs2_whole(const module_entries &m, void *cd, const bytes &input) {
    room_source ample(input.size() / 2 * kMostPerUnit + 64);
    return convert_ucs2_stream(m, cd, input, {}, ample);
}

}  // namespace proof
