// Runs the same conversion calls of the module UCS-2BE@JOHAP92 on two
// handles, one with a fused converter and one with the character step alone,
// and tells the first difference that a caller or the handle could show:
// result, errno, pointers, counts, every byte of the output buffer (beyond
// the room too), and the handle's state. The module is reached through its
// entries, linked in or loaded by path. Shared by the tests and the fuzz
// target.
#ifndef REVERSE_SESSION_H
#define REVERSE_SESSION_H

#include <errno.h>
#include <string.h>

#include <cstdint>
#include <memory>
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

namespace reverse_check {

using bytes = std::vector<unsigned char>;
constexpr size_t FAILED = icvtest::kCallFailed;
// Output bytes past the room, watched for writes. Some calls get none, so
// that a sanitizer sees any access beyond the room.
constexpr size_t SLACK = 64;

// The entries a host calls.
struct module_api {
    void *(*open_attr)(int, void *) = nullptr;
    size_t (*iconv)(conv_state *, char **, size_t *, char **, size_t *) = nullptr;
    void (*close)(conv_state *) = nullptr;
    int (*ctl)(conv_state *, int, void *) = nullptr;
};

using icvtest::random_source;

// Flag words whose behaviour differs somewhere in the engine.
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

struct session_setup {
    uint32_t flags = 0;
    bool one_shot = false;               // a handle of the one-shot string conversion
    fused_convert_fn_t fused = nullptr;  // the converter under test; null: the handle's own
    uint64_t seed = 1;                   // buffer splits, room, requests between calls
    bool requests_between_calls = true;  // resets and flag changes
};

// Two handles that differ only in their fused converter.
class handle_pair {
public:
    handle_pair(const module_api &api, const session_setup &setup) : api_(api) {
        fast_ = open(setup);
        reference_ = open(setup);
        if (fast_ == nullptr || reference_ == nullptr) return;
        if (setup.fused != nullptr) fast_->fused_convert_fn = setup.fused;
        reference_->fused_convert_fn = nullptr;
    }
    handle_pair(const handle_pair &) = delete;
    handle_pair &operator=(const handle_pair &) = delete;
    ~handle_pair() {
        if (fast_) api_.close(fast_);
        if (reference_) api_.close(reference_);
    }
    const module_api &api() const { return api_; }
    conv_state *fast() const { return fast_; }
    conv_state *reference() const { return reference_; }
    void set_flags(uint32_t flags) const {
        int value = static_cast<int>(flags);
        api_.ctl(fast_, ICV_REQ_SET_FLAGS, &value);
        api_.ctl(reference_, ICV_REQ_SET_FLAGS, &value);
    }

private:
    conv_state *open(const session_setup &setup) const {
        void *h = api_.open_attr(static_cast<int>(setup.flags), nullptr);
        if (h == reinterpret_cast<void *>(-1)) return nullptr;
        conv_state *st = static_cast<conv_state *>(h);
        st->via_iconvstr = setup.one_shot ? 1 : 0;
        return st;
    }
    module_api api_;
    conv_state *fast_ = nullptr;
    conv_state *reference_ = nullptr;
};

// What one call showed.
struct outcome {
    size_t result = 0;
    int error = 0;
    size_t in_moved = 0, in_left = 0, out_moved = 0, out_left = 0;
    bytes out_buffer;   // the whole buffer handed over, room and slack
    std::string state;  // the handle's fields after the call

