// Runs the same conversion calls on two handles of a module of the pair,
// one with a fused converter and one with the character step alone (or
// another fused converter), and tells the first difference that a caller or
// the handle could show: result, errno, pointers, counts, every byte of the
// output buffer (beyond the room too), and the handle's state. The module is
// reached through its entries, linked in or loaded by path; what differs
// between the pairs' directions is a `direction` record (pair_sessions.h).
// Shared by the tests and the fuzz targets.
#ifndef HANDLE_SESSION_H
#define HANDLE_SESSION_H

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "conversion_call.h"
#include "generic_iconv/generic_iconv.h"
#include "random_source.h"

// Only the record of the UCS-2 state is needed here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "encodings/ucs_common.h"
#pragma GCC diagnostic pop

namespace session_check {

using bytes = std::vector<unsigned char>;
constexpr size_t FAILED = icvtest::kCallFailed;
constexpr size_t SLACK = 64;  // output bytes past the room, watched for writes

using icvtest::random_source;

// What the sessions of one direction of the pair need to know about it.
// Flag words whose behaviour differs somewhere in the engine, for both directions.
constexpr uint32_t FLAG_WORDS[] = {
    0,
    ICV_ILLEGAL_DISCARD,
    ICV_ILLEGAL_REPLACE,
    ICV_ILLEGAL_REPLACE_HEX,
    ICV_ILLEGAL_RESTORE_HEX,
    ICV_NON_ID_RESTORE_HEX,
    ICV_ILLEGAL_RESTORE_HEX | ICV_NON_ID_RESTORE_HEX | ICV_ILLEGAL_REPLACE_HEX,
    ICV_NON_ID_DISCARD,
    ICV_NON_ID_REPLACE_HEX,
    ICV_NON_ID_DISCARD | ICV_NON_ID_REPLACE_HEX | ICV_NON_ID_TRANSLITERATE,
    ICV_STR_SKIP_NUL,
    ICV_STR_SKIP_NUL | ICV_ILLEGAL_REPLACE,
    ICV_ILLEGAL_DISCARD | ICV_ILLEGAL_REPLACE | ICV_ILLEGAL_REPLACE_HEX,
    0xFFFFFFFFu,
};
constexpr size_t FLAG_WORD_COUNT = sizeof FLAG_WORDS / sizeof FLAG_WORDS[0];

struct direction {
    // Flag words whose behaviour differs somewhere in the engine, for the
    // flag changes between calls.
    std::span<const uint32_t> flag_words;
    // Output bytes per input byte that hold a plain text's output.
    size_t output_per_input_byte;
    // Whether half the calls get no slack, so that a sanitizer sees any
    // access beyond the room.
    bool some_calls_without_slack;
    // Whether the UCS-2 side is the source (its state is the reader's) or
    // the target (the writer's).
    bool ucs2_is_source;
};

// The module entries that the sessions call.
struct module_api {
    void *(*open_attr)(int, void *) = nullptr;
    size_t (*iconv)(conv_state *, char **, size_t *, char **, size_t *) = nullptr;
    int (*ctl)(conv_state *, int, void *) = nullptr;
    void (*close)(conv_state *) = nullptr;
};

// The entries of the module linked into the program; a template, so that
// only programs that call it need the module linked in.
template <int = 0>
const module_api &linked_module() {
    static const module_api linked{_icv_open_attr, _icv_iconv, _icv_iconvctl, _icv_close};
    return linked;
}

struct session_setup {
    const module_api *module = nullptr;  // &linked_module() or a loaded module's
    uint32_t flags = 0;
    bool one_shot = false;                         // a handle of the one-shot string conversion
    fused_convert_fn_t fused = nullptr;            // the fused converter under test
    bool keep_installed = false;                   // test the converter that open installed instead
    fused_convert_fn_t reference_fused = nullptr;  // the reference's: none, the character step
    uint64_t seed = 1;                             // buffer splits, room, requests between calls
    bool requests_between_calls = true;            // resets and flag changes
    size_t max_calls = static_cast<size_t>(-1);    // at most so many calls (a fuzz input's few)
};

// Two handles that differ only in their fused converter (the reference
// normally has none).
class handle_pair {
public:
    handle_pair(const direction &dir, const session_setup &setup)
        : direction_(dir), module_(*setup.module) {
        fast_ = open(setup);
        reference_ = open(setup);
        if (fast_ == nullptr || reference_ == nullptr) return;
        if (!setup.keep_installed) fast_->fused_convert_fn = setup.fused;
        reference_->fused_convert_fn = setup.reference_fused;
    }
    handle_pair(const handle_pair &) = delete;
    handle_pair &operator=(const handle_pair &) = delete;
    ~handle_pair() {
        if (fast_ != nullptr) module_.close(fast_);
        if (reference_ != nullptr) module_.close(reference_);
    }
    const direction &dir() const { return direction_; }
    const module_api &module() const { return module_; }
    conv_state *fast() const { return fast_; }
    conv_state *reference() const { return reference_; }
    void set_flags(uint32_t flags) const {
        int value = static_cast<int>(flags);
        module_.ctl(fast_, ICV_REQ_SET_FLAGS, &value);
        module_.ctl(reference_, ICV_REQ_SET_FLAGS, &value);
    }

private:
    conv_state *open(const session_setup &setup) const {
        void *h = module_.open_attr(static_cast<int>(setup.flags), nullptr);
        if (h == reinterpret_cast<void *>(-1)) return nullptr;
        conv_state *st = static_cast<conv_state *>(h);
        st->via_iconvstr = setup.one_shot ? 1 : 0;
        return st;
    }
    const direction &direction_;
    module_api module_;
    conv_state *fast_ = nullptr;
    conv_state *reference_ = nullptr;
};

// The handle's fields that a caller's next calls depend on, as compared
// after every call (and written out only when two handles differ).
struct handle_fields {
    int status = 0;
    uint32_t flags = 0;
    size_t irreversible = 0;
    size_t restore_len = 0;
    inc_t restore[6] = {};
    size_t comp_len = 0, saved_len = 0;
    int endianness_set = 0, little_endian = 0, bom_done = 0;  // the UCS-2 side's

