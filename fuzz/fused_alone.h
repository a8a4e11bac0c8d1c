// What the fused fuzz targets share: a width alone on the whole text, from
// a fresh handle, held against the scalar converter (the same bytes
// consumed and written, the same state left in the handle where the target
// names one), and a finding that stops the run.
#ifndef FUSED_ALONE_H
#define FUSED_ALONE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "handle_session.h"  // tests/support, through icv_test_support_headers

namespace fused_fuzz {

using session_check::bytes;

[[noreturn]] inline void report(const char *what, const std::string &detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

// What a handle keeps that the target compares (empty when nothing).
using state_fn = std::string (*)(const conv_state *);

struct alone {
    size_t consumed, written;
    bytes output;
    std::string state;
};

// One width alone on the whole text, with `room` bytes of output exactly.
inline alone run_alone(fused_convert_fn_t fn, const bytes &text, size_t room, bool one_shot,
                       state_fn state) {
    conv_state *st = static_cast<conv_state *>(_icv_open());
    if (st == reinterpret_cast<conv_state *>(-1)) report("open failed", "");
    st->via_iconvstr = one_shot;
    std::unique_ptr<char[]> in(new char[text.size() + 1]);
    if (!text.empty()) memcpy(in.get(), text.data(), text.size());
    std::unique_ptr<char[]> out(new char[room + 1]);
    call_buffers io{in.get(), text.size(), out.get(), room};
    fn(st, &io);
    alone a{static_cast<size_t>(io.in - in.get()), static_cast<size_t>(io.out - out.get()), {}, ""};
    if (a.consumed + io.in_left != text.size() || a.written + io.out_left != room)
        report("counts", "out of step");
    a.output.assign(out.get(), io.out);
    if (state != nullptr) a.state = state(st);
    _icv_close(st);
    return a;
}

// The width `name` against the scalar converter of its table on the text.
inline void expect_as_scalar(const char *name, fused_convert_fn_t width, fused_convert_fn_t scalar,
                             const bytes &text, size_t room, bool one_shot,
                             state_fn state = nullptr) {
    const alone s = run_alone(scalar, text, room, one_shot, state);
    const alone a = run_alone(width, text, room, one_shot, state);
    if (a.consumed != s.consumed || a.output != s.output || a.state != s.state)
        report("width and scalar converter differ",
               std::string(name) + ": consumed " + std::to_string(a.consumed) + " against " +
                   std::to_string(s.consumed) + ", wrote " + std::to_string(a.written) +
                   " against " + std::to_string(s.written) + ", room " + std::to_string(room) +
                   (a.state != s.state ? ", state " + a.state + " against " + s.state : ""));
}

// The session the input's first three bytes ask for (byte 0 the flag word,
// byte 1 bit 0 one-shot and bit 1 requests between calls, byte 2 the seed),
// of a handle of the linked module with `fused` installed.
inline session_check::session_setup session_of(const uint8_t *data, fused_convert_fn_t fused) {
    session_check::session_setup setup;
    setup.module = &session_check::linked_module();
    setup.flags = session_check::FLAG_WORDS[data[0] % session_check::FLAG_WORD_COUNT];
    setup.one_shot = (data[1] & 1) != 0;
    setup.requests_between_calls = (data[1] & 2) != 0;
    setup.fused = fused;
    setup.seed = data[2];
    return setup;
}

}  // namespace fused_fuzz

#endif