    bool operator==(const outcome &o) const {
        return result == o.result && error == o.error && in_moved == o.in_moved &&
               in_left == o.in_left && out_moved == o.out_moved && out_left == o.out_left &&
               out_buffer == o.out_buffer && state == o.state;
    }
};

inline std::string reader_state(const conv_state *st) {
    const unicode_udata *u = static_cast<const unicode_udata *>(st->from_enc_udata);
    return std::to_string(u->endianness_set) + std::to_string(u->little_endian) +
           std::to_string(u->bom_done);
}

inline std::string handle_state(const conv_state *st) {
    std::string s = "status " + std::to_string(st->status) + " flags " + std::to_string(st->flags) +
                    " irreversible " + std::to_string(st->irreversible_count) + " restore [";
    for (size_t k = 0; k < st->restore_buf_len && k < 6; ++k)
        s += std::to_string(st->restore_buf[k]) + " ";
    s += "] comp " + std::to_string(st->comp_buf_len) + " saved " +
         std::to_string(st->saved_bytes_len) + " reader " + reader_state(st);
    return s;
}

inline std::string describe(const outcome &o) {
    std::string s = "result " + std::to_string(static_cast<long long>(o.result)) + " errno " +
                    std::to_string(o.error) + " in +" + std::to_string(o.in_moved) + " (" +
                    std::to_string(o.in_left) + " left) out +" + std::to_string(o.out_moved) +
                    " (" + std::to_string(o.out_left) + " left) " + o.state + " output";
    static const char digits[] = "0123456789ABCDEF";
    for (size_t k = 0; k < o.out_buffer.size(); ++k) {
        s += k % 2 ? "" : " ";
        s += digits[o.out_buffer[k] >> 4];
        s += digits[o.out_buffer[k] & 15];
    }
    return s;
}

// One conversion call on input[pos, end) with `room` bytes of output, in
// an input buffer of exactly that size and an output buffer of room + slack
// bytes; a null input is a reset, with an output buffer or without.
inline outcome call(const module_api &api, conv_state *st, const bytes *input, size_t pos,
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
        o.result = api.iconv(st, &inp, &inleft, &outp, &outleft);
    else if (reset_output)
        o.result = api.iconv(st, nullptr, nullptr, &outp, &outleft);
    else
        o.result = api.iconv(st, nullptr, nullptr, nullptr, nullptr);
    o.error = errno;
    o.in_moved = static_cast<size_t>(inp - in.get());
    o.in_left = inleft;
    o.out_moved = static_cast<size_t>(outp - reinterpret_cast<char *>(o.out_buffer.data()));
    o.out_left = outleft;
    o.state = handle_state(st);
    return o;
}

// The same call on both handles; empty when they agree.
inline std::string compare(const handle_pair &h, const bytes *input, size_t pos, size_t end,
                           size_t room, bool reset_output = true) {
    const outcome a = call(h.api(), h.fast(), input, pos, end, room, reset_output);
    const outcome b = call(h.api(), h.reference(), input, pos, end, room, reset_output);
    if (a == b) return "";
    return "\n  fused:     " + describe(a) + "\n  reference: " + describe(b);
}

inline size_t pick_room(random_source &rng, size_t input_left) {
    switch (rng.below(6)) {
    case 0:
        return rng.below(4);
    case 1:
        return rng.below(12);
    case 2:
        return rng.below(100);
    case 3:
        return input_left + rng.below(3);
    default:
        return input_left + 16 + rng.below(200);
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
inline std::string run_session(const module_api &api, const bytes &input,
                               const session_setup &setup) {
    const handle_pair h(api, setup);
    if (h.fast() == nullptr || h.reference() == nullptr) return "open failed";
    random_source rng(setup.seed);
    size_t pos = 0, available = 0;
    unsigned idle_calls = 0;
    const size_t limit = 8 * input.size() + 32;
    for (size_t n = 0; n < limit && pos < input.size(); ++n) {
        const size_t chunk = pick_chunk(rng);
        available = input.size() - available <= chunk ? input.size() : available + chunk;
        if (available < pos) available = pos;
        if (setup.requests_between_calls && rng.chance(4)) {
            const bool with_output = rng.chance(70);
            const std::string d = compare(h, nullptr, 0, 0, pick_room(rng, 4), with_output);
            if (!d.empty()) return "reset before call " + std::to_string(n) + d;
        }
        if (setup.requests_between_calls && rng.chance(3))
            h.set_flags(FLAG_WORDS[rng.below(FLAG_WORD_COUNT)]);
        const size_t room = pick_room(rng, available - pos);
        const size_t slack = rng.chance(50) ? SLACK : 0;
        const outcome a = call(api, h.fast(), &input, pos, available, room, true, slack);
        const outcome b = call(api, h.reference(), &input, pos, available, room, true, slack);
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

// ---- text -------------------------------------------------------------------------------

inline void put_unit(bytes &b, uint16_t u) {
    b.push_back(static_cast<unsigned char>(u >> 8));
    b.push_back(static_cast<unsigned char>(u));
}

// UCS-2BE text made of random pieces: plain runs of every kind (ASCII,
// Hangul, prose, the table's characters, the user-defined area) and the
// units the character step must see (byte-order marks either way round,
// surrogates, non-characters, characters Johab lacks, NUL, escapes, an odd
// byte that shifts every later unit). `table` holds the values the reverse
// table converts.
inline bytes generated_text(uint64_t seed, size_t pieces, const std::vector<uint16_t> &table) {
    random_source rng(seed);
    bytes b;
    for (size_t p = 0; p < pieces; ++p) {
        switch (rng.below(16)) {
        case 0:
        case 1: {  // ASCII
            const size_t n = 1 + rng.below(rng.chance(20) ? 80 : 6);
            for (size_t k = 0; k < n; ++k)
                put_unit(b, static_cast<uint16_t>(0x20 + rng.below(0x5F)));
            break;
        }
        case 2:
        case 3:
        case 4: {  // Hangul
            const size_t n = 1 + rng.below(rng.chance(20) ? 60 : 4);
            for (size_t k = 0; k < n; ++k)
                put_unit(b, static_cast<uint16_t>(0xAC00 + rng.below(11172)));
            break;
        }
        case 5:
        case 6: {  // the table's characters
            const size_t n = 1 + rng.below(rng.chance(20) ? 40 : 3);
            for (size_t k = 0; k < n; ++k) put_unit(b, table[rng.below(table.size())]);
            break;
        }
        case 7:  // the user-defined area and just past it
            put_unit(b, static_cast<uint16_t>(0xF700 + rng.below(0xC4)));
            break;
        case 8: {  // what needs the character step
            static const uint16_t awkward[] = {0xFEFF, 0xFFFE, 0xFFFF, 0xD800, 0xDBFF, 0xDC00,
                                               0xDFFF, 0x0080, 0x20AC, 0x00AE, 0xD7A4, 0xABFF,
                                               0xF6FF, 0xF7BC, 0x318F, 0xFFFD};
            put_unit(b, awkward[rng.below(sizeof awkward / sizeof awkward[0])]);
            break;
        }
        case 9:
            put_unit(b, static_cast<uint16_t>(rng.next()));
            break;  // any unit
        case 10:
            put_unit(b, static_cast<uint16_t>(rng.chance(50) ? 0 : rng.below(0x20)));
            break;
        case 11: {  // an escape, whole or broken off
            static const char *const escapes[] = {"IL--4A", "NI--c3", "IL--",   "NI-",
                                                  "IL--Z1", "IL--FF", "NI--00", "NI--ACDF"};
            for (const char *e = escapes[rng.below(8)]; *e; ++e)
                put_unit(b, static_cast<unsigned char>(*e));
            break;
        }
        case 12:
            b.push_back(static_cast<unsigned char>(rng.next()));
            break;  // odd byte
        default: {  // prose: a word and a space
            const size_t n = 1 + rng.below(4);
            for (size_t k = 0; k < n; ++k)
                put_unit(b, static_cast<uint16_t>(0xAC00 + rng.below(11172)));
            put_unit(b, rng.chance(10) ? table[rng.below(table.size())] : ' ');
            break;
        }
        }
    }
    return b;
}

}  // namespace reverse_check

#endif
