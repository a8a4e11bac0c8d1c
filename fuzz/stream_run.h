// A text, a flag word and a schedule of pieces, output room, resets and
// control requests, all through one handle of the module linked in, for the
// stream targets of both directions. Every call is held to the rules of the
// interface; the direction says what its source and target allow:
//
//   struct direction {
//       // The longest code list of a character step, in bytes: E2BIG leaves less room.
//       static constexpr size_t kLongestList;
//       // The most that can wait in a handle, in output bytes.
//       static constexpr size_t kMostWaiting;
//       // Output bytes per input byte that are always room enough.
//       static constexpr size_t kAmplePerByte;
//       // Output comes in units of this many bytes unless escapes are restored.
//       static constexpr size_t kOutputUnit;
//       // Input bytes the caller steps over after EILSEQ.
//       static constexpr size_t kIllegalWidth;
//       // What a successful call may count, for `consumed` bytes.
//       static bool count_fits(size_t result, size_t consumed);
//       // EINVAL left `left` bytes at `at`; EILSEQ stopped at `at`.
//       static bool incomplete_at(const uint8_t *at, size_t left);
//       static bool illegal_at(const uint8_t *at, size_t left);
//   };
//
// Input: flag word (2 bytes), number of steps (1 byte, low 5 bits), 3 bytes
// per step (operation, a, b), then the text.
#ifndef FUZZ_STREAM_RUN_H
#define FUZZ_STREAM_RUN_H

#include <algorithm>
#include <cerrno>

#include "fuzz_support.h"

namespace fuzz {

constexpr uint32_t kRestoreFlags = ICV_ILLEGAL_RESTORE_HEX | ICV_NON_ID_RESTORE_HEX;
constexpr uint32_t kIllegalPolicies =
    ICV_ILLEGAL_DISCARD | ICV_ILLEGAL_REPLACE | ICV_ILLEGAL_REPLACE_HEX;

struct stream_record {
    bytes output;
    std::vector<size_t> illegal_at;  // EILSEQ stops; the caller skips the illegal input
    bool ends_incomplete = false;
    bool operator==(const stream_record &) const = default;
};

// The fuzzer's input taken apart.
struct stream_input {
    struct step {
        uint8_t op, a, b;
    };
    uint32_t flags;
    std::vector<step> steps;
    bytes text;

    stream_input(const uint8_t *data, size_t size) {
        input_reader input(data, size);
        flags = input.u16();
        steps.resize(input.u8() & 31);
        for (step &s : steps) s = {input.u8(), input.u8(), input.u8()};
        text = input.rest();
    }
};

template <class Direction>
class stream_run {
public:
    stream_run(const bytes &text, uint32_t flags) : text_(text), flags_(flags) {
        cd_ = static_cast<conv_state *>(_icv_open_attr(int(flags), nullptr));
        FUZZ_CHECK(cd_ != reinterpret_cast<void *>(-1), "open failed, errno %d", errno);
        restoring_ever_ = (flags & kRestoreFlags) != 0;
    }
    ~stream_run() { _icv_close(cd_); }
    stream_run(const stream_run &) = delete;
    stream_run &operator=(const stream_run &) = delete;

