// The UCS-2BE -> JOHAP92 fused converter on fuzzer input, two ways:
//  - each width the processor runs alone on the text, from a fresh handle,
//    against the scalar converter: the same bytes consumed and written, the
//    same reader state;
//  - each width installed in a handle against the character step alone:
//    the same calls show the same results, errno, pointers, counts, output
//    bytes and handle state, whatever the flags, buffer splits, room and
//    requests between calls.
//
// Input: byte 0 picks the flag word, byte 1 the mode (bit 0 one-shot, bit 1
// resets and flag changes between calls), byte 2 seeds the splits and the
// room; the rest is UCS-2BE text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fused_widths.h"  // tests/support, through icv_test_support_headers
#include "modules/ucs2be_johap92/fused.h"
#include "reverse_session.h"

namespace {

[[noreturn]] void report(const char *what, const std::string &detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

struct alone {
    size_t consumed, written;
    reverse_check::bytes output;
    std::string reader;
};

// One width alone on the whole text, with `room` bytes of output exactly.
alone run_alone(fused_convert_fn_t fn, const reverse_check::bytes &text, size_t room,
                bool one_shot) {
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
    a.reader = reverse_check::reader_state(st);
    _icv_close(st);
    return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    const reverse_check::bytes text(data + 3, data + size);
    const bool one_shot = (data[1] & 1) != 0;
    reverse_check::random_source rng(data[2]);
    const size_t room = reverse_check::pick_room(reverse_check::ucs2_to_johab, rng, text.size());

    const fused_width_table &table = ucs2be_johap92_fused_widths;
    const alone scalar = run_alone(table.rows[0].entry, text, room, one_shot);
    for (const fused_width &w : width_check::rows_of(table)) {
        const fused_convert_fn_t fn = w.entry;
        if (!icv_fused_cpu_runs(w.isa)) continue;
        const alone a = run_alone(fn, text, room, one_shot);
        if (a.consumed != scalar.consumed || a.output != scalar.output || a.reader != scalar.reader)
            report("width and scalar converter differ",
                   std::string(w.name) + ": consumed " + std::to_string(a.consumed) + " against " +
                       std::to_string(scalar.consumed) + ", wrote " + std::to_string(a.written) +
                       " against " + std::to_string(scalar.written) + ", room " +
                       std::to_string(room));

        reverse_check::session_setup setup;
        setup.module = &reverse_check::linked_module();
        setup.flags = reverse_check::FLAG_WORDS[data[0] % reverse_check::FLAG_WORD_COUNT];
        setup.one_shot = one_shot;
        setup.requests_between_calls = (data[1] & 2) != 0;
        setup.fused = fn;
        setup.seed = data[2];
        const std::string difference =
            reverse_check::run_session(reverse_check::ucs2_to_johab, text, setup);
        if (!difference.empty())
            report("fused converter and character step differ", std::string(w.name) + difference);
    }
    return 0;
}
