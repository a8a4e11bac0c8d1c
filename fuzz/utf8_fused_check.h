// The body of the UTF-8 pairs' fused fuzz targets, on fuzzer input, two ways:
//  - each width the processor runs alone on the text, from a fresh handle,
//    against the scalar converter: the same bytes consumed and written;
//  - each width installed in a handle against the character step alone:
//    the same calls show the same results, errno, pointers, counts, output
//    bytes and handle state, whatever the flags, buffer splits, room and
//    requests between calls.
//
// Input: byte 0 picks the flag word, byte 1 the mode (bit 0 one-shot, bit 1
// resets and flag changes between calls), byte 2 seeds the splits and the
// room; the rest is the source text.
#ifndef UTF8_FUSED_CHECK_H
#define UTF8_FUSED_CHECK_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fused_widths.h"  // tests/support, through icv_test_support_headers
#include "utf8_session.h"

namespace utf8_fuzz {

[[noreturn]] inline void report(const char *what, const std::string &detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

struct alone {
    size_t consumed, written;
    utf8_check::bytes output;
};

// One width alone on the whole text, with `room` bytes of output exactly.
inline alone run_alone(fused_convert_fn_t fn, const utf8_check::bytes &text, size_t room,
                       bool one_shot) {
    conv_state *st = static_cast<conv_state *>(_icv_open());
    if (st == reinterpret_cast<conv_state *>(-1)) report("open failed", "");
    st->via_iconvstr = one_shot;
    std::unique_ptr<char[]> in(new char[text.size() + 1]);
    if (!text.empty()) memcpy(in.get(), text.data(), text.size());
    std::unique_ptr<char[]> out(new char[room + 1]);
    call_buffers io{in.get(), text.size(), out.get(), room};
    fn(st, &io);
    alone a{static_cast<size_t>(io.in - in.get()), static_cast<size_t>(io.out - out.get()), {}};
    if (a.consumed + io.in_left != text.size() || a.written + io.out_left != room)
        report("counts", "out of step");
    a.output.assign(out.get(), io.out);
    _icv_close(st);
    return a;
}

inline int check(const fused_width_table &table, const session_check::direction &dir,
                 const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    const utf8_check::bytes text(data + 3, data + size);
    const bool one_shot = (data[1] & 1) != 0;
    utf8_check::random_source rng(data[2]);
    const size_t room = utf8_check::pick_room(dir, rng, text.size());
    const alone scalar = run_alone(table.rows[0].entry, text, room, one_shot);
    for (const fused_width &w : width_check::rows_of(table)) {
        if (!icv_fused_cpu_runs(w.isa)) continue;
        const alone a = run_alone(w.entry, text, room, one_shot);
        if (a.consumed != scalar.consumed || a.output != scalar.output)
            report("width and scalar converter differ",
                   std::string(w.name) + ": consumed " + std::to_string(a.consumed) + " against " +
                       std::to_string(scalar.consumed) + ", wrote " + std::to_string(a.written) +
                       " against " + std::to_string(scalar.written) + ", room " +
                       std::to_string(room));
        utf8_check::session_setup setup;
        setup.module = &utf8_check::linked_module();
        setup.flags = utf8_check::FLAG_WORDS[data[0] % utf8_check::FLAG_WORD_COUNT];
        setup.one_shot = one_shot;
        setup.requests_between_calls = (data[1] & 2) != 0;
        setup.fused = w.entry;
        setup.seed = data[2];
        const std::string difference = utf8_check::run_session(dir, text, setup);
        if (!difference.empty())
            report("fused converter and character step differ", std::string(w.name) + difference);
    }
    return 0;
}

}  // namespace utf8_fuzz

#endif