    // A conversion call on the text from the current position up to `end`.
    int convert(size_t end, size_t room) {
        const size_t len = end - pos_;
        exact_buffer in(text_.data() + pos_, len), out(room);
        char *ip = in.data(), *op = out.data();
        size_t inleft = len, outleft = room;
        errno = 0x7777;
        const size_t result = _icv_iconv(cd_, &ip, &inleft, &op, &outleft);
        const int error = errno;
        const size_t consumed = size_t(ip - in.data()), written = size_t(op - out.data());
        const uint8_t *at = reinterpret_cast<const uint8_t *>(ip);
        FUZZ_CHECK(inleft <= len && consumed == len - inleft, "consumed %zu of %zu, %zu left",
                   consumed, len, inleft);
        FUZZ_CHECK(outleft <= room && written == room - outleft, "wrote %zu into %zu, %zu left",
                   written, room, outleft);
        if (len == 0)
            FUZZ_CHECK(result == 0 && error == 0 && written == 0, "empty input: %zu, errno %d",
                       result, error);
        else if (room == 0)
            FUZZ_CHECK(result == kFailed && error == E2BIG && consumed == 0, "no room: errno %d",
                       error);
        if (result != kFailed) {
            FUZZ_CHECK(Direction::count_fits(result, consumed), "count %zu for %zu bytes", result,
                       consumed);
            FUZZ_CHECK(error == 0, "success left errno %d", error);
            FUZZ_CHECK(inleft == 0, "success with %zu bytes left", inleft);
            counted_ += result;
        } else if (error == E2BIG) {
            FUZZ_CHECK(outleft < Direction::kLongestList, "E2BIG with %zu bytes of room left",
                       outleft);
        } else if (error == EINVAL) {
            FUZZ_CHECK(Direction::incomplete_at(at, inleft), "EINVAL with %zu bytes left", inleft);
        } else if (error == EILSEQ) {
            FUZZ_CHECK(!(flags_ & kIllegalPolicies), "EILSEQ under the policies 0x%x", flags_);
            FUZZ_CHECK(Direction::illegal_at(at, inleft),
                       "EILSEQ with %zu bytes left, not at illegal input", inleft);
        } else {
            FUZZ_CHECK(false, "errno %d", error);
        }
        if constexpr (Direction::kOutputUnit > 1) {
            if (!restoring_ever_)
                FUZZ_CHECK(written % Direction::kOutputUnit == 0,
                           "output %zu in no whole units without restoring", written);
        }
        rec_.output.insert(rec_.output.end(), out.data(), out.data() + written);
        pos_ += consumed;
        if (result == kFailed && error == EILSEQ) {
            rec_.illegal_at.push_back(pos_);
            pos_ += Direction::kIllegalWidth;
        }
        return result == kFailed ? error : 0;
    }

    void reset(bool with_output, size_t room) {
        if (!with_output) {
            FUZZ_CHECK(_icv_iconv(cd_, nullptr, nullptr, nullptr, nullptr) == 0, "reset failed");
            return;
        }
        exact_buffer out(room);
        char *op = out.data();
        size_t outleft = room;
        errno = 0x7777;
        const size_t result = _icv_iconv(cd_, nullptr, nullptr, &op, &outleft);
        const int error = errno;
        const size_t written = size_t(op - out.data());
        FUZZ_CHECK(outleft <= room && written == room - outleft, "reset wrote %zu into %zu",
                   written, room);
        if (result == kFailed)
            FUZZ_CHECK(error == E2BIG && written == 0, "reset: errno %d, %zu written", error,
                       written);
        else
            FUZZ_CHECK(result == 0 && error == 0x7777, "reset: %zu, errno %d", result, error);
        FUZZ_CHECK(written <= Direction::kMostWaiting, "reset wrote %zu bytes", written);
        // What waits is codes of an escape, each written as one unit of output.
        if constexpr (Direction::kOutputUnit > 1)
            FUZZ_CHECK(written % Direction::kOutputUnit == 0, "reset wrote %zu bytes", written);
        if (!restoring_ever_)
            FUZZ_CHECK(written == 0, "reset wrote %zu bytes, nothing waits", written);
        // What waited is now text: a later escape can no longer take it up.
        if (written != 0) law_holds_ = false;
        rec_.output.insert(rec_.output.end(), out.data(), out.data() + written);
    }