    bool operator==(const handle_fields &) const = default;
};

// What one call showed.
struct outcome {
    size_t result = 0;
    int error = 0;
    size_t in_moved = 0, in_left = 0, out_moved = 0, out_left = 0;
    bytes out_buffer;     // the whole buffer handed over, room and slack
    handle_fields state;  // the handle's fields after the call

    bool operator==(const outcome &o) const = default;
};

// The byte order state of the UCS-2 side: whether it is set, little-endian,
// and whether the byte-order mark is behind.
inline std::string ucs2_state(const direction &dir, const conv_state *st) {
    const void *udata = dir.ucs2_is_source ? st->from_enc_udata : st->to_enc_udata;
    if (udata == nullptr) return "none";  // a side without private state (UTF-8)
    const unicode_udata *u = static_cast<const unicode_udata *>(udata);
    return std::to_string(u->endianness_set) + std::to_string(u->little_endian) +
           std::to_string(u->bom_done);
}

inline handle_fields fields_of(const direction &dir, const conv_state *st) {
    handle_fields f;
    f.status = static_cast<int>(st->status);
    f.flags = static_cast<uint32_t>(st->flags);
    f.irreversible = static_cast<size_t>(st->irreversible_count);
    f.restore_len = static_cast<size_t>(st->restore_buf_len);
    for (size_t k = 0; k < st->restore_buf_len && k < 6; ++k) f.restore[k] = st->restore_buf[k];
    f.comp_len = static_cast<size_t>(st->comp_buf_len);
    f.saved_len = static_cast<size_t>(st->saved_bytes_len);
    const unicode_udata *u = static_cast<const unicode_udata *>(
        dir.ucs2_is_source ? st->from_enc_udata : st->to_enc_udata);
    if (u == nullptr) return f;  // a side without private state (UTF-8)
    f.endianness_set = u->endianness_set;
    f.little_endian = u->little_endian;
    f.bom_done = u->bom_done;
    return f;
}

inline std::string describe(const handle_fields &f) {
    std::string s = "status " + std::to_string(f.status) + " flags " + std::to_string(f.flags) +
                    " irreversible " + std::to_string(f.irreversible) + " restore [";
    for (size_t k = 0; k < f.restore_len && k < 6; ++k) s += std::to_string(f.restore[k]) + " ";
    s += "] comp " + std::to_string(f.comp_len) + " saved " + std::to_string(f.saved_len) +
         " ucs2 " + std::to_string(f.endianness_set) + std::to_string(f.little_endian) +
         std::to_string(f.bom_done);
    return s;
}

inline std::string describe(const outcome &o) {
    std::string s = "result " + std::to_string(static_cast<long long>(o.result)) + " errno " +
                    std::to_string(o.error) + " in +" + std::to_string(o.in_moved) + " (" +
                    std::to_string(o.in_left) + " left) out +" + std::to_string(o.out_moved) +
                    " (" + std::to_string(o.out_left) + " left) " + describe(o.state) + " output";
    static const char digits[] = "0123456789ABCDEF";
    for (size_t k = 0; k < o.out_buffer.size(); ++k) {
        s += k % 2 ? "" : " ";
        s += digits[o.out_buffer[k] >> 4];
        s += digits[o.out_buffer[k] & 15];
    }
    return s;
}

// One conversion call on one of the pair's handles, on input[pos, end) with
// `room` bytes of output, in an input buffer of exactly that size and an
// output buffer of room + slack bytes; a null input is a reset, with an
// output buffer or without.
inline outcome call(const handle_pair &h, conv_state *st, const bytes *input, size_t pos,
                    size_t end, size_t room, bool reset_output = true, size_t slack = SLACK) {
    outcome o;
    std::unique_ptr<char[]> in(new char[end > pos ? end - pos : 1]);  // exact, for ASan
    if (input != nullptr && end > pos) memcpy(in.get(), input->data() + pos, end - pos);
    o.out_buffer.assign(room + slack, icvtest::kUnwritten);
    char *inp = in.get();
    size_t inleft = end - pos;
    char *outp = reinterpret_cast<char *>(o.out_buffer.data());
    size_t outleft = room;
    errno = icvtest::kErrnoSentinel;
    if (input != nullptr)
        o.result = h.module().iconv(st, &inp, &inleft, &outp, &outleft);
    else if (reset_output)
        o.result = h.module().iconv(st, nullptr, nullptr, &outp, &outleft);
    else
        o.result = h.module().iconv(st, nullptr, nullptr, nullptr, nullptr);
    o.error = errno;
    o.in_moved = static_cast<size_t>(inp - in.get());
    o.in_left = inleft;
    o.out_moved = static_cast<size_t>(outp - reinterpret_cast<char *>(o.out_buffer.data()));
    o.out_left = outleft;
    o.state = fields_of(h.dir(), st);
    return o;
}

// The same call on both handles; empty when they agree.
inline std::string compare(const handle_pair &h, const bytes *input, size_t pos, size_t end,
                           size_t room, bool reset_output = true) {
    const outcome a = call(h, h.fast(), input, pos, end, room, reset_output);
    const outcome b = call(h, h.reference(), input, pos, end, room, reset_output);
    if (a == b) return "";
    return "\n  fused:     " + describe(a) + "\n  reference: " + describe(b);
}

inline size_t pick_room(const direction &dir, random_source &rng, size_t input_left) {
    const size_t plain = dir.output_per_input_byte * input_left;
    switch (rng.below(6)) {
    case 0:
        return rng.below(4);
    case 1:
        return rng.below(12);
    case 2:
        return rng.below(100);
    case 3:
        return plain + rng.below(3);
    default:
        return plain + 16 + rng.below(200);
    }
}

inline size_t pick_chunk(random_source &rng) {
    switch (rng.below(4)) {
    case 0:
        return 1 + rng.below(3);
    case 1:
        return 1 + rng.below(64);
    default:
        return static_cast<size_t>(-1) / 2;
    }
}

// Feeds the input in pieces, as a host reading a stream does, with random
// output room, skipping a byte where a call stops on it for good, and with
// resets and flag changes between calls. Empty when both handles agreed on
// every call.
inline std::string run_session(const direction &dir, const bytes &input,
                               const session_setup &setup) {
    const handle_pair h(dir, setup);
    if (h.fast() == nullptr || h.reference() == nullptr) return "open failed";
    random_source rng(setup.seed);
    size_t pos = 0, available = 0;
    unsigned idle_calls = 0;
    const size_t limit = std::min(8 * input.size() + 32, setup.max_calls);
    for (size_t n = 0; n < limit && pos < input.size(); ++n) {
        const size_t chunk = pick_chunk(rng);
        available = input.size() - available <= chunk ? input.size() : available + chunk;
        if (available < pos) available = pos;
        if (setup.requests_between_calls && rng.chance(4)) {
            const bool with_output = rng.chance(70);
            const std::string d = compare(h, nullptr, 0, 0, pick_room(dir, rng, 4), with_output);
            if (!d.empty()) return "reset before call " + std::to_string(n) + d;
        }
        if (setup.requests_between_calls && rng.chance(3))
            h.set_flags(dir.flag_words[rng.below(dir.flag_words.size())]);
        const size_t room = pick_room(dir, rng, available - pos);
        const size_t slack = !dir.some_calls_without_slack || rng.chance(50) ? SLACK : 0;
        const outcome a = call(h, h.fast(), &input, pos, available, room, true, slack);
        const outcome b = call(h, h.reference(), &input, pos, available, room, true, slack);
        if (!(a == b))
            return "call " + std::to_string(n) + " at byte " + std::to_string(pos) + " of " +
                   std::to_string(available) + ", room " + std::to_string(room) +
                   "\n  fused:     " + describe(a) + "\n  reference: " + describe(b);
        pos += a.in_moved;
        idle_calls = a.in_moved == 0 ? idle_calls + 1 : 0;
        const bool stuck = a.result == FAILED &&
                           (a.error == EILSEQ || (a.error == EINVAL && available == input.size()));
        if (stuck || idle_calls > 3) {
            pos += 1;  // a lenient host steps over the byte
            idle_calls = 0;
        }
    }
    const std::string d = compare(h, nullptr, 0, 0, 64);
    return d.empty() ? d : "final reset" + d;
}

}  // namespace session_check

#endif