    void control(int request, int value) {
        int arg = value;
        errno = 0;
        const int result = _icv_iconvctl(cd_, request, &arg);
        const uint32_t before = flags_;
        const unsigned number = unsigned(request);
        if (number == 0 || number > 7) {
            FUZZ_CHECK(result == -1 && errno == ENOTSUP, "request %d: %d, errno %d", request,
                       result, errno);
            FUZZ_CHECK(arg == value, "request %d changed its argument", request);
        } else {
            FUZZ_CHECK(result == 0, "request %d failed", request);
            constexpr uint32_t discard = ICV_ILLEGAL_DISCARD | ICV_NON_ID_DISCARD;
            switch (number) {
            case ICV_REQ_GET_FLAGS:
                FUZZ_CHECK(uint32_t(arg) == flags_, "flags 0x%x, not 0x%x", arg, flags_);
                break;
            case ICV_REQ_GET_DISCARD:
                FUZZ_CHECK(arg == ((flags_ & discard) ? 1 : 0), "discard %d", arg);
                break;
            case ICV_REQ_GET_TRANSLITERATE:
                FUZZ_CHECK(arg == ((flags_ & ICV_NON_ID_TRANSLITERATE) ? 1 : 0), "transliterate %d",
                           arg);
                break;
            case ICV_REQ_SET_FLAGS:
                flags_ = uint32_t(value);
                break;
            case ICV_REQ_SET_DISCARD:
                flags_ = value ? flags_ | discard : flags_ & ~discard;
                break;
            case ICV_REQ_SET_TRANSLITERATE:
                flags_ =
                    value ? flags_ | ICV_NON_ID_TRANSLITERATE : flags_ & ~ICV_NON_ID_TRANSLITERATE;
                break;
            case ICV_REQ_IS_TRIVIAL:
                FUZZ_CHECK(arg == 0, "trivial %d", arg);
                break;
            }
        }
        int now = 0;
        FUZZ_CHECK(_icv_iconvctl(cd_, ICV_REQ_GET_FLAGS, &now) == 0 && uint32_t(now) == flags_,
                   "after request %d the flags are 0x%x, not 0x%x", request, now, flags_);
        if (flags_ != before) law_holds_ = false;
        if (flags_ & kRestoreFlags) restoring_ever_ = true;
    }

    // The schedule of the input, step by step.
    void follow(const std::vector<stream_input::step> &steps) {
        size_t end = 0;
        for (const stream_input::step &s : steps) {
            const size_t room = (s.op & 8) ? size_t(s.b) * 8 : s.b;
            switch (s.op & 7) {
            case 4:
                reset(false, 0);
                break;
            case 5:
                reset(true, room);
                break;
            case 6:
                control(int(s.a % 10) - 1, int(s.b) << 8 | (s.op >> 4));
                break;
            case 7:
                convert(pos_, room);
                break;  // no input at all
            default:
                end = std::min(text_.size(), std::max(end, pos_) + s.a);
                if (pos_ < end) convert(end, room);
            }
        }
    }

    // The rest of the text in one go with ample room, then a reset with output.
    void finish() {
        while (pos_ < text_.size()) {
            const int error =
                convert(text_.size(), (text_.size() - pos_) * Direction::kAmplePerByte + 64);
            FUZZ_CHECK(error != E2BIG, "E2BIG with ample room");
            if (error == EINVAL) {
                rec_.ends_incomplete = true;
                break;
            }
        }
        const size_t before = rec_.output.size();
        reset(true, 64);
        FUZZ_CHECK(rec_.output.size() - before <= Direction::kMostWaiting, "final reset");
    }

    bool law_holds() const { return law_holds_; }
    bool restoring_ever() const { return restoring_ever_; }
    size_t counted() const { return counted_; }
    const stream_record &result() const { return rec_; }

private:
    const bytes &text_;
    conv_state *cd_;
    uint32_t flags_;
    bool restoring_ever_;
    bool law_holds_ = true;
    size_t pos_ = 0;
    size_t counted_ = 0;
    stream_record rec_;
};

// Where the flags make it a law, the schedule gives what one call gives.
template <class Direction>
void check_same_as_one_call(const stream_run<Direction> &pieces,
                            const stream_run<Direction> &whole) {
    FUZZ_CHECK(pieces.result() == whole.result(),
               "pieces: %zu bytes, %zu EILSEQ; one call: %zu bytes, %zu EILSEQ",
               pieces.result().output.size(), pieces.result().illegal_at.size(),
               whole.result().output.size(), whole.result().illegal_at.size());
}

}  // namespace fuzz

#endif
